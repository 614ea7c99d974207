// A booted game whose game scene runs a small play layer that only hands a finished game to the
// result layer, as the real one does at the end of a game: it adds the layer above the field,
// slides it in and marks it ready. Retry takes every child away on the next frame. The ad and
// review services are recorded; the ranking service is the real one on the loopback.
#pragma once

#include "support/GameHarness.h"
#include "support/NetworkWait.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "data/DB_Login.h"
#include "data/DB_MyRanking.h"
#include "data/DB_Player.h"
#include "data/DB_Ranking.h"
#include "data/DataDravikManager.h"
#include "data/DataRankingManager.h"
#include "data/DataSystemManager.h"
#include "platform/CommonDispatcher.h"
#include "platform/InterstitialDispatcher.h"
#include "play/BasePlayLayer.h"
#include "play/GameScene.h"
#include "play/ResultLayer.h"
#include "ranking/BaseWebAPI.h"
#include "ranking/VeskoNetHelper.h"
#include "resources/AudioHelper.h"
#include "scenes/htmlIcon.h"
#include "server/RankingServer.h"

#include "engine/Action.h"
#include "engine/Stage.h"
#include "enginehost/headless/AudioRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Takes the place of the real play layer under GameScene. The result layer's calls back into the
// game end up in m_titles and m_retries, which the tests read instead of watching a game restart
// or end.
class ResultTestPlay : public BasePlayLayer {
public:
    static constexpr int kResultTag = 122;

    ResultTestPlay()
    {
        // RetryGame only raises a flag and the children go in this scheduled callback, because the
        // call comes from the result layer itself: removing it there would take it away while its
        // own code is still running.
        schedule(
            [this](float) {
                if (m_rebuild) {
                    m_rebuild = false;
                    removeAllChildren();
                }
            },
            "rebuild");
    }

    // Turns true with the first ReturnTitle and stays so, since m_titles is never lowered.
    bool IsFinishGame() override { return m_titles > 0; }
    void ResumeGame(bool) override {}
    bool IsPauseGame() override { return false; }
    void ReturnTitle() override { ++m_titles; }
    void RetryGame(float) override
    {
        ++m_retries;
        m_rebuild = true;
    }
    GameData::GAME_MODE GetMode() override { return 0; }
    DataRankingManager::Kind GetRankingKind() override { return DataRankingManager::RANKING_KIND_MAIN; }
    DataPlayer::DataKind GetDataKind() override { return DataPlayer::DATA_KIND_MAIN; }

    // The returned pointer does not own the layer, which lives as a child of this node. It goes
    // stale once a retry has emptied the field, so look the layer up again through result() after
    // that.
    ResultLayer* showResult(int score, int best, bool newRecord)
    {
        zen::Ptr<ResultLayer> result = ResultLayer::create();
        result->setPosition(0.0f, zen::Stage::instance().getDesignAreaSize().height);
        addChild(result, kResultTag, kResultTag);
        // Runs before a frame has passed, so a test can read the first state, such as
        // STATE_RESULT_BEGIN, as soon as showResult returns.
        result->SetResultInfo(score, best, newRecord, GetMode(), 0.0f);
        ResultLayer* layer = result.get();
        // The slide takes 0.15 s, about nine frames at 60 a second, and only its end calls
        // setReady. Tests use that gap to see what the layer does before it is ready.
        result->runAction(zen::Sequence::create({
            zen::MoveTo::create(0.15, {0.0f, 0.0f}),
            zen::Call::create([layer] { layer->setReady(true); }),
        }));
        return layer;
    }

    [[nodiscard]] ResultLayer* result() const { return getChildByTag<ResultLayer>(kResultTag); }

    int m_titles = 0;
    int m_retries = 0;

private:
    bool m_rebuild = false;
};

class RecordedInterstitial : public InterstitialInterface {
public:
    // Kept apart from the recorder so that a test can go on reading and changing it after the
    // recorder has been handed to the dispatcher. It has to outlive the recorder, which holds only
    // a reference.
    struct State {
        int loads = 0;
        int displays = 0;
        bool loaded = false;
        bool closed = true;
    };
    explicit RecordedInterstitial(State& state) : m_state(state) {}
    void Load() override { ++m_state.loads; }
    // With no load ever in progress, loaded alone decides whether an ad can be shown.
    bool IsLoading() override { return false; }
    bool IsLoaded() override { return m_state.loaded; }
    void Display() override
    {
        ++m_state.displays;
        // Stays false until the test sets closed to true, which is how a test plays the user
        // closing the ad.
        m_state.closed = false;
    }
    bool IsClose() override { return m_state.closed; }

private:
    State& m_state;
};

class RecordedReview : public CommonInterface {
public:
    explicit RecordedReview(int& reviews) : m_reviews(reviews) {}
    void UrlOpen(const char*) override {}
    void Review() override { ++m_reviews; }

private:
    int& m_reviews;
};

// Boots the game on ResultTestPlay with clean singletons and recorded services. A test usually
// calls signIn and storeBest when a score is to be sent, then showResult, and then steps frames
// with runToState and tapNode.
class ResultFixture : public ::testing::Test {
protected:
    static constexpr const char* kUuid = "device-1234567";
    static constexpr DataRankingManager::Kind kMain = DataRankingManager::RANKING_KIND_MAIN;

    void SetUp() override
    {
        harness = std::make_unique<testsupport::GameHarness>();
        // A fatal failure in SetUp makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(harness->launched());
        // Singletons outlive a test: back to a first start with this device's identifier.
        DataSystemManager::getInstance()->getData() = DataSystem();
        DataDravikManager::getInstance()->getData() = DataDravik();
        DataRankingManager::getInstance()->getData(kMain) = DataRanking();
        *DB_Login::getInstance() = DB_Login();
        *DB_Player::getInstance() = DB_Player();
        *DB_Ranking::getInstance() = DB_Ranking();
        *DB_MyRanking::getInstance() = DB_MyRanking();
        *VeskoNetHelper::getInstance() = VeskoNetHelper();
        // Has to follow the reset of DB_Login, which would otherwise wipe the identifier again.
        DB_Login::getInstance()->SetUUID(kUuid);
        // From 1, the next retry may show an interstitial. That takes the counter to 0, and the
        // retry after it only brings it back to 1.
        CommonGlobal::getInstance()->m_interstitial_count = 1;
        // No icon strip unless a test makes one.
        htmlIcon::getInstance()->destroy();
        // Both recorders refer to members of this fixture, so TearDown has to take them out of the
        // dispatchers, which outlive the test.
        InterstitialDispatcher::getInstance()->SetInterface(new RecordedInterstitial(ad));
        CommonDispatcher::getInstance()->SetInterface(new RecordedReview(reviews));
        harness->rankingServer()->setRequestObserver(
            [this](const std::string& path, const std::string& body) {
                std::lock_guard lock(m_seenMutex);
                if (path == zsrv::kScorePath) {
                    m_scoreBodies.push_back(body);
                } else if (path == zsrv::kHouseAdIconPath) {
                    ++m_iconPageLoads;
                }
            });

        // The new scene is in place only after a frame has run, so play() is checked after that.
        zen::Stage::instance().replaceScene(GameScene::scene([] { return zen::make<ResultTestPlay>(); }));
        harness->runFrames(1);
        ASSERT_NE(play(), nullptr);
        // Drops the calls made during the start, so that played() and count() begin at zero in
        // each test.
        recorder().clearCalls();
    }

    void TearDown() override
    {
        htmlIcon::getInstance()->destroy();
        // loadIconStrip points the address at this test's server; a freshly built CommonGlobal
        // supplies the default to put back.
        CommonGlobal::getInstance()->m_icon_url = CommonGlobal().m_icon_url;
        // The harness goes before the interfaces are cleared, so code that runs while the game
        // shuts down still finds the recorders.
        harness.reset();
        InterstitialDispatcher::getInstance()->SetInterface(nullptr);
        CommonDispatcher::getInstance()->SetInterface(nullptr);
    }

    // Null when no game scene is up or when its play layer is of another type.
    [[nodiscard]] static ResultTestPlay* play()
    {
        GameScene* scene = GameScene::m_g_GameSceneInstance;
        return scene ? dynamic_cast<ResultTestPlay*>(scene->getPlayLayer()) : nullptr;
    }
    [[nodiscard]] static ResultLayer* result() { return play() ? play()->result() : nullptr; }
    // Needs a result on the field: result() is not checked here, so call it after showResult and
    // before a retry has removed the layer.
    [[nodiscard]] static zen::Node* child(int tag) { return result()->getChildByTag(tag); }
    [[nodiscard]] static zen::Node* panelChild(int panelTag, int tag)
    {
        zen::Node* panel = child(panelTag);
        return panel ? panel->getChildByTag(tag) : nullptr;
    }

    // Registers the player at the service and gives the game the credentials.
    void signIn(const std::string& name = "Ann")
    {
        // Registers the same identifier that SetUp gave DB_Login, so that the game's requests
        // match this player.
        auto password = harness->rankingServer()->store().registerPlayer(kUuid, name);
        ASSERT_TRUE(password);
        DB_Login::getInstance()->SetPassword(*password);
        DB_Player::getInstance()->SetPlayerName(name);
    }

    // A new best score as the play layer stores it: waiting to be sent, with its key.
    void storeBest(int score)
    {
        DataRanking& record = DataRankingManager::getInstance()->getData(kMain);
        record.score = score;
        record.needSubmit = 1;
        // The key is made for this kind and score, so a test that changes the score afterwards
        // needs a new key.
        ASSERT_TRUE(DataRankingManager::CreateSubmitKey(kMain, score, record.submitKey));
    }

    // Looks once a frame and returns false when the time runs out. A missing layer counts as not
    // there yet, so it can be called before the result appears.
    bool runToState(int state, double maxSeconds = 30.0)
    {
        return harness->runUntil([state] { return result() != nullptr && result()->getState() == state; },
                                 maxSeconds);
    }

    void tapNode(const zen::Node* node)
    {
        ASSERT_NE(node, nullptr);
        zen::Rect box = node->getWorldBoundingBox();
        // Taps the middle of the node's box as it stands now, with a new touch id each time. The
        // frame that follows lets the game handle the touch before the test goes on.
        harness->platform().tap({box.getMidX(), box.getMidY()}, zen::HeadlessPlatform::Units::Design,
                                m_nextId++);
        harness->runFrames(1);
    }

    [[nodiscard]] static zen::AudioRecorder& recorder()
    {
        // A cast to a reference throws if the audio player is not the recorder, so a wrong set-up
        // cannot pass unnoticed.
        return dynamic_cast<zen::AudioRecorder&>(zen::audioPlayer());
    }
    [[nodiscard]] static int played(const std::string& path)
    {
        int n = 0;
        for (const auto& call : recorder().calls()) {
            // The comparison adds 1 or 0, which counts the plays of exactly this path since the
            // last clearCalls.
            n += call.op == "playEffect" && call.path == path;
        }
        return n;
    }

    [[nodiscard]] std::vector<std::string> scoreBodies()
    {
        // Copies the list under the lock, as the observer may add to it while the test looks at
        // the copy.
        std::lock_guard lock(m_seenMutex);
        return m_scoreBodies;
    }

    [[nodiscard]] int iconPageLoads()
    {
        std::lock_guard lock(m_seenMutex);
        return m_iconPageLoads;
    }

    // Makes the icon strip as the logo scene does, with its page from the service, and waits
    // for the page's load to end.
    bool loadIconStrip()
    {
        CommonGlobal::getInstance()->m_icon_url =
            harness->rankingServer()->baseUrl() + zsrv::kHouseAdIconPath;
        htmlIcon* icon = htmlIcon::getInstance();
        // True means only that the load has ended, not that it succeeded: a page answered with an
        // error also returns true here, and isLoadSuccess tells the two apart.
        return icon->create(CommonGlobal::getInstance()->m_icon_url) &&
               harness->runUntil([icon] { return icon->isLoadFinish(); }, 10.0);
    }

    // Expected heights go through the game's own layout conversion, so the tests can state them as
    // design values.
    [[nodiscard]] static float layoutY(float d) { return ApplicationConfig::getInstance()->LayoutY(d); }

    std::unique_ptr<testsupport::GameHarness> harness;
    RecordedInterstitial::State ad;
    int reviews = 0;

private:
    int m_nextId = 1;
    std::mutex m_seenMutex;
    std::vector<std::string> m_scoreBodies;
    int m_iconPageLoads = 0;
};
