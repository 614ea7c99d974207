#include "backends/host/HostWebView.h"

#include "engine/Jni.h"
#include "engine/Log.h"
#include "engine/Stage.h"

#include <mutex>
#include <set>
#include <vector>

namespace zen::host {

namespace {

struct Report {
    int id = 0;
    int load = 0; // 0 for a link tap
    bool success = false;
    std::string link;
};

std::mutex g_mutex; // guards the two below
std::vector<Report> g_reports;
std::set<std::string> g_registered; // helper classes whose natives are registered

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

bool registerNatives(const std::string& helperClass)
{
    std::lock_guard lock(g_mutex);
    if (g_registered.count(helperClass) != 0) {
        return true;
    }
    JNIEnv* e = jni::env();
    if (e == nullptr) {
        log("WEBVIEW: no Java VM for the host's web view");
        return false;
    }
    jclass cls = e->FindClass(helperClass.c_str());
    if (cls == nullptr) {
        if (!jni::clearPendingException(e, helperClass.c_str())) {
            log("WEBVIEW: class %s not found", helperClass.c_str());
        }
        return false;
    }
    JNINativeMethod methods[] = {
        {const_cast<char*>("nativeWebViewLoaded"), const_cast<char*>("(IIZ)V"), reinterpret_cast<void*>(&nativeLoaded)},
        {const_cast<char*>("nativeWebViewLinkTapped"), const_cast<char*>("(ILjava/lang/String;)V"),
         reinterpret_cast<void*>(&nativeLinkTapped)},
    };
    bool ok = e->RegisterNatives(cls, methods, 2) == JNI_OK;
    if (!ok && !jni::clearPendingException(e, "RegisterNatives web view")) {
        log("WEBVIEW: could not register the web view natives on %s", helperClass.c_str());
    }
    e->DeleteLocalRef(cls);
    if (ok) {
        g_registered.insert(helperClass);
    }
    return ok;
}

// One static void call on the helper; false (logged by the look-up or here) when it failed.
template <typename... Args>
bool callVoid(const std::string& helperClass, const char* name, const char* signature, Args... args)
{
    auto method = jni::findStaticMethod(helperClass.c_str(), name, signature);
    if (!method) {
        return false;
    }
    method->env()->CallStaticVoidMethod(method->cls(), method->id(), args...);
    return !jni::clearPendingException(method->env(), name);
}

} // namespace

std::unique_ptr<HostWebView> HostWebView::create(Stage& stage, const std::string& helperClass)
{
    if (!registerNatives(helperClass)) {
        return nullptr;
    }
    auto method = jni::findStaticMethod(helperClass.c_str(), "webViewCreate", "()I");
    if (!method) {
        return nullptr;
    }
    jint id = method->env()->CallStaticIntMethod(method->cls(), method->id());
    if (jni::clearPendingException(method->env(), "webViewCreate") || id < 0) {
        log("WEBVIEW: the host made no web view");
        return nullptr;
    }
    return std::unique_ptr<HostWebView>(new HostWebView(stage, helperClass, id));
}

HostWebView::HostWebView(Stage& stage, std::string helperClass, int id)
    : m_stage(stage), m_class(std::move(helperClass)), m_id(id)
{
    m_stage.addOverlay(this);
}

HostWebView::~HostWebView()
{
    destroy();
}

void HostWebView::destroy()
{
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    m_stage.removeOverlay(this);
    callVoid(m_class, "webViewDestroy", "(I)V", static_cast<jint>(m_id));
    std::lock_guard lock(g_mutex);
    std::erase_if(g_reports, [&](const Report& r) { return r.id == m_id; });
}

void HostWebView::loadUrl(const std::string& url)
{
    if (m_destroyed) {
        return;
    }
    ++m_load;
    m_finished = false;
    m_success = false;
    JNIEnv* e = jni::env();
    jstring text = e ? jni::newString(e, url.c_str()) : nullptr;
    bool sent = text != nullptr && callVoid(m_class, "webViewLoadUrl", "(IILjava/lang/String;)V",
                                            static_cast<jint>(m_id), static_cast<jint>(m_load), text);
    if (text != nullptr) {
        e->DeleteLocalRef(text);
    }
    if (!sent) {
        m_finished = true; // nobody will report on a load that never started
    }
}

void HostWebView::setVisibility(bool visible)
{
    if (!m_destroyed && callVoid(m_class, "webViewSetVisibility", "(IZ)V", static_cast<jint>(m_id),
                                 static_cast<jboolean>(visible ? JNI_TRUE : JNI_FALSE))) {
        m_visible = visible;
    }
}

void HostWebView::setScroll(bool enabled)
{
    if (!m_destroyed) {
        callVoid(m_class, "webViewSetScroll", "(IZ)V", static_cast<jint>(m_id),
                 static_cast<jboolean>(enabled ? JNI_TRUE : JNI_FALSE));
    }
}

void HostWebView::setRect(int left, int top, int right, int bottom)
{
    if (!m_destroyed) {
        callVoid(m_class, "webViewSetRect", "(IIIII)V", static_cast<jint>(m_id), static_cast<jint>(left),
                 static_cast<jint>(top), static_cast<jint>(right), static_cast<jint>(bottom));
    }
}

void HostWebView::onFrameStart()
{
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
