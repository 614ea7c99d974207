/*
 * Drives the bridge from C++ to Java in a real JVM, against Java host classes that record their
 * calls, lack the methods or throw from them. One table pairs a native call with the text the
 * recording host should see and with its results for a scripted and for a failing host; the first
 * three tests run the whole table, each against a different kind of host. The host class is shared
 * state chosen with setHostClass, so a test sets it first and TearDown puts the normal one back.
 * takeCalls() has to be read after a call, as it also empties the record for the next one.
 */
#include "JvmFixture.h"

#include "engine/Jni.h"
#include "engine/Log.h"
#include "platform/AndroidDispatcher.h"
#include "platform/BannerAdDispatcher.h"
#include "platform/CommonDispatcher.h"
#include "platform/ExitAdDispatcher.h"
#include "platform/FirebaseDispatcher.h"
#include "platform/FirebaseInterface_Android.h"
#include "platform/GDPRDispatcher.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/MovieRewardDispatcher.h"
#include "platform/MovieRewardInterface_Android.h"
#include "platform/NativeControllerJni.h"
#include "platform/PlatformServices.h"
#include "platform/ShareDispatcher.h"

#include <zindrel/Settings.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>

namespace {

using NCJ = NativeControllerJni;

// The Java class that notes the calls it gets and answers with the values set through script().
// JNI class names take slashes where Java source has dots.
constexpr const char* kRecording = "org/zindrel/test/RecordingHost";

// The show overloads turn results into text, so that one table of strings can hold the
// expectations for bool, int, float and string results. The return type of the call picks the
// overload; a const char* would pick this one, since a pointer converts to bool before it converts
// to std::string.
std::string show(bool v)
{
    return v ? "true" : "false";
}
std::string show(int v)
{
    return std::to_string(v);
}
std::string show(float v)
{
    char text[32];
    // %g drops trailing zeros, so 2.5F becomes 2.5 and 1.0F becomes 1, the forms the tables use.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}
std::string show(const std::string& v)
{
    // The quotes keep an empty string result apart from the empty text that stands for a void
    // call.
    return "\"" + v + "\"";
}

// Wraps a call that has a result. Nothing runs until the returned function is invoked, and the
// callable is copied into it, so a table row stays usable after the expression that built it is
// gone.
template <typename F> std::function<std::string()> answer(F f)
{
    return [f] { return show(f()); };
}
// Wraps a call without a result. Its text is empty whether or not the host could be reached, so
// for void methods only the record and the log tell the cases apart.
template <typename F> std::function<std::string()> act(F f)
{
    return [f] {
        f();
        return std::string();
    };
}

// One row of the bridge table. The name labels failures and is also searched for in the log when
// the method is missing or throws, so it has to match the Java method's name.
struct HostCall {
    const char* name;
    std::function<std::string()> call;
    const char* record;   // what the recording host saw
    const char* scripted; // the result with the scripted answers below ("" for void)
    const char* fallback; // the result when the host cannot answer
};

// The scripted answers differ from every default, so a default cannot pass for a real answer.
const char* const kScriptedText = "id-\xC3\xBC-\xF0\x9F\x98\x80"; // "id-ü-" and U+1F600

const std::vector<HostCall>& hostCalls()
{
    // The level 1099511627776 is 2 to the power of 40, whose low 32 bits are all 0, so an argument
    // cut to 32 bits on the way would be recorded as 0. The -3 checks in the same way that the
    // sign survives.
    static const std::vector<HostCall> calls = {
        {"openURL", act([] { NCJ::openURL("https://zindrel.example/\xC3\xA4"); }),
         R"(openURL("https://zindrel.example/\u00E4"))", "", ""},
        {"review", act([] { NCJ::review(); }), "review()", "", ""},
        {"share", act([] { NCJ::share(nullptr, "best 12.345 \xF0\x9F\x98\x80", nullptr); }),
         R"(share(null,"best 12.345 \uD83D\uDE00",null))", "", ""},
        {"dravikUUID", answer([] { return NCJ::dravikUUID(); }), "dravikUUID()",
         "\"id-\xC3\xBC-\xF0\x9F\x98\x80\"", "\"\""},
        {"firebaseEventContentSelect", act([] { NCJ::firebaseEventContentSelect("share", "title"); }),
         R"(firebaseEventContentSelect("share","title"))", "", ""},
        {"firebaseEventLevel", act([] { NCJ::firebaseEventLevel(1099511627776L, "hero"); }),
         R"(firebaseEventLevel(1099511627776,"hero"))", "", ""},
        {"firebaseEventTutorialBegin", act([] { NCJ::firebaseEventTutorialBegin(); }),
         "firebaseEventTutorialBegin()", "", ""},
        {"firebaseEventTutorialComplete", act([] { NCJ::firebaseEventTutorialComplete(); }),
         "firebaseEventTutorialComplete()", "", ""},
        {"firebaseEventSpendCurrency", act([] { NCJ::firebaseEventSpendCurrency("retry", "coin", -3L); }),
         R"(firebaseEventSpendCurrency("retry","coin",-3))", "", ""},
        {"bannerLoad", act([] { NCJ::bannerLoad(); }), "bannerLoad()", "", ""},
        {"bannerSetVisible", act([] { NCJ::bannerSetVisible(1); }), "bannerSetVisible(1)", "", ""},
        {"interstitialLoad", act([] { NCJ::interstitialLoad(); }), "interstitialLoad()", "", ""},
        {"interstitialIsLoaded", answer([] { return NCJ::interstitialIsLoaded(); }), "interstitialIsLoaded()",
         "true", "false"},
        {"interstitialIsLoading", answer([] { return NCJ::interstitialIsLoading(); }),
         "interstitialIsLoading()", "true", "false"},
        {"interstitialDisplay", act([] { NCJ::interstitialDisplay(); }), "interstitialDisplay()", "", ""},
        {"interstitialIsClose", answer([] { return NCJ::interstitialIsClose(); }), "interstitialIsClose()",
         "true", "false"},
        {"movieRewardLoad", act([] { NCJ::movieRewardLoad(); }), "movieRewardLoad()", "", ""},
        {"movieRewardIsLoaded", answer([] { return NCJ::movieRewardIsLoaded(); }), "movieRewardIsLoaded()",
         "true", "false"},
        {"movieRewardIsLoading", answer([] { return NCJ::movieRewardIsLoading(); }), "movieRewardIsLoading()",
         "true", "false"},
        {"movieRewardDisplay", act([] { NCJ::movieRewardDisplay(); }), "movieRewardDisplay()", "", ""},
        {"movieRewardIsClose", answer([] { return NCJ::movieRewardIsClose(); }), "movieRewardIsClose()",
         "true", "false"},
        {"movieRewardIsReward", answer([] { return NCJ::movieRewardIsReward(); }), "movieRewardIsReward()",
         "true", "false"},
        {"exitAdDisplay", act([] { NCJ::exitAdDisplay(); }), "exitAdDisplay()", "", ""},
        {"showConsentForm", act([] { NCJ::showConsentForm(); }), "showConsentForm()", "", ""},
        {"getPersonalizedAds", answer([] { return NCJ::getPersonalizedAds(); }), "getPersonalizedAds()", "7",
         "0"},
        {"gdprIsEEArea", answer([] { return NCJ::gdprIsEEArea(); }), "gdprIsEEArea()", "true", "false"},
        {"getDensity", answer([] { return NCJ::getDensity(); }), "getDensity()", "2.5", "1"},
    };
    return calls;
}

// Sets the answers of the recording host, one for each result type; s may be null. The ASSERT
// macros return from this function only, so after a failure here the calling test still goes on.
void script(bool b, int i, float f, const char* s)
{
    JNIEnv* e = testjvm::env();
    ASSERT_NE(e, nullptr);
    // The signature reads boolean, int, float, String, returning void. It must agree with the
    // arguments below, which pass through varargs without a check by the compiler; the float is
    // promoted to double there, as JNI expects.
    auto method = zen::jni::findStaticMethod(kRecording, "script", "(ZIFLjava/lang/String;)V");
    ASSERT_TRUE(method);
    jstring text = zen::jni::newString(e, s);
    e->CallStaticVoidMethod(method->cls(), method->id(), static_cast<jboolean>(b), i, f, text);
    ASSERT_FALSE(zen::jni::clearPendingException(e, "script"));
    e->DeleteLocalRef(text);
}

// Returns the calls recorded since the last take and empties the record, so that the next check
// sees later calls alone.
std::string takeCalls()
{
    return testjvm::callString(kRecording, "takeCalls");
}

// Starts a test with a running VM, known answers and an empty record. SetUp scripts the recording
// host but does not select it, so a test has to call setHostClass itself before it uses the
// bridge.
class HostBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(testjvm::env(), nullptr);
        script(true, 7, 2.5F, kScriptedText);
        // Throws away what an earlier test may have left in the record.
        takeCalls();
    }
    void TearDown() override { NCJ::setHostClass(settings::kHostClass); }
};

// The record is taken after each row, so a call that reached the wrong method or lost an argument
// fails under its own name and does not disturb the rows after it.
TEST_F(HostBridge, EveryFunctionReachesItsMethodWithItsArgumentsAndReturnsItsResult)
{
    NCJ::setHostClass(kRecording);
    for (const HostCall& c : hostCalls()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.scripted);
        EXPECT_EQ(takeCalls(), c.record);
        // Most JNI functions must not be called while an exception is pending, so one left here
        // would upset later rows.
        EXPECT_FALSE(testjvm::env()->ExceptionCheck());
    }
}

// With a host class that has none of the methods, a result falls back to its default: false, 0, an
// empty string, or 1 for the density, since that value is a scale. The caller gets no other sign
// of the failure than one log line with the method's name.
TEST_F(HostBridge, MissingMethodsGiveDefaultsAndLeaveNoExceptionPending)
{
    NCJ::setHostClass("org/zindrel/test/EmptyHost");
    for (const HostCall& c : hostCalls()) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so that the count of one line below applies to this call alone.
        zen::LogCapture log;
        EXPECT_EQ(c.call(), c.fallback);
        EXPECT_FALSE(testjvm::env()->ExceptionCheck());
        EXPECT_EQ(log.lines().size(), 1U);
        EXPECT_TRUE(log.contains(c.name));
    }
    // A class that does not exist at all behaves the same way.
    NCJ::setHostClass("org/zindrel/test/NoSuchHost");
    EXPECT_EQ(NCJ::getDensity(), 1.0F);
    EXPECT_EQ(NCJ::dravikUUID(), "");
    EXPECT_FALSE(testjvm::env()->ExceptionCheck());

    // Nothing is left behind to break the next call.
    NCJ::setHostClass(kRecording);
    // 7 is the answer scripted in SetUp; the default would be 0, so the recording host itself must
    // have answered. The calls made on the other two classes left nothing in its record.
    EXPECT_EQ(NCJ::getPersonalizedAds(), 7);
    EXPECT_EQ(takeCalls(), "getPersonalizedAds()");
}

// Here the methods exist but throw. The results are the same defaults as for a missing method, and
// the one log line has to carry the exception's message, for example "review is broken".
TEST_F(HostBridge, MethodsThatThrowGiveDefaultsAndTheExceptionIsClearedAndLogged)
{
    NCJ::setHostClass("org/zindrel/test/ThrowingHost");
    for (const HostCall& c : hostCalls()) {
        SCOPED_TRACE(c.name);
        zen::LogCapture log;
        EXPECT_EQ(c.call(), c.fallback);
        EXPECT_FALSE(testjvm::env()->ExceptionCheck());
        EXPECT_EQ(log.lines().size(), 1U);
        EXPECT_TRUE(log.contains(std::string(c.name) + " is broken"));
    }
    NCJ::setHostClass(kRecording);
    // true is the scripted answer and false the default, so this shows that the bridge works again
    // after the exceptions.
    EXPECT_TRUE(NCJ::gdprIsEEArea());
}

// A null string from a call that worked gives the same empty text as a failed call. The record is
// what shows that the host was reached.
TEST_F(HostBridge, NullStringResultGivesEmptyIdentifier)
{
    NCJ::setHostClass(kRecording);
    script(true, 7, 2.5F, nullptr);
    EXPECT_EQ(NCJ::dravikUUID(), "");
    EXPECT_EQ(takeCalls(), "dravikUUID()");
}

// Goes through the dispatchers and not straight to the bridge, so it covers the step from an
// interface method to its Java method, such as UrlOpen to openURL.
TEST_F(HostBridge, InstalledAndroidImplementationsReachTheHostThroughTheDispatchers)
{
    NCJ::setHostClass(kRecording);
    PlatformServices::InstallAdAndDeviceInterfaces();
    EXPECT_TRUE(BannerAdDispatcher::getInstance()->HasInterface());
    // Installing comes in two parts: the first fills the banner dispatcher among others, and the
    // common one waits for the second. The check needs the common dispatcher to be empty when the
    // test begins.
    EXPECT_FALSE(CommonDispatcher::getInstance()->HasInterface());
    PlatformServices::InstallHostServiceInterfaces();
    // Never installed by the launch; installed here to check their mapping too.
    FirebaseDispatcher::getInstance()->SetInterface(new FirebaseInterface_Android());
    MovieRewardDispatcher::getInstance()->SetInterface(new MovieRewardInterface_Android());

    // One result column is enough here, as the recording host answers all of these rows.
    struct Case {
        std::function<std::string()> call;
        const char* record;
        const char* result;
    };
    // InitPersonalizedAdsSetting is the row with an empty record: it is expected to return without
    // calling the host.
    const Case cases[] = {
        {answer([] { return AndroidDispatcher::getInstance()->GetDensity(); }), "getDensity()", "2.5"},
        {act([] { CommonDispatcher::getInstance()->UrlOpen("https://a.example/"); }),
         R"(openURL("https://a.example/"))", ""},
        {act([] { CommonDispatcher::getInstance()->Review(); }), "review()", ""},
        {act([] { ShareDispatcher::getInstance()->Share(nullptr, "msg", nullptr); }),
         R"(share(null,"msg",null))", ""},
        {act([] { FirebaseDispatcher::getInstance()->EventContentSelect("a", "b"); }),
         R"(firebaseEventContentSelect("a","b"))", ""},
        {act([] { FirebaseDispatcher::getInstance()->EventLevel(4L, "c"); }), R"(firebaseEventLevel(4,"c"))",
         ""},
        {act([] { FirebaseDispatcher::getInstance()->EventTutorialBegin(); }), "firebaseEventTutorialBegin()",
         ""},
        {act([] { FirebaseDispatcher::getInstance()->EventTutorialComplete(); }),
         "firebaseEventTutorialComplete()", ""},
        {act([] { FirebaseDispatcher::getInstance()->EventSpendCurrency("d", "e", 5L); }),
         R"(firebaseEventSpendCurrency("d","e",5))", ""},
        {act([] { InterstitialDispatcher::getInstance()->Load(); }), "interstitialLoad()", ""},
        {answer([] { return InterstitialDispatcher::getInstance()->IsLoading(); }), "interstitialIsLoading()",
         "true"},
        {answer([] { return InterstitialDispatcher::getInstance()->IsLoaded(); }), "interstitialIsLoaded()",
         "true"},
        {act([] { InterstitialDispatcher::getInstance()->Display(); }), "interstitialDisplay()", ""},
        {answer([] { return InterstitialDispatcher::getInstance()->IsClose(); }), "interstitialIsClose()",
         "true"},
        {act([] { MovieRewardDispatcher::getInstance()->Load(); }), "movieRewardLoad()", ""},
        {answer([] { return MovieRewardDispatcher::getInstance()->IsLoading(); }), "movieRewardIsLoading()",
         "true"},
        {answer([] { return MovieRewardDispatcher::getInstance()->IsLoaded(); }), "movieRewardIsLoaded()",
         "true"},
        {act([] { MovieRewardDispatcher::getInstance()->Display(); }), "movieRewardDisplay()", ""},
        {answer([] { return MovieRewardDispatcher::getInstance()->IsClose(); }), "movieRewardIsClose()",
         "true"},
        {answer([] { return MovieRewardDispatcher::getInstance()->IsReward(); }), "movieRewardIsReward()",
         "true"},
        {act([] { ExitAdDispatcher::getInstance()->Display(); }), "exitAdDisplay()", ""},
        {act([] { BannerAdDispatcher::getInstance()->Load(); }), "bannerLoad()", ""},
        {act([] { BannerAdDispatcher::getInstance()->SetVisible(0); }), "bannerSetVisible(0)", ""},
        {act([] { GDPRDispatcher::getInstance()->InitPersonalizedAdsSetting(); }), "", ""},
        {answer([] { return GDPRDispatcher::getInstance()->GetPersonalizedAds(); }), "getPersonalizedAds()",
         "7"},
        {act([] { GDPRDispatcher::getInstance()->ShowConsentForm(); }), "showConsentForm()", ""},
        {answer([] { return GDPRDispatcher::getInstance()->IsEEArea(); }), "gdprIsEEArea()", "true"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].record);
        // The index is traced as well because a row with an empty record would have no label
        // otherwise.
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].call(), cases[i].result);
        EXPECT_EQ(takeCalls(), cases[i].record);
    }
}

// A thread started by native code has no JNIEnv until it is attached to the VM, so the first
// bridge call on it has to attach it. The env must differ from the main thread's, since a JNIEnv
// is valid on its own thread only.
TEST_F(HostBridge, OtherThreadsAreAttachedOnTheirFirstCall)
{
    NCJ::setHostClass(kRecording);
    // Looked up here first: what is kept of the lookup must hold on the other thread too.
    EXPECT_EQ(NCJ::getDensity(), 2.5F);
    // Drops the getDensity() recorded by the call above, so that the record at the end holds the
    // worker's call alone.
    takeCalls();
    // The worker only writes these two values and the main thread checks them after join(), which
    // orders the accesses, so no lock is needed.
    float density = 0;
    bool ownEnv = false;
    JNIEnv* mainEnv = testjvm::env();
    std::thread worker([&] {
        ownEnv = zen::jni::env() != mainEnv;
        density = NCJ::getDensity();
    });
    worker.join();
    EXPECT_TRUE(ownEnv);
    EXPECT_EQ(density, 2.5F);
    EXPECT_EQ(takeCalls(), "getDensity()");
}

// System.load makes the VM call the library's JNI_OnLoad with a pointer to itself. The test
// expects to find that pointer in javaVm() afterwards.
TEST_F(HostBridge, LoadingTheEngineFromJavaHandsItTheVm)
{
    JNIEnv* e = testjvm::env();
    JavaVM* vm = zen::jni::javaVm();
    auto load = zen::jni::findStaticMethod("java/lang/System", "load", "(Ljava/lang/String;)V");
    ASSERT_TRUE(load);
    // Cleared so that a pointer found after the load must come from the load. The JNIEnv and the
    // method were fetched before this, while the VM was still known.
    zen::jni::setJavaVm(nullptr);
    jstring path = zen::jni::newString(e, ZINDREL_ENGINE_LIBRARY);
    e->CallStaticVoidMethod(load->cls(), load->id(), path);
    bool failed = zen::jni::clearPendingException(e, "System.load");
    e->DeleteLocalRef(path);
    JavaVM* handed = zen::jni::javaVm();
    // Put back before the assertions, because a failing ASSERT returns at once and would leave
    // later tests without the VM pointer.
    zen::jni::setJavaVm(vm);
    ASSERT_FALSE(failed);
    EXPECT_EQ(handed, vm);
}

} // namespace
