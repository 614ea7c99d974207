#include "KeyboardPlay.h"

#include "game/play/PlayFixture.h"

namespace {

class KeyboardPlayTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        keyboard.install(harness->platform());
    }
    // Press and release in one frame, as a quick key tap.
    void press(zen::KeyCode key)
    {
        harness->platform().pressKey(key);
        harness->runFrames(1);
    }

    desktop::KeyboardPlay keyboard;
};

TEST_F(KeyboardPlayTest, ArrowsAndLettersShootTheSideOfTheirButton)
{
    startGame();
    runToPlay();
    const auto& targets = play()->getTargets();
    for (int i = 0; i < 8; ++i) {
        bool right = targets[static_cast<size_t>(i)] == PlayLayer::TARGET_RIGHT;
        // Both keys of a side, in turn.
        zen::KeyCode key = right ? (i % 2 ? zen::KeyCode::J : zen::KeyCode::Right)
                                 : (i % 2 ? zen::KeyCode::F : zen::KeyCode::Left);
        press(key);
        ASSERT_EQ(play()->getHitCount(), i + 1) << "shot " << i;
    }
    bool right = targets[8] == PlayLayer::TARGET_RIGHT;
    press(right ? zen::KeyCode::Left : zen::KeyCode::Right);
    EXPECT_GE(play()->getState(), PlayLayer::STATE_MISS) << "a key of the wrong side is a wrong shot";
    EXPECT_EQ(play()->getHitCount(), 8);
}

TEST_F(KeyboardPlayTest, AHeldKeyIsOneShotAndTheRepeatFilterStillHolds)
{
    startGame();
    runToPlay();
    const auto& targets = play()->getTargets();
    zen::KeyCode first = targets[0] == PlayLayer::TARGET_RIGHT ? zen::KeyCode::Right : zen::KeyCode::Left;
    harness->platform().key(first, true);
    harness->platform().key(first, true); // the desktop's auto-repeat would look like this
    harness->runFrames(1);
    EXPECT_EQ(play()->getHitCount(), 1);
    harness->platform().key(first, false);
    harness->runFrames(1);

    // The same key again at once: the same finger at the same place within 59 ms, dropped as a
    // repeat whichever side the next target is on, neither a hit nor a miss.
    press(first);
    EXPECT_EQ(play()->getHitCount(), 1);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_PLAY);
}

TEST_F(KeyboardPlayTest, SpacePausesAndOutsideAGameKeysPassOn)
{
    EXPECT_FALSE(keyboard.onKey(zen::KeyCode::Left, true)) << "no game: the key is the game's own";
    startGame();
    runToPlay();
    press(zen::KeyCode::Space);
    EXPECT_TRUE(play()->IsPauseGame());
    EXPECT_FALSE(keyboard.onKey(zen::KeyCode::Back, true)) << "back stays the back key";
}

// Each key is a finger of its own: two keys of one side pressed in turn, faster than the repeat
// filter's window, are two thumbs and never a repeat.
TEST_F(KeyboardPlayTest, TwoKeysOfASideInQuickTurnAreTwoFingers)
{
    startGame();
    runToPlay();
    const auto& targets = play()->getTargets();
    for (int i = 0; i < 20; ++i) {
        bool right = targets[static_cast<size_t>(i)] == PlayLayer::TARGET_RIGHT;
        zen::KeyCode key = right ? (i % 2 ? zen::KeyCode::J : zen::KeyCode::Right)
                                 : (i % 2 ? zen::KeyCode::F : zen::KeyCode::Left);
        harness->platform().key(key, true);
        harness->platform().key(key, false);
        harness->runFrames(1);
        ASSERT_EQ(play()->getHitCount(), i + 1) << "shot " << i;
    }
}

// Once the game has ended the shoot and pause keys are no longer the play field's buttons: on
// the result, what lies under a shoot button (send again, go on) is not pressed by them.
TEST_F(KeyboardPlayTest, OutsidePlayTheShootAndPauseKeysPressNothing)
{
    startGame();
    runToPlay();
    shootWrong();
    ASSERT_TRUE(harness->runUntil([] { return play()->getState() == PlayLayer::STATE_GAMEOVER; }, 5.0));
    for (zen::KeyCode key : {zen::KeyCode::Left, zen::KeyCode::Right, zen::KeyCode::F, zen::KeyCode::J,
                             zen::KeyCode::Space, zen::KeyCode::P}) {
        EXPECT_FALSE(desktop::KeyboardPlay::targetOf(key)) << static_cast<int>(key);
        EXPECT_FALSE(keyboard.onKey(key, true)) << static_cast<int>(key);
        (void)keyboard.onKey(key, false);
    }
}

} // namespace
