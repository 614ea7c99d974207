// The result overlay on the real play layer, against the reference service: a cleared game with a
// new record, retries that rebuild the game with the music going on (an interstitial on every
// second one), and the way back to the title through the game scene.
#include "PlayFixture.h"
#include "ResultFixture.h"

#include "scenes/TitleScene.h"

namespace {

class ResultOnPlayLayer : public PlayFixture {
protected:
    static constexpr const char* kUuid = "device-2468024";

    void SetUp() override
    {
        PlayFixture::SetUp();
        DataSystemManager::getInstance()->getData() = DataSystem();
        // Reviews asked for already: none holds back an interstitial here.
        DataSystemManager::getInstance()->getData().reviewCount = 2;
        *DB_Login::getInstance() = DB_Login();
        *DB_Player::getInstance() = DB_Player();
        *VeskoNetHelper::getInstance() = VeskoNetHelper();
        DB_Login::getInstance()->SetUUID(kUuid);
        auto password = harness->rankingServer()->store().registerPlayer(kUuid, "Ann");
        ASSERT_TRUE(password);
        DB_Login::getInstance()->SetPassword(*password);
        DB_Player::getInstance()->SetPlayerName("Ann");
        CommonGlobal::getInstance()->m_interstitial_count = 1;
        htmlIcon::getInstance()->destroy();
        InterstitialDispatcher::getInstance()->SetInterface(new RecordedInterstitial(ad));
        ad.loaded = true;
    }

    void TearDown() override
    {
        PlayFixture::TearDown();
        InterstitialDispatcher::getInstance()->SetInterface(nullptr);
    }

    [[nodiscard]] static ResultLayer* result()
    {
        return play() != nullptr ? play()->getChildByTag<ResultLayer>(PlayLayer::TAG_RESULT) : nullptr;
    }
    bool runToResultState(int state, double seconds = 30.0)
    {
        return harness->runUntil([state] { return result() != nullptr && result()->getState() == state; }, seconds);
    }
    // Shoots all 100 targets, one a frame, and waits for the result panel.
    void clearToPanel()
    {
        runToPlay();
        for (int i = 0; i < 100 && play()->getState() == PlayLayer::STATE_PLAY; ++i) {
            shootRight();
        }
        ASSERT_TRUE(harness->runUntil([] { return result() != nullptr; }, 2.0));
        if (result()->isNewRecord()) {
            ASSERT_TRUE(runToResultState(ResultLayer::STATE_CELEBRATION_WAIT));
            tapAt(160, 300); // skips the celebration
            ASSERT_TRUE(runToResultState(ResultLayer::STATE_RANKUP_NEXT_WAIT, 5.0));
            tapNode(result()->getChildByTag(ResultLayer::TAG_RANKUP_NEXT));
        }
        ASSERT_TRUE(runToResultState(ResultLayer::STATE_PANEL_WAIT, 5.0));
    }
    void tapPanel(int tag)
    {
        tapNode(result()->getChildByTag(ResultLayer::TAG_RESULT_PANEL)->getChildByTag(tag));
    }
    // Retry, through the interstitial when one shows; true when one did.
    bool retry()
    {
        const int displays = ad.displays;
        tapPanel(ResultLayer::TAG_RETRY);
        harness->runFrames(2);
        const bool shown = ad.displays > displays;
        if (shown) {
            EXPECT_EQ(result()->getState(), ResultLayer::STATE_INTERSTITIAL_WAIT);
            EXPECT_TRUE(audio().musicPaused()) << "the music waits for the ad";
            ad.closed = true;
            harness->runFrames(2);
        }
        EXPECT_EQ(result(), nullptr) << "the retry rebuilt the field";
        EXPECT_EQ(play()->getHitCount(), 0);
        return shown;
    }

    RecordedInterstitial::State ad;
};

TEST_F(ResultOnPlayLayer, ClearRecordRetriesAndTitleGoThroughTheRealPlayLayer)
{
    startGame();
    clearToPanel();
    const int best = play()->getScore();
    EXPECT_EQ(DataPlayerManager::getInstance()->getData(DataPlayer::DATA_KIND_MAIN).bestTime, best);
    auto top = harness->rankingServer()->store().top(zsrv::gameBoards().front(), kUuid, 100);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].score, best);
    EXPECT_EQ(DataRankingManager::getInstance()->getData(DataRankingManager::RANKING_KIND_MAIN).needSubmit, 0);

    // The music started for the first game goes on through every retry: never started again.
    ASSERT_TRUE(audio().isMusicPlaying());
    const int musicStarts = audio().count("playMusic");
    // From a counter of 1: the first retry shows an ad, the second does not, the third does.
    EXPECT_TRUE(retry());
    EXPECT_FALSE(audio().musicPaused());
    for (bool adExpected : {false, true}) {
        SCOPED_TRACE(adExpected ? "third retry" : "second retry");
        clearToPanel();
        EXPECT_FALSE(result()->isNewRecord()) << "the same time again is no new record";
        EXPECT_EQ(retry(), adExpected);
    }
    EXPECT_EQ(ad.displays, 2);
    EXPECT_EQ(audio().count("playMusic"), musicStarts);
    EXPECT_TRUE(audio().isMusicPlaying());

    // Title: the play layer reports itself finished and the game scene leaves for the title.
    clearToPanel();
    tapPanel(ResultLayer::TAG_TITLE);
    EXPECT_TRUE(play()->IsFinishGame());
    EXPECT_TRUE(harness->runUntil([this] { return harness->runningLayer<TitleScene>() != nullptr; }, 3.0));
    EXPECT_EQ(GameScene::m_g_GameSceneInstance, nullptr);
}

} // namespace
