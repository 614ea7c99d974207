// The host-driven web view in a real JVM: each operation reaches the host's helper as a static
// call, and the host's reports, sent from a thread of its own, take effect in the next frame.
#include "support/StageFixture.h"

#include "engine/Jni.h"
#include "engine/backends/jvm/EmbeddedJavaVm.h"
#include "engine/Backends.h"
#include "engine/WebView.h"

#include <gtest/gtest.h>

#include <string>

using namespace zen;

namespace {

constexpr const char* kHost = "org/zindrel/test/WebViewHost";

// The VM is started once for the whole process, inside the initialiser of a local static, so a
// failed start is kept too and later calls give null without a second try. The JNIEnv is asked for
// on each call since it belongs to one thread, while the JavaVM is shared by them all.
JNIEnv* javaEnv()
{
    static JavaVM* vm = [] {
        jni::JavaVmOptions options;
        options.classPath = {ZINDREL_WEBVIEW_HOST_JAR};
        options.extraOptions = {"-Xmx64m", "-XX:+UseSerialGC", "-Xcheck:jni"};
        std::string error;
        JavaVM* created = jni::startJavaVm(options, &error);
        EXPECT_NE(created, nullptr) << error;
        return created;
    }();
    return vm != nullptr ? jni::env() : nullptr;
}

// The VM and the helper's call log outlive a single test, so SetUp ends by emptying the log. A
// test then reads only the calls it caused itself.
class HostWebViewTest : public testsupport::StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        ASSERT_NE(javaEnv(), nullptr);
        runScene();
        (void)takeCalls();
    }

    static std::string takeCalls()
    {
        auto method = jni::findStaticMethod(kHost, "takeCalls", "()Ljava/lang/String;");
        if (!method) {
            ADD_FAILURE() << "takeCalls missing";
            return {};
        }
        auto text = static_cast<jstring>(method->env()->CallStaticObjectMethod(method->cls(), method->id()));
        // Most JNI functions must not be called with an exception pending, so it is cleared here,
        // before the string is converted.
        EXPECT_FALSE(jni::clearPendingException(method->env(), "takeCalls"));
        std::string out = jni::toUtf8(method->env(), text);
        // This thread entered the VM from native code and has no Java caller to return to, so
        // local references pile up unless they are deleted by hand.
        method->env()->DeleteLocalRef(text);
        return out;
    }
    // `load` is the number the view gave the load, as seen in the helper's "load" line. The view
    // matches a report to its latest load by it.
    static void reportLoaded(int id, int load, bool success)
    {
        auto method = jni::findStaticMethod(kHost, "reportLoaded", "(IIZ)V");
        ASSERT_TRUE(method);
        method->env()->CallStaticVoidMethod(method->cls(), method->id(), id, load,
                                            static_cast<jboolean>(success ? JNI_TRUE : JNI_FALSE));
        EXPECT_FALSE(jni::clearPendingException(method->env(), "reportLoaded"));
    }
    static void reportLinkTapped(int id, const char* url)
    {
        auto method = jni::findStaticMethod(kHost, "reportLinkTapped", "(ILjava/lang/String;)V");
        ASSERT_TRUE(method);
        jstring text = jni::newString(method->env(), url);
        method->env()->CallStaticVoidMethod(method->cls(), method->id(), id, text);
        // DeleteLocalRef is one of the few JNI calls allowed while an exception is pending, so it
        // may come before the check.
        method->env()->DeleteLocalRef(text);
        EXPECT_FALSE(jni::clearPendingException(method->env(), "reportLinkTapped"));
    }
    // The id the host gave the view just made, from its "create N" line.
    static int createdId(const std::string& calls)
    {
        // The last "create " wins, and 7 is that word's length with its space. stoi stops at the
        // first non-digit, so "create 3\nrect" gives 3; with no such line the result is -1, which
        // callers reject.
        auto at = calls.rfind("create ");
        return at == std::string::npos ? -1 : std::stoi(calls.substr(at + 7));
    }
};

TEST_F(HostWebViewTest, EachOperationIsAStaticCallOnTheHelper)
{
    auto view = createHostWebView(zen::Stage::instance(), kHost);
    ASSERT_NE(view, nullptr);
    int id = createdId(takeCalls());
    ASSERT_GE(id, 0);
    std::string n = std::to_string(id);

    view->setRect(0, 986, 0, 12);
    view->setScroll(false);
    view->setVisibility(false);
    view->loadUrl("http://127.0.0.1:9/icon?app_id=67");
    EXPECT_FALSE(view->getVisibility());
    EXPECT_FALSE(view->isLoadFinish());
    view->destroy();
    view->setVisibility(true); // after destroy: nothing reaches the host
    // The "create" line was taken above, so the log starts at "rect". The 1 before the address is
    // the load's number, counted from 1.
    EXPECT_EQ(takeCalls(), "rect " + n + " 0 986 0 12\nscroll " + n + " false\nvisible " + n + " false\nload " + n +
                               " 1 http://127.0.0.1:9/icon?app_id=67\ndestroy " + n);
}

TEST_F(HostWebViewTest, ReportsFromTheHostsThreadTakeEffectInTheNextFrame)
{
    auto view = createHostWebView(zen::Stage::instance(), kHost);
    ASSERT_NE(view, nullptr);
    int id = createdId(takeCalls());
    std::string linked;
    view->setLinkHandler([&](const std::string& url) { linked = url; });

    view->loadUrl("http://127.0.0.1:9/a");
    reportLoaded(id, 1, true);
    EXPECT_FALSE(view->isLoadFinish()) << "a report is handled on the frame's thread, in a frame";
    step();
    EXPECT_TRUE(view->isLoadFinish());
    EXPECT_TRUE(view->isLoadSuccess());

    // A report on a load that a later one replaced changes nothing; the later one's does.
    view->loadUrl("http://127.0.0.1:9/b");
    // These two loads are numbers 2 and 3, so the report on 2 is already stale when it is sent.
    view->loadUrl("http://127.0.0.1:9/c");
    reportLoaded(id, 2, true);
    step();
    EXPECT_FALSE(view->isLoadFinish());
    reportLoaded(id, 3, false);
    step();
    EXPECT_TRUE(view->isLoadFinish());
    EXPECT_FALSE(view->isLoadSuccess());

    reportLinkTapped(id, "https://zindrel.example/store/moon-miner");
    // Sent last, so that it would overwrite `linked` if the id were ignored.
    reportLinkTapped(id + 1000, "https://elsewhere.example/"); // another view's report
    EXPECT_TRUE(linked.empty());
    step();
    EXPECT_EQ(linked, "https://zindrel.example/store/moon-miner");
}

TEST_F(HostWebViewTest, AHelperThatCannotBeReachedGivesNoView)
{
    EXPECT_EQ(createHostWebView(zen::Stage::instance(), "org/zindrel/test/NoSuchHost"), nullptr);
    EXPECT_EQ(createHostWebView(zen::Stage::instance(), "org/zindrel/test/WebViewHostWithoutNatives"), nullptr);
}

TEST_F(HostWebViewTest, TheFactoryMakesHostViewsForEveryCaller)
{
    Backends host = installedBackends();
    host.webView = [](Stage& stage) { return createHostWebView(stage, kHost); };
    Backends previous = installBackends(host);
    auto view = WebView::create(zen::Stage::instance());
    // The former backends go back before any assertion can leave the test early, so later tests
    // never see the changed set.
    installBackends(std::move(previous));
    ASSERT_NE(view, nullptr);
    EXPECT_GE(createdId(takeCalls()), 0);
    // A view that has loaded nothing counts as finished but not as successful; loadUrl is what
    // makes it unfinished.
    EXPECT_TRUE(view->isLoadFinish());
    EXPECT_FALSE(view->isLoadSuccess());
}

} // namespace
