/*
 * Checks the dispatchers that stand between the game and the platform's ads, consent, sharing and
 * analytics. Each is a process-wide singleton that forwards to an installed interface, or answers
 * a fixed default when there is none. The tests go through three states: nothing installed, a fake
 * installed, and the real host implementations running without a Java VM. Because the singletons
 * outlive a test, those that install something take it out again with SetInterface(nullptr), and
 * the first test depends on that.
 */
#include "platform/AndroidDispatcher.h"
#include "platform/BannerAdDispatcher.h"
#include "platform/CommonDispatcher.h"
#include "platform/ExitAdDispatcher.h"
#include "platform/FirebaseDispatcher.h"
#include "platform/GDPRDispatcher.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/MovieRewardDispatcher.h"
#include "platform/NativeControllerJni.h"
#include "platform/PlatformServices.h"
#include "platform/ShareDispatcher.h"

#include "engine/Jni.h"

#include <gtest/gtest.h>

namespace {

TEST(Dispatchers, WithNoInterfaceEveryOperationAnswersItsDefault)
{
    // No interface is installed in this program; every call must be harmless.
    EXPECT_EQ(AndroidDispatcher::getInstance()->GetDensity(), 1.0F);

    auto* interstitial = InterstitialDispatcher::getInstance();
    interstitial->Load();
    interstitial->Display();
    EXPECT_FALSE(interstitial->IsLoading());
    EXPECT_FALSE(interstitial->IsLoaded());
    // With no interface an ad counts as closed, so code that waits for an ad to close is not held
    // up.
    EXPECT_TRUE(interstitial->IsClose());

    auto* reward = MovieRewardDispatcher::getInstance();
    reward->Load();
    reward->Display();
    EXPECT_FALSE(reward->IsLoading());
    EXPECT_FALSE(reward->IsLoaded());
    EXPECT_TRUE(reward->IsClose());
    EXPECT_FALSE(reward->IsReward());

    auto* gdpr = GDPRDispatcher::getInstance();
    gdpr->InitPersonalizedAdsSetting();
    gdpr->ShowConsentForm();
    // -1 marks that nobody could answer. It differs from the 0 that the installed host gives
    // without a VM, as the last test shows.
    EXPECT_EQ(gdpr->GetPersonalizedAds(), -1);
    EXPECT_FALSE(gdpr->IsEEArea());

    // The null arguments check that the calls below do not touch their parameters when there is
    // nothing to forward to.
    CommonDispatcher::getInstance()->UrlOpen(nullptr);
    CommonDispatcher::getInstance()->Review();
    ShareDispatcher::getInstance()->Share(nullptr, nullptr, nullptr);
    ExitAdDispatcher::getInstance()->Display();
    BannerAdDispatcher::getInstance()->Load();
    BannerAdDispatcher::getInstance()->SetVisible(1);
    auto* firebase = FirebaseDispatcher::getInstance();
    firebase->EventContentSelect(nullptr, nullptr);
    firebase->EventLevel(1, nullptr);
    firebase->EventTutorialBegin();
    firebase->EventTutorialComplete();
    firebase->EventSpendCurrency(nullptr, nullptr, 1);
}

// Records into a shared log and reports its own deletion.
class FakeInterstitial : public InterstitialInterface {
public:
    // The log is borrowed and the destructor writes to it, so it must outlive the fake.
    FakeInterstitial(int id, std::vector<std::string>* log) : m_id(id), m_log(log) {}
    ~FakeInterstitial() override { m_log->push_back("delete " + std::to_string(m_id)); }

    void Load() override { m_log->push_back("load " + std::to_string(m_id)); }
    // Depends on the id, so a test can tell from the answer which of two fakes is installed.
    bool IsLoading() override { return m_id == 2; }
    bool IsLoaded() override { return true; }
    void Display() override { m_log->push_back("display " + std::to_string(m_id)); }
    bool IsClose() override { return false; }

private:
    int m_id;
    std::vector<std::string>* m_log;
};

TEST(Dispatchers, SetInterfaceForwardsToTheNewOneAndDeletesTheOneBefore)
{
    // The fakes are created with new and handed over; the dispatcher deletes them. The log is a
    // local variable, so both must be gone before the test returns, which SetInterface(nullptr)
    // below ensures.
    std::vector<std::string> log;
    auto* d = InterstitialDispatcher::getInstance();
    auto* first = new FakeInterstitial(1, &log);
    d->SetInterface(first);
    d->Load();
    EXPECT_TRUE(d->IsLoaded());
    EXPECT_FALSE(d->IsClose());
    EXPECT_FALSE(d->IsLoading());

    d->SetInterface(first); // the same one again: kept, not deleted
    // Installing a different object deletes the first fake, which logs "delete 1" before anything
    // reaches the second.
    d->SetInterface(new FakeInterstitial(2, &log));
    d->Display();
    EXPECT_TRUE(d->IsLoading());

    // Null deletes the current fake and brings back the defaults, so IsClose turns from the fake's
    // false to true.
    d->SetInterface(nullptr);
    EXPECT_TRUE(d->IsClose());
    EXPECT_FALSE(d->IsLoaded());
    // The log proves order and count: "delete 1" appears once, so setting the same pointer again
    // neither deleted it early nor led to a second delete.
    EXPECT_EQ(log, (std::vector<std::string>{"load 1", "delete 1", "display 2", "delete 2"}));
}

class FakeGdpr : public GDPRInterface {
public:
    void InitPersonalizedAdsSetting() override { ++m_inits; }
    // Both this 2 and the true from IsEEArea differ from the defaults -1 and false, so a call that
    // was not forwarded would be noticed.
    int GetPersonalizedAds() override { return 2; }
    void ShowConsentForm() override {}
    bool IsEEArea() override { return true; }
    int m_inits = 0;
};

TEST(Dispatchers, ResultsComeFromTheInstalledInterface)
{
    // The raw pointer is kept to read the call counter, which is done while the fake is still
    // installed.
    auto* fake = new FakeGdpr();
    GDPRDispatcher::getInstance()->SetInterface(fake);
    GDPRDispatcher::getInstance()->InitPersonalizedAdsSetting();
    EXPECT_EQ(fake->m_inits, 1);
    EXPECT_EQ(GDPRDispatcher::getInstance()->GetPersonalizedAds(), 2);
    EXPECT_TRUE(GDPRDispatcher::getInstance()->IsEEArea());
    GDPRDispatcher::getInstance()->SetInterface(nullptr);
    EXPECT_EQ(GDPRDispatcher::getInstance()->GetPersonalizedAds(), -1);
}

// This program has no JVM: the desktop edition without a Java host runs like this.
TEST(Dispatchers, InstalledHostImplementationsWithoutAVmAnswerTheHostDefaults)
{
    // Stops the test if a VM exists, since the calls below would then reach Java and the expected
    // values would no longer describe the case without one.
    ASSERT_EQ(zen::jni::javaVm(), nullptr);
    PlatformServices::InstallAdAndDeviceInterfaces();
    PlatformServices::InstallHostServiceInterfaces();
    EXPECT_EQ(AndroidDispatcher::getInstance()->GetDensity(), 1.0F);
    EXPECT_FALSE(InterstitialDispatcher::getInstance()->IsLoaded());
    // The opposite of the dispatcher's own default of true, which shows that the call really
    // reached the installed implementation.
    EXPECT_FALSE(InterstitialDispatcher::getInstance()->IsClose()); // the host's own default
    EXPECT_EQ(GDPRDispatcher::getInstance()->GetPersonalizedAds(), 0);
    EXPECT_FALSE(GDPRDispatcher::getInstance()->IsEEArea());
    CommonDispatcher::getInstance()->UrlOpen("https://zindrel.example/");
    ShareDispatcher::getInstance()->Share(nullptr, "text", nullptr);
    ExitAdDispatcher::getInstance()->Display();
    BannerAdDispatcher::getInstance()->SetVisible(1);
    EXPECT_EQ(NativeControllerJni::dravikUUID(), "");

    // Takes the host implementations out again, so tests that run later in this process, in
    // whatever order, find these dispatchers empty.
    AndroidDispatcher::getInstance()->SetInterface(nullptr);
    InterstitialDispatcher::getInstance()->SetInterface(nullptr);
    GDPRDispatcher::getInstance()->SetInterface(nullptr);
    BannerAdDispatcher::getInstance()->SetInterface(nullptr);
    CommonDispatcher::getInstance()->SetInterface(nullptr);
    ShareDispatcher::getInstance()->SetInterface(nullptr);
    ExitAdDispatcher::getInstance()->SetInterface(nullptr);
}

} // namespace
