// Pausing, the end-of-game overlays, retry, the way back to the title and the back key.
#include "PlayFixture.h"

#include "app/CommonGlobal.h"
#include "play/GameoverLayer.h"
#include "play/ResultLayer.h"
#include "play/TimeoverLayer.h"
#include "platform/ExitAdDispatcher.h"
#include "scenes/TitleScene.h"
#include "scenes/htmlIcon.h"
#include "server/RankingServer.h"

#include "engine/Sprite.h"

#include <string>

namespace {

// Counts the recorded plays of one effect file. The count includes plays from earlier steps, so
// the tests below either expect the full number or compare with a count taken just before the
// action.
int effectPlays(const std::string& path)
{
    int n = 0;
    for (const auto& call : PlayFixture::audio().calls()) {
        n += call.op == "playEffect" && call.path == path;
    }
    return n;
}

// Helpers for the overlays and the pause panel. Buttons are looked up at the moment of use and not
// kept, since a sliding overlay moves them and a retry replaces the layers that own them.
class PlayFlow : public PlayFixture {
protected:
    // Needs a game that is already in play. The miss turns into the game-over state after a short
    // wait, which is given up to 2 seconds here.
    void missAndWaitForOverlay()
    {
        shootWrong();
        ASSERT_TRUE(harness->runUntil([] { return play()->getState() == PlayLayer::STATE_GAMEOVER; }, 2.0));
    }
    // The overlay's button as it stands now.
    [[nodiscard]] static zen::Node* overlayButton(int overlayTag, int buttonTag)
    {
        // Gives null when the overlay is not there, so a test that taps the result must first have
        // seen the overlay appear.
        zen::Node* overlay = play()->getChildByTag(overlayTag);
        return overlay ? overlay->getChildByTag(buttonTag) : nullptr;
    }
    [[nodiscard]] static zen::Node* pauseButton(int tag) { return play()->getPauseLayer()->getChildByTag(tag); }
    void tapPauseButton() { tapNode(play()->getChildByTag(PlayLayer::TAG_PAUSE_BUTTON)); }
};

// Pauses in the last count, while the countdown's scale and the lowest target's fade are both
// under way. Paused time must change neither, and resuming has to continue the step with what was
// left of it, not start it again.
TEST_F(PlayFlow, PausingTheCountdownFreezesItAndTheFadeInUntilResumed)
{
    startGame();
    ASSERT_TRUE(harness->runUntil([] { return play()->getState() == PlayLayer::STATE_COUNT_1_WAIT; }, 5.0));
    // 0.2 s into the step the fade lies between its ends. With an opacity of 0 or 255 a frozen
    // fade could not be told from one that has not begun or is over.
    harness->runSeconds(0.2);
    zen::Node* countdown = play()->getChildByTag(PlayLayer::TAG_COUNTDOWN);
    zen::Node* lowest = play()->getChildByTag(PlayLayer::TAG_TARGET_FIRST);
    tapPauseButton();
    ASSERT_TRUE(play()->IsPauseGame());
    const float scale = countdown->getScale();
    const uint8_t opacity = lowest->getOpacity();
    EXPECT_GT(opacity, 0);
    EXPECT_LT(opacity, 255);

    harness->runSeconds(3.0);
    // Compared exactly, because a frozen node should get no update that could move its values even
    // slightly.
    EXPECT_EQ(countdown->getScale(), scale);
    EXPECT_EQ(lowest->getOpacity(), opacity);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_PAUSED);

    play()->ResumeGame(false);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_COUNT_1_WAIT);
    // About half a second of the step was left when it stopped.
    harness->runSeconds(0.45);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_COUNT_1_WAIT);
    // After 0.45 s the step was still running and after 0.55 s in total it must be over, so the
    // rest lay between the two. A step begun again would need its full length, about 0.2 s and 0.5
    // s together, and would still be running.
    harness->runSeconds(0.1);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_PLAY);
    harness->runSeconds(0.5);
    EXPECT_EQ(lowest->getOpacity(), 255);
}

// A miss is followed by a timed wait before the overlay appears. A pause within that wait has to
// stop it without losing it.
TEST_F(PlayFlow, PausingJustAfterAMissStillEndsInTheGameOverLayer)
{
    startGame();
    runToPlay();
    shootWrong();
    ASSERT_EQ(play()->getState(), PlayLayer::STATE_MISS_WAIT);
    harness->runSeconds(0.3);
    tapPauseButton();
    ASSERT_TRUE(play()->IsPauseGame());
    harness->runSeconds(1.0);
    // 0.3 s before the pause and 0.5 s after it are enough for the overlay, 0.8 s together. If the
    // wait ran on while paused, 1.3 s would have passed by now and the overlay would be here.
    EXPECT_EQ(play()->getChildByTag(PlayLayer::TAG_GAMEOVER), nullptr);
    play()->ResumeGame(false);
    harness->runSeconds(0.5);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_GAMEOVER);
    EXPECT_NE(play()->getChildByTag<GameoverLayer>(PlayLayer::TAG_GAMEOVER), nullptr);
}

TEST_F(PlayFlow, ThePausePanelIsWholeAtTheFirstPauseAndContinueKeepsIt)
{
    startGame();
    // Pausing in the game's first frame: the panel is built in that frame, and takes touches
    // from its second one.
    tapPauseButton();
    ASSERT_TRUE(play()->IsPauseGame());
    PauseLayer* pause = play()->getPauseLayer();
    EXPECT_TRUE(pause->isVisible());
    for (int tag : {PauseLayer::TAG_DIM, PauseLayer::TAG_PANEL, PauseLayer::TAG_CONTINUE, PauseLayer::TAG_RETRY,
                    PauseLayer::TAG_TITLE, PauseLayer::TAG_HOUSEAD_FRAME}) {
        EXPECT_NE(pause->getChildByTag(tag), nullptr) << tag;
    }
    EXPECT_EQ(pause->getPhase(), PauseLayer::PHASE_BUILT);
    // tapNode sends the touch and runs one frame. The panel is still in its built phase when the
    // touch arrives, so the touch is dropped and the game stays paused.
    tapNode(pauseButton(PauseLayer::TAG_CONTINUE));
    EXPECT_TRUE(play()->IsPauseGame()) << "a touch before the panel's second frame does nothing";

    // The ignored tap has run one more frame, which made the panel ready, so the same tap now
    // counts.
    tapNode(pauseButton(PauseLayer::TAG_CONTINUE));
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_DELAY_BEGIN) << "on from where it stopped";
    EXPECT_FALSE(pause->isVisible());
    EXPECT_EQ(pause->getPhase(), PauseLayer::PHASE_READY);

    runToPlay();
    tapPauseButton();
    // Compares with the pointer taken at the first pause: Continue hides the panel but does not
    // destroy it. A retry, in contrast, brings a new one.
    EXPECT_EQ(play()->getPauseLayer(), pause) << "the same panel serves every pause of a game";
    harness->runFrames(1);
    tapNode(pauseButton(PauseLayer::TAG_CONTINUE));
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_PLAY);
}

// Retry keeps the music that was playing; it rebuilds the field in the same layer and scene.
TEST_F(PlayFlow, RetryFromThePauseRebuildsTheGameAndKeepsTheMusic)
{
    startGame();
    runToPlay();
    shootRight();
    GameScene* scene = GameScene::m_g_GameSceneInstance;
    PlayLayer* layer = play();
    // The reference keeps the old panel alive after the rebuild has removed it, so its phase and
    // missing parent can still be read. It also keeps its address in use, so that the new panel
    // cannot get the same one and make the comparison below fail.
    const zen::Ptr<PauseLayer> pause(play()->getPauseLayer());
    tapPauseButton();
    harness->runFrames(1);
    // The frame of the tap rebuilds the game.
    tapNode(pauseButton(PauseLayer::TAG_RETRY));
    EXPECT_EQ(pause->getPhase(), PauseLayer::PHASE_LEAVING);
    EXPECT_EQ(pause->getParent(), nullptr);
    // This is a total that includes plays from before the retry, not a difference as in the tests
    // further down.
    EXPECT_EQ(effectPlays("Sound/hit.wav"), 2);
    EXPECT_EQ(GameScene::m_g_GameSceneInstance, scene);
    EXPECT_EQ(play(), layer);
    EXPECT_EQ(play()->getHitCount(), 0);
    EXPECT_NE(play()->getPauseLayer(), pause);
    EXPECT_FALSE(play()->isPaused());
    EXPECT_TRUE(audio().isMusicPlaying());
    EXPECT_FALSE(audio().musicPaused());
    runToPlay();
    EXPECT_EQ(audio().count("playMusic"), 1) << "the tune goes on, not from the start";
    // The node 99 tags after the first target must be back too and hang on the same layer, so the
    // field was rebuilt beyond its first target.
    EXPECT_EQ(play()->getChildByTag(PlayLayer::TAG_TARGET_FIRST + 99)->getParent(), play());
}

// Both end-of-game overlays: dead while they slide in, then retry or title.
TEST_F(PlayFlow, EndOverlaysIgnoreTouchesWhileSlidingInThenRetryRestartsTheMusic)
{
    // The two overlays share their buttons' tags through GameEndLayer, so one body can test both;
    // they differ in how the game is brought to its end.
    struct Case {
        const char* what;
        int overlayTag;
    } cases[] = {{"game over", PlayLayer::TAG_GAMEOVER}, {"time over", PlayLayer::TAG_TIMEOVER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startGame();
        runToPlay();
        if (c.overlayTag == PlayLayer::TAG_GAMEOVER) {
            shootWrong();
            ASSERT_TRUE(harness->runUntil([] { return play()->getChildByTag(PlayLayer::TAG_GAMEOVER) != nullptr; }, 2.0));
        } else {
            // Adding 99.99 to the time ends the game in the next frame, without playing that long.
            play()->addTime(99.99f);
            harness->runFrames(1);
        }
        const int endState = c.overlayTag == PlayLayer::TAG_GAMEOVER ? PlayLayer::STATE_GAMEOVER : PlayLayer::STATE_TIMEOVER;
        ASSERT_EQ(play()->getState(), endState);
        EXPECT_FALSE(audio().isMusicPlaying());

        // Mid-slide, on the button where it stands at that moment.
        harness->runSeconds(0.05);
        // The tap goes to where the moving button is right now, so it cannot simply miss. If the
        // state does not change, the overlay itself has refused the touch.
        tapNode(overlayButton(c.overlayTag, GameEndLayer::TAG_RETRY));
        EXPECT_EQ(play()->getState(), endState);
        harness->runSeconds(0.15);

        // Taken after the end has stopped the music, so the retry has to add exactly one start to
        // it.
        const int plays = audio().count("playMusic");
        tapNode(overlayButton(c.overlayTag, GameEndLayer::TAG_RETRY));
        EXPECT_EQ(play()->getChildByTag(c.overlayTag), nullptr) << "rebuilt in the frame of the tap";
        EXPECT_EQ(play()->getHitCount(), 0);
        runToPlay();
        EXPECT_EQ(audio().count("playMusic"), plays + 1) << "stopped at the end, so started again";
        // The next case needs a fresh game. The old harness is destroyed first, because the
        // assignment in SetUp would otherwise build the new one while the old one is still alive.
        harness.reset();
        SetUp();
    }
}

// An end overlay takes one choice: two fingers on its two buttons in one event, or two taps in
// one frame, choose once, the first touch deciding.
TEST_F(PlayFlow, AnEndOverlayTakesOneChoiceHoweverTheTouchesArrive)
{
    // Returns positions for touches sent straight to the platform. tapNode would run a frame after
    // each tap and so could not put two touches into one.
    auto centre = [](const zen::Node* node) {
        const zen::Rect box = node->getWorldBoundingBox();
        return zen::Vec2{box.getMidX(), box.getMidY()};
    };
    auto toGameOver = [this] {
        startGame();
        runToPlay();
        shootWrong();
        ASSERT_TRUE(harness->runUntil([] { return play()->getState() == PlayLayer::STATE_GAMEOVER; }, 2.0));
        harness->runSeconds(0.3); // slid in and ready
    };

    // One event, two touches: title first, then retry.
    toGameOver();
    // Both centres are used again in the second part, after the harness has been replaced: the new
    // overlay is expected to come to rest in the same place.
    const zen::Vec2 title = centre(overlayButton(PlayLayer::TAG_GAMEOVER, GameEndLayer::TAG_TITLE));
    const zen::Vec2 retry = centre(overlayButton(PlayLayer::TAG_GAMEOVER, GameEndLayer::TAG_RETRY));
    int hits = effectPlays("Sound/hit.wav");
    // Both touches begin before either ends and no frame runs in between. The ids 71 and 72 make
    // them two fingers, and the title, touched first, has to win.
    harness->platform().touch(zen::TouchPhase::Began, 71, title);
    harness->platform().touch(zen::TouchPhase::Began, 72, retry);
    harness->platform().touch(zen::TouchPhase::Ended, 71, title);
    harness->platform().touch(zen::TouchPhase::Ended, 72, retry);
    harness->runFrames(1);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_FINISHED);
    // A choice that is taken plays the hit sound once, so a second one getting through would make
    // this hits + 2.
    EXPECT_EQ(effectPlays("Sound/hit.wav"), hits + 1);
    harness.reset();
    SetUp();

    // Two events in one frame: retry, then title.
    toGameOver();
    hits = effectPlays("Sound/hit.wav");
    // Sent to the platform directly because the fixture's tap() runs a frame after each tap, which
    // would separate the two.
    harness->platform().tap(retry, zen::HeadlessPlatform::Units::Design, 73);
    harness->platform().tap(title, zen::HeadlessPlatform::Units::Design, 74);
    harness->runFrames(1);
    EXPECT_EQ(play()->getChildByTag(PlayLayer::TAG_GAMEOVER), nullptr) << "the retry rebuilt the game";
    // Two more frames would bring out a title choice that had merely been delayed.
    harness->runFrames(2);
    EXPECT_FALSE(play()->IsFinishGame());
    EXPECT_EQ(effectPlays("Sound/hit.wav"), hits + 1);
}

// Leaves for the title from the pause panel and from the game-over layer. IsFinishGame() has to
// stay false through the pause or the miss and turn true with the tap on the title button.
TEST_F(PlayFlow, TitleStopsAllSoundAndTheGameIsFinishedOnlyThen)
{
    struct Case {
        const char* what;
        bool fromPause;
    } cases[] = {{"from the pause panel", true}, {"from the game-over layer", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startGame();
        runToPlay();
        EXPECT_FALSE(play()->IsFinishGame());
        if (c.fromPause) {
            tapPauseButton();
            harness->runFrames(1);
            EXPECT_FALSE(play()->IsFinishGame());
            tapNode(pauseButton(PauseLayer::TAG_TITLE));
            // The panel can still be asked for its phase here because the way to the title does
            // not rebuild the layer, unlike a retry.
            EXPECT_EQ(play()->getPauseLayer()->getPhase(), PauseLayer::PHASE_LEAVING);
        } else {
            missAndWaitForOverlay();
            harness->runSeconds(0.2);
            EXPECT_FALSE(play()->IsFinishGame());
            tapNode(overlayButton(PlayLayer::TAG_GAMEOVER, GameEndLayer::TAG_TITLE));
        }
        EXPECT_TRUE(play()->IsFinishGame());
        EXPECT_FALSE(audio().isMusicPlaying());
        // The hit sound comes after everything was stopped, so it is heard.
        ASSERT_FALSE(audio().calls().empty());
        EXPECT_EQ(audio().calls().back().path, "Sound/hit.wav");

        // The game scene leaves once, through black, for the title.
        GameScene* game = GameScene::m_g_GameSceneInstance;
        EXPECT_TRUE(game->isLeaving());
        // The change of scene asked for by the tap is carried out at the next frame, so the fade
        // is the running scene only after this one.
        harness->runFrames(1);
        auto* fade = dynamic_cast<zen::FadeTransition*>(harness->runningScene());
        ASSERT_NE(fade, nullptr);
        EXPECT_DOUBLE_EQ(fade->getDuration(), 0.6);
        EXPECT_EQ(fade->getColor(), zen::Color3B::BLACK);
        // 0.5 s of the 0.6 s fade pass here, so the same transition must still be running. The
        // 0.15 s that follow take it past its end, and the title has replaced it.
        harness->runSeconds(0.5);
        EXPECT_EQ(harness->runningScene(), fade) << "no second change on the way out";
        harness->runSeconds(0.15);
        EXPECT_NE(harness->runningLayer<TitleScene>(), nullptr);
        // The pointer has to be cleared on the way out, or the next game scene would count as a
        // second one and stay empty.
        EXPECT_EQ(GameScene::m_g_GameSceneInstance, nullptr);
        harness.reset();
        SetUp();
    }
}

// With one game scene current, a further one is made without a play layer, and the function meant
// to build that layer is not called at all.
TEST_F(PlayFlow, ASecondGameSceneWhileOneIsCurrentIsEmpty)
{
    startGame();
    GameScene* current = GameScene::m_g_GameSceneInstance;
    int built = 0;
    zen::Ptr<zen::Scene> second = GameScene::scene([&built] {
        ++built;
        return PlayLayer::create();
    });
    // The scene itself is still returned and holds one GameScene, so a caller must look at
    // getPlayLayer() to see that it is empty.
    ASSERT_EQ(second->childCount(), 1u);
    auto* empty = dynamic_cast<GameScene*>(second->getChildren()[0].get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getPlayLayer(), nullptr);
    EXPECT_EQ(built, 0);
    // Drops the test's reference, so that the empty scene's cleanup runs before the pointer to the
    // current one is checked.
    second = nullptr;
    EXPECT_EQ(GameScene::m_g_GameSceneInstance, current) << "the empty one going away leaves the current one";
}

// Counts how often the exit ad is asked for. The counter belongs to the test and is held by
// reference, so the dispatcher has to let go of this object before that variable goes out of
// scope.
class RecordingExitAd : public ExitAdInterface {
public:
    explicit RecordingExitAd(int& shown) : m_shown(shown) {}
    void Display() override { ++m_shown; }

private:
    int& m_shown;
};

// The back key must reach the exit ad's dispatcher once and leave the game in its play state.
TEST_F(PlayFlow, TheBackKeyAsksForTheExitAdAndDoesNotPause)
{
    int shown = 0;
    ExitAdDispatcher::getInstance()->SetInterface(new RecordingExitAd(shown));
    startGame();
    runToPlay();
    harness->platform().pressKey(zen::KeyCode::Back);
    harness->runFrames(1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_PLAY);
    // The menu key is the counter-check: the count stays at 1, so the ad is tied to the back key
    // and not to any key press.
    harness->platform().pressKey(zen::KeyCode::Menu);
    harness->runFrames(1);
    EXPECT_EQ(shown, 1);
    // Removed while the counter is still alive, and so that later tests find the dispatcher empty.
    ExitAdDispatcher::getInstance()->SetInterface(nullptr);
}

// The icon strip over the pause panel, against the service's house-ad page.
class PauseIconStrip : public PlayFlow {
protected:
    // Loads a page from the harness's own server into the strip and waits up to 10 s for the load
    // to end. True says that it ended, not that it worked: a missing page ends too, and
    // isLoadSuccess() tells the two apart.
    bool loadStrip(const std::string& path)
    {
        // The address also goes into the shared settings, because the game loads the strip again
        // by itself when it starts.
        CommonGlobal::getInstance()->m_icon_url = harness->rankingServer()->baseUrl() + path;
        htmlIcon* icon = htmlIcon::getInstance();
        if (!icon->create(CommonGlobal::getInstance()->m_icon_url)) {
            return false;
        }
        return harness->runUntil([icon] { return icon->isLoadFinish(); }, 10.0);
    }
    void TearDown() override
    {
        // A newly made CommonGlobal holds the default address, which is copied back so that later
        // tests do not load from this test's server.
        CommonGlobal::getInstance()->m_icon_url = CommonGlobal().m_icon_url;
        PlayFlow::TearDown();
    }
};

TEST_F(PauseIconStrip, ShowsWithItsFrameOnlyOnceThePageHasLoaded)
{
    ASSERT_TRUE(loadStrip(zsrv::kHouseAdIconPath));
    startGame();
    htmlIcon* icon = htmlIcon::getInstance();
    // Starting the game begins a new load, so the earlier success says nothing yet and the wait
    // has to be repeated.
    ASSERT_TRUE(harness->runUntil([icon] { return icon->isLoadFinish(); }, 10.0)) << "reloaded by the game";
    ASSERT_TRUE(icon->isLoadSuccess());
    harness->runFrames(1); // the panel is built in the game's first frame
    zen::Node* frame = pauseButton(PauseLayer::TAG_HOUSEAD_FRAME);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(icon->isVisible()) << "not before the pause";
    EXPECT_FALSE(frame->isVisible());

    tapPauseButton();
    harness->runFrames(1);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_TRUE(frame->isVisible());

    // Continue hides the strip; the frame stays set and both show again at the next pause.
    tapNode(pauseButton(PauseLayer::TAG_CONTINUE));
    EXPECT_FALSE(icon->isVisible());
    EXPECT_TRUE(frame->isVisible());
    tapPauseButton();
    harness->runFrames(1);
    EXPECT_TRUE(icon->isVisible());
}

// A failed load also counts as finished, so the waits end normally. The pause that follows must
// show neither the strip nor its frame.
TEST_F(PauseIconStrip, StaysAwayWhenThePageFailed)
{
    ASSERT_TRUE(loadStrip("/no/such/page.php"));
    startGame();
    htmlIcon* icon = htmlIcon::getInstance();
    ASSERT_TRUE(harness->runUntil([icon] { return icon->isLoadFinish(); }, 10.0));
    tapPauseButton();
    // Two frames, one more than the strip needs to appear in the test above, so that one coming up
    // late would be noticed.
    harness->runFrames(2);
    EXPECT_FALSE(icon->isLoadSuccess());
    EXPECT_FALSE(icon->isVisible());
    EXPECT_FALSE(pauseButton(PauseLayer::TAG_HOUSEAD_FRAME)->isVisible());
}

} // namespace
