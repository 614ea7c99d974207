/*
 * Makes web views through the host's helper class and brings the host's reports back to them. The
 * first view of a class binds its methods and registers the natives; later ones reuse that entry.
 * The natives only append to one queue shared by all views, under g_mutex, and each view takes out
 * the reports with its own id in onFrameStart(). Load numbers tell a current report from one about
 * a page since replaced.
 */
#include "backends/host/HostWebView.h"

#include "engine/Jni.h"
#include "engine/Log.h"
#include "engine/Stage.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zen::host {

namespace {

// One message from the host, queued by a native and consumed by the view whose id it carries.
struct Report {
    int id = 0;
    int load = 0; // 0 for a link tap
    bool success = false;
    std::string link;
};

std::mutex g_mutex; // guards the two below
std::vector<Report> g_reports;
// The helper classes met so far, with their methods; never destroyed, as at exit the VM may
// already be going down under a static destructor.
std::map<std::string, HelperMethods*>& helpers()
{
    static auto* byClass = new std::map<std::string, HelperMethods*>();
    return *byClass;
}

void pushReport(Report report)
{
    std::lock_guard lock(g_mutex);
    g_reports.push_back(std::move(report));
}

void JNICALL nativeLoaded(JNIEnv*, jclass, jint id, jint load, jboolean success)
{
    pushReport({id, load, success == JNI_TRUE, {}});
}

void JNICALL nativeLinkTapped(JNIEnv* env, jclass, jint id, jstring url)
{
    pushReport({id, 0, false, jni::toUtf8(env, url)});
}

// The methods of `helperClass`, with the natives registered on it; null (logged) when the class
// cannot be reached or the natives cannot be registered.
HelperMethods* helperFor(const std::string& helperClass)
{
    // Held through the whole look-up and registration, so two threads cannot bind the same class
    // twice.
    std::lock_guard lock(g_mutex);
    auto& known = helpers();
    if (auto it = known.find(helperClass); it != known.end()) {
        return it->second;
    }
    auto methods = std::make_unique<HelperMethods>(helperClass);
    // Finding one method is enough to show that the class can be reached, and gives the class and
    // environment needed for registration.
    auto bound = methods->table.find(methods->create);
    if (!bound) {
        log("WEBVIEW: the host's web view class %s cannot be reached", helperClass.c_str());
        return nullptr;
    }
    // Some JNI headers declare these fields as plain char*, hence the casts. Names and signatures
    // must match the helper's native declarations exactly.
    JNINativeMethod natives[] = {
        {const_cast<char*>("nativeWebViewLoaded"), const_cast<char*>("(IIZ)V"),
         reinterpret_cast<void*>(&nativeLoaded)},
        {const_cast<char*>("nativeWebViewLinkTapped"), const_cast<char*>("(ILjava/lang/String;)V"),
         reinterpret_cast<void*>(&nativeLinkTapped)},
    };
    if (bound->env->RegisterNatives(bound->cls, natives, 2) != JNI_OK) {
        if (!jni::clearPendingException(bound->env, "RegisterNatives web view")) {
            log("WEBVIEW: could not register the web view natives on %s", helperClass.c_str());
        }
        return nullptr;
    }
    // Stored only after full success, so a failed class is tried again at the next create. The map
    // owns the entry for the rest of the process, which is why views may hold a plain reference to
    // it.
    return known[helperClass] = methods.release();
}

} // namespace

std::unique_ptr<HostWebView> HostWebView::create(Stage& stage, const std::string& helperClass)
{
    HelperMethods* methods = helperFor(helperClass);
    if (methods == nullptr) {
        return nullptr;
    }
    auto create = methods->table.find(methods->create);
    if (!create) {
        return nullptr;
    }
    jint id = create->env->CallStaticIntMethod(create->cls, create->id);
    // The exception is checked first, as the returned id means nothing when one is pending.
    if (jni::clearPendingException(create->env, "webViewCreate") || id < 0) {
        log("WEBVIEW: the host made no web view");
        return nullptr;
    }
    return std::unique_ptr<HostWebView>(new HostWebView(stage, *methods, id));
}

// The arguments pass through C varargs, where nothing converts them to the Java signature, so
// callers cast each one to its exact JNI type.
template <typename... Args> bool HostWebView::callVoid(jni::StaticMethodTable::Entry& method, Args... args)
{
    auto bound = m_methods.table.find(method);
    if (!bound) {
        return false;
    }
    bound->env->CallStaticVoidMethod(bound->cls, bound->id, args...);
    return !jni::clearPendingException(bound->env, method.name());
}

HostWebView::HostWebView(Stage& stage, HelperMethods& methods, int id)
    : m_methods(methods), m_id(id)
{
    stage.addOverlay(this);
}

HostWebView::~HostWebView()
{
    destroy();
}

void HostWebView::destroy()
{
    // Makes destroy() safe to repeat: the destructor calls it again after an explicit call.
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    leaveStage();
    // Called before g_mutex is taken: a host that reports back from within this call would lock
    // the same mutex on the same thread and hang.
    callVoid(m_methods.destroy, static_cast<jint>(m_id));
    std::lock_guard lock(g_mutex);
    // No other view would take these reports out, so they would stay queued.
    std::erase_if(g_reports, [&](const Report& r) { return r.id == m_id; });
}

void HostWebView::loadUrl(const std::string& url)
{
    if (m_destroyed) {
        return;
    }
    // The first load is number 1, which leaves 0 free to mark link taps. Raising the number also
    // makes reports still queued for the previous page stale.
    ++m_load;
    m_finished = false;
    m_success = false;
    JNIEnv* e = jni::env();
    jstring text = e ? jni::newString(e, url.c_str()) : nullptr;
    bool sent = text != nullptr &&
                callVoid(m_methods.loadUrl, static_cast<jint>(m_id), static_cast<jint>(m_load), text);
    if (text != nullptr) {
        // Released by hand because a local reference otherwise lives until the thread returns to
        // Java, which a game loop may not do for a long time.
        e->DeleteLocalRef(text);
    }
    if (!sent) {
        m_finished = true; // nobody will report on a load that never started
    }
}

void HostWebView::setVisibility(bool visible)
{
    // The flag follows the host: if the call fails, getVisibility() keeps its old answer.
    if (!m_destroyed && callVoid(m_methods.setVisibility, static_cast<jint>(m_id),
                                 static_cast<jboolean>(visible ? JNI_TRUE : JNI_FALSE))) {
        m_visible = visible;
    }
}

void HostWebView::setScroll(bool enabled)
{
    if (!m_destroyed) {
        callVoid(m_methods.setScroll, static_cast<jint>(m_id),
                 static_cast<jboolean>(enabled ? JNI_TRUE : JNI_FALSE));
    }
}

void HostWebView::setRect(int left, int top, int right, int bottom)
{
    if (!m_destroyed) {
        callVoid(m_methods.setRect, static_cast<jint>(m_id), static_cast<jint>(left), static_cast<jint>(top),
                 static_cast<jint>(right), static_cast<jint>(bottom));
    }
}

void HostWebView::onFrameStart()
{
    // Reports are moved out under the lock and handled after it is released, so code reached
    // through openLink() may itself come to take g_mutex.
    std::vector<Report> mine;
    {
        std::lock_guard lock(g_mutex);
        for (auto it = g_reports.begin(); it != g_reports.end();) {
            if (it->id == m_id) {
                mine.push_back(std::move(*it));
                it = g_reports.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Report& report : mine) {
        // If loadUrl() has run twice, m_load is 2 and a late report for load 1 matches neither
        // branch, so it cannot mark the second page as finished.
        if (report.load == 0) {
            openLink(report.link);
        } else if (report.load == m_load) {
            m_finished = true;
            m_success = report.success;
        }
    }
}

} // namespace zen::host

namespace zen {

std::unique_ptr<WebView> createHostWebView(Stage& stage, const std::string& helperClass)
{
    return host::HostWebView::create(stage, helperClass);
}

} // namespace zen
