// The title's tests: a booted game as the scene tests share it, with the host's ad, consent,
// share and link services replaced by recorders, and the counters that outlive a title put back
// to a fresh run.
#pragma once

#include "SceneTestSupport.h"

#include "app/CommonGlobal.h"
#include "platform/BannerAdDispatcher.h"
#include "platform/CommonDispatcher.h"
#include "platform/GDPRDispatcher.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/MovieRewardDispatcher.h"
#include "platform/ShareDispatcher.h"
#include "ranking/BaseWebAPI.h"
#include "scenes/TitleScene.h"
#include "scenes/htmlIcon.h"
#include "scenes/htmlProduction.h"

#include "engine/DeviceLanguage.h"
#include "engine/Transition.h"

#include <string>
#include <vector>

namespace titletest {

// The screens' sheets are kept at 4 bits a channel: a colour may come back up to one step off.
constexpr int kSheetTolerance = 17;

// What the title asked of the host.
struct HostCalls {
    bool interstitialLoaded = false;
    bool interstitialClosed = false;
    bool eeArea = false;
    int interstitialLoads = 0;
    int interstitialShown = 0;
    int bannerLoads = 0;
    std::vector<int> bannerVisible;
    int rewardLoads = 0;
    int consentForms = 0;
    std::vector<std::string> shares; // the message of each share
    std::vector<std::string> opened; // every address opened
};

class RecordingInterstitial : public InterstitialInterface {
public:
    explicit RecordingInterstitial(HostCalls& calls) : m_calls(calls) {}
    void Load() override { ++m_calls.interstitialLoads; }
    bool IsLoading() override { return false; }
    bool IsLoaded() override { return m_calls.interstitialLoaded; }
    void Display() override { ++m_calls.interstitialShown; }
    bool IsClose() override { return m_calls.interstitialClosed; }

private:
    HostCalls& m_calls;
};

class RecordingBanner : public BannerAdInterface {
public:
    explicit RecordingBanner(HostCalls& calls) : m_calls(calls) {}
    void Load() override { ++m_calls.bannerLoads; }
    void SetVisible(int visible) override { m_calls.bannerVisible.push_back(visible); }

private:
    HostCalls& m_calls;
};

class RecordingReward : public MovieRewardInterface {
public:
    explicit RecordingReward(HostCalls& calls) : m_calls(calls) {}
    void Load() override { ++m_calls.rewardLoads; }
    bool IsLoading() override { return false; }
    bool IsLoaded() override { return false; }
    void Display() override {}
    bool IsClose() override { return true; }
    bool IsReward() override { return false; }

private:
    HostCalls& m_calls;
};

class RecordingConsent : public GDPRInterface {
public:
    explicit RecordingConsent(HostCalls& calls) : m_calls(calls) {}
    void InitPersonalizedAdsSetting() override {}
    int GetPersonalizedAds() override { return 1; }
    void ShowConsentForm() override { ++m_calls.consentForms; }
    bool IsEEArea() override { return m_calls.eeArea; }

private:
    HostCalls& m_calls;
};

class RecordingShare : public ShareInterface {
public:
    explicit RecordingShare(HostCalls& calls) : m_calls(calls) {}
    void Share(const char* title, const char* message, const char* extra) override
    {
        EXPECT_EQ(title, nullptr);
        EXPECT_EQ(extra, nullptr);
        m_calls.shares.emplace_back(message != nullptr ? message : "(null)");
    }

private:
    HostCalls& m_calls;
};

class RecordingLinks : public CommonInterface {
public:
    explicit RecordingLinks(HostCalls& calls) : m_calls(calls) {}
    void UrlOpen(const char* url) override { m_calls.opened.emplace_back(url != nullptr ? url : "(null)"); }
    void Review() override {}

private:
    HostCalls& m_calls;
};

class TitleTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zen::setDeviceLanguage("en"));
        scenetest::SceneTest::SetUp();
        InterstitialDispatcher::getInstance()->SetInterface(new RecordingInterstitial(host));
        BannerAdDispatcher::getInstance()->SetInterface(new RecordingBanner(host));
        MovieRewardDispatcher::getInstance()->SetInterface(new RecordingReward(host));
        GDPRDispatcher::getInstance()->SetInterface(new RecordingConsent(host));
        ShareDispatcher::getInstance()->SetInterface(new RecordingShare(host));
        CommonDispatcher::getInstance()->SetInterface(new RecordingLinks(host));
        TitleScene::m_production_count = 0;
        CommonGlobal::getInstance()->m_interstitial_count = 1;
        CommonGlobal::getInstance()->m_information_check = 1;
        BaseWebAPI::m_status_str = "待機中";
        // Without web views unless a test makes them: no house ad and no icon page comes in
        // while frames are stepped.
        show(zen::Scene::create());
        htmlIcon::getInstance()->destroy();
        htmlProduction::getInstance()->destroy();
    }

    // Creates the holder's view with the page and runs until the page has loaded (or failed).
    bool loadPage(BasehtmlHelper& holder, const std::string& url)
    {
        return holder.create(url) && game->runUntil([&] { return holder.isLoadFinish(); }, 10.0);
    }

    void TearDown() override
    {
        scenetest::SceneTest::TearDown();
        InterstitialDispatcher::getInstance()->SetInterface(nullptr);
        BannerAdDispatcher::getInstance()->SetInterface(nullptr);
        MovieRewardDispatcher::getInstance()->SetInterface(nullptr);
        GDPRDispatcher::getInstance()->SetInterface(nullptr);
        ShareDispatcher::getInstance()->SetInterface(nullptr);
        CommonDispatcher::getInstance()->SetInterface(nullptr);
        (void)zen::setDeviceLanguage("");
    }

    // A new title brought in through a 0.5 s fade, as every screen brings it; the title layer
    // once it has been created (the transition is then running).
    TitleScene* arrive()
    {
        zen::Stage::instance().replaceScene(zen::FadeTransition::create(0.5, TitleScene::scene()));
        game->runFrames(1);
        return titleOf(zen::Stage::instance().getRunningScene());
    }

    // Runs a new title until it waits for the player.
    TitleScene* settle()
    {
        TitleScene* title = arrive();
        EXPECT_NE(title, nullptr);
        if (title != nullptr) {
            EXPECT_TRUE(game->runUntil([&] { return title->getStep() == TitleScene::STEP_IDLE; }, 2.0));
        }
        return title;
    }

    // The title in a scene, or in the incoming scene of a transition.
    static TitleScene* titleOf(zen::Scene* scene)
    {
        if (auto* transition = dynamic_cast<zen::TransitionScene*>(scene)) {
            scene = transition->getIncomingScene();
        }
        return scene == nullptr ? nullptr : scene->getChildByTag<TitleScene>(TitleScene::kSceneTag);
    }

    void tapTag(const zen::Node* parent, int tag)
    {
        zen::Node* node = parent->getChildByTag(tag);
        ASSERT_NE(node, nullptr) << "tag " << tag;
        game->tapNode(node);
    }

    HostCalls host;
};

} // namespace titletest
