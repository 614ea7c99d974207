// One game through the play layer, driven frame by frame on the headless platform.
#include "PlayFixture.h"

#include "data/DB_Ranking.h"
#include "play/GameoverLayer.h"
#include "play/TimeoverLayer.h"
#include "platform/ExitAdDispatcher.h"

#include "engine/Label.h"
#include "engine/Sprite.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

namespace {

using Side = PlayLayer::PlayLayerTargetKind;

constexpr int kFramesPerStep = 42; // 0.7 s at 1/60 s

std::string labelText(int tag)
{
    auto* label = PlayFixture::play()->getChildByTag<zen::BitmapLabel>(tag);
    return label ? label->getString() : "<none>";
}

int effectPlays(const std::string& path)
{
    int n = 0;
    for (const auto& call : PlayFixture::audio().calls()) {
        n += call.op == "playEffect" && call.path == path;
    }
    return n;
}

class PlayLayerTest : public PlayFixture {
protected:
    // Steps one frame at a time until the state is reached; the frames it took.
    int framesUntilState(int state, int limit = 600)
    {
        for (int frames = 0; frames < limit; ++frames) {
            if (play()->getState() == state) {
                return frames;
            }
            harness->runFrames(1);
        }
        ADD_FAILURE() << "state " << state << " not reached; stuck at " << play()->getState();
        return -1;
    }

    // Shoots every target of the column right, one tap per frame.
    void clearGame()
    {
        while (play()->getHitCount() < play()->getTargetCount()) {
            shootRight();
        }
    }

    [[nodiscard]] zen::Node* target(int index) const { return play()->getChildByTag(PlayLayer::TAG_TARGET_FIRST + index); }
};

TEST_F(PlayLayerTest, WaitsForTheEnterTransitionThenCountsDownInThreeStepsOf07Seconds)
{
    startGame(0.5);
    // The fade in: nothing moves and no music.
    harness->runSeconds(0.45);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_WAIT_ENTER);
    EXPECT_FALSE(audio().isMusicPlaying());

    // Record the frame each state is first seen in.
    std::map<int, int> firstSeen;
    for (int frame = 0; frame < 400 && play()->getState() != PlayLayer::STATE_PLAY; ++frame) {
        harness->runFrames(1);
        firstSeen.emplace(play()->getState(), frame);
    }
    ASSERT_TRUE(firstSeen.count(PlayLayer::STATE_PLAY));
    EXPECT_EQ(audio().count("playMusic"), 1);
    EXPECT_EQ(audio().musicPath(), "Sound/bgm.wav");
    EXPECT_TRUE(audio().musicLoops());

    const int count3 = firstSeen.at(PlayLayer::STATE_COUNT_3_WAIT);
    EXPECT_EQ(firstSeen.at(PlayLayer::STATE_COUNT_2_WAIT) - count3, kFramesPerStep);
    EXPECT_EQ(firstSeen.at(PlayLayer::STATE_COUNT_1_WAIT) - count3, 2 * kFramesPerStep);
    EXPECT_EQ(firstSeen.at(PlayLayer::STATE_PLAY) - count3, 3 * kFramesPerStep) << "play 2.1 s after the countdown";
    EXPECT_EQ(effectPlays("Sound/go.mp3"), 1);
    // The clock starts with play, not before.
    EXPECT_FLOAT_EQ(play()->getElapsed(), static_cast<float>(harness->platform().getDt()));
}

TEST_F(PlayLayerTest, ARightShotRemovesTheTargetAndMovesTheNextEightDownOneSlot)
{
    startGame();
    runToPlay();
    harness->runSeconds(1.0); // the fade-in is over
    const auto& sides = play()->getTargets();
    const zen::Vec2 waiting = target(9)->getPosition();

    shootRight();
    EXPECT_EQ(target(0), nullptr);
    EXPECT_EQ(play()->getHitCount(), 1);
    EXPECT_EQ(labelText(PlayLayer::TAG_REMAIN_LABEL), "99");
    EXPECT_EQ(effectPlays("Sound/hit.wav"), 1);

    harness->runSeconds(0.06);
    for (int k = 0; k < PlayLayer::kSlotCount; ++k) {
        SCOPED_TRACE(k);
        zen::Node* t = target(1 + k);
        EXPECT_TRUE(t->isVisible());
        EXPECT_EQ(t->getPosition(), PlayLayer::SlotPosition(sides[1 + k], k));
    }
    // The ninth waits above the field, hidden.
    EXPECT_FALSE(target(9)->isVisible());
    EXPECT_EQ(target(9)->getPosition(), waiting);
}

TEST_F(PlayLayerTest, TheLastTargetsMoveAloneAndTheHundredthHitClearsTheGame)
{
    startGame();
    runToPlay();
    while (play()->getHitCount() < 95) {
        shootRight();
    }
    harness->runSeconds(0.1);
    for (int i = 95; i < 100; ++i) {
        EXPECT_EQ(target(i)->getPosition(), PlayLayer::SlotPosition(play()->getTargets()[i], i - 95));
    }
    while (play()->getHitCount() < 99) {
        shootRight();
    }
    play()->pushAttack(play()->getTargets()[99]);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_CLEARED);
    EXPECT_EQ(labelText(PlayLayer::TAG_REMAIN_LABEL), "0");

    harness->runFrames(1);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_RESULT);
    harness->runSeconds(0.3); // the buttons' own animations are over
    // After the last target a shot only works the button: either side, no miss, no count.
    auto* right = play()->getChildByTag<zen::Sprite>(PlayLayer::TAG_SHOT_RIGHT);
    for (Side side : {PlayLayer::TARGET_LEFT, PlayLayer::TARGET_RIGHT}) {
        play()->pushAttack(side);
        EXPECT_EQ(play()->getHitCount(), 100);
        EXPECT_EQ(play()->getState(), PlayLayer::STATE_RESULT);
    }
    harness->runFrames(3);
    EXPECT_EQ(right->getFrame(), zen::SpriteFrameCache::instance().frame("shot_right0.png"));
    harness->runSeconds(0.2);
    EXPECT_EQ(right->getFrame(), zen::SpriteFrameCache::instance().frame("shotbtn_right.png"));
}

TEST_F(PlayLayerTest, AWrongShotStopsTheMusicAndBringsTheGameOverLayer07SecondsLater)
{
    startGame();
    runToPlay();
    shootRight();
    shootWrong();
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_MISS_WAIT);
    EXPECT_EQ(play()->getHitCount(), 1);
    EXPECT_EQ(harness->platform().getVibrations(), std::vector<float>{0.1f});
    EXPECT_FALSE(audio().isMusicPlaying());
    EXPECT_EQ(effectPlays("Sound/miss.wav"), 1);
    EXPECT_NE(play()->getChildByTag(PlayLayer::TAG_GAMEOVER_BG_0), nullptr);
    EXPECT_NE(play()->getChildByTag(PlayLayer::TAG_GAMEOVER_BG_1), nullptr);

    harness->runSeconds(0.65);
    EXPECT_EQ(play()->getChildByTag(PlayLayer::TAG_GAMEOVER), nullptr);
    harness->runSeconds(0.07);
    auto* overlay = play()->getChildByTag<GameoverLayer>(PlayLayer::TAG_GAMEOVER);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_GAMEOVER);
    EXPECT_TRUE(play()->isPaused()) << "the field stops under the overlay";
}

// Touches as the player's thumbs make them, against the left button's box; the next target is on
// the left, so a shot that fires scores.
TEST_F(PlayLayerTest, TouchRules)
{
    startGame();
    runToPlay();
    while (play()->getTargets()[play()->getHitCount()] != PlayLayer::TARGET_LEFT) {
        shootRight();
    }
    const zen::Rect left = play()->getChildByTag(PlayLayer::TAG_SHOT_LEFT)->getWorldBoundingBox();
    const zen::Rect right = play()->getChildByTag(PlayLayer::TAG_SHOT_RIGHT)->getWorldBoundingBox();
    const float x = left.getMidX();
    const float y0 = left.getMinY();
    const float h = left.size.height;
    struct Case {
        const char* what;
        std::vector<zen::Vec2> points;
        int hits; // targets scored
        bool miss;
    } cases[] = {
        {"20 units below the button fires", {{x, y0 - 20.0f}}, 1, false},
        {"21 units below does not", {{x, y0 - 21.0f}}, 0, false},
        {"above the button by its height less 20 fires", {{x, y0 - 20.0f + 2.0f * h}}, 1, false},
        {"a unit beyond that does not", {{x, y0 - 19.0f + 2.0f * h}}, 0, false},
        {"both buttons in one event: the first touch alone fires", {{x, left.getMidY()}, {right.getMidX(), right.getMidY()}}, 1, false},
        {"both buttons in one event, the wrong one first: a miss and nothing more", {{right.getMidX(), right.getMidY()}, {x, left.getMidY()}}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (play()->getTargets()[play()->getHitCount()] != PlayLayer::TARGET_LEFT) {
            shootRight();
        }
        const int before = play()->getHitCount();
        for (const zen::Vec2& p : c.points) {
            harness->platform().touch(zen::TouchPhase::Began, m_nextId++, p);
        }
        harness->runFrames(1);
        EXPECT_EQ(play()->getHitCount() - before, c.hits);
        EXPECT_EQ(play()->getState(), c.miss ? PlayLayer::STATE_MISS_WAIT : PlayLayer::STATE_PLAY);
    }
}

TEST_F(PlayLayerTest, ARepeatOfTheSameTouchIsDroppedWithoutScoringOrMissing)
{
    startGame();
    runToPlay();
    // Find a pair whose second target is on the other side, so that a repeat taken as a shot
    // would miss.
    const auto& sides = play()->getTargets();
    while (sides[play()->getHitCount()] == sides[play()->getHitCount() + 1]) {
        shootRight();
    }
    const Side side = sides[play()->getHitCount()];
    const zen::Vec2 p{side == PlayLayer::TARGET_LEFT ? 86.0f : 234.0f, layoutY(539.0f)};
    const int before = play()->getHitCount();

    // The filter reads a clock of the test's own, so a busy machine cannot stretch the taps apart.
    int64_t now = 5000;
    play()->getTouchUtil().SetClock([&now] { return now; });
    harness->platform().tap(p, zen::HeadlessPlatform::Units::Design, 42);
    harness->runFrames(1);
    now += 59;
    harness->platform().tap(p + zen::Vec2{9.0f, 0.0f}, zen::HeadlessPlatform::Units::Design, 42);
    harness->runFrames(1);
    EXPECT_EQ(play()->getHitCount(), before + 1);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_PLAY);
    EXPECT_TRUE(harness->log().contains("miss tap!!!!!!!!!!!!!!"));

    // The same finger 10 units away (from the repeat, now the reference), at once, is a new tap:
    // it shoots (and here misses).
    harness->platform().tap(p + zen::Vec2{19.0f, 0.0f}, zen::HeadlessPlatform::Units::Design, 42);
    harness->runFrames(1);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_MISS_WAIT);
}

TEST_F(PlayLayerTest, NoShotOutsideThePlayStateAndTwoTouchesOnPausePauseOnce)
{
    startGame();
    harness->runFrames(10); // counting down
    ASSERT_EQ(play()->getState(), PlayLayer::STATE_COUNT_3_WAIT);
    shoot(PlayLayer::TARGET_LEFT);
    shoot(PlayLayer::TARGET_RIGHT);
    EXPECT_EQ(play()->getHitCount(), 0);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_COUNT_3_WAIT);

    runToPlay();
    const zen::Rect pause = play()->getChildByTag(PlayLayer::TAG_PAUSE_BUTTON)->getWorldBoundingBox();
    harness->platform().touch(zen::TouchPhase::Began, m_nextId++, {pause.getMidX(), pause.getMidY()});
    harness->platform().touch(zen::TouchPhase::Began, m_nextId++, {pause.getMidX() + 2, pause.getMidY()});
    harness->runFrames(1);
    EXPECT_TRUE(play()->IsPauseGame());
    EXPECT_EQ(effectPlays("Sound/kachi.mp3"), 1);
    play()->ResumeGame(false);
    EXPECT_EQ(play()->getState(), PlayLayer::STATE_PLAY) << "paused once: the state before the pause comes back";
}

TEST_F(PlayLayerTest, TheClockShowsThreeDecimalsBelow100SecondsAndEndsAsTimeOverAt100)
{
    startGame();
    runToPlay();
    play()->addTime(-play()->getElapsed()); // from zero: the first frame of play has counted
    struct Step {
        float add;
        const char* label;
    } steps[] = {
        // Cut, never rounded, to the millisecond.
        {0.0009f, "0.000"},
        {1.999f, "1.999"},
        {96.5f, "98.499"},
    };
    for (const Step& s : steps) {
        EXPECT_FALSE(play()->addTime(s.add));
        EXPECT_EQ(labelText(PlayLayer::TAG_TIME_LABEL), s.label);
    }

    // Frames of play take the clock past the limit (1.5 s on): that frame ends the game.
    const int frames = framesUntilState(PlayLayer::STATE_TIMEOVER, 200);
    EXPECT_NEAR(frames, 91, 1);
    EXPECT_FLOAT_EQ(play()->getElapsed(), 100.0f);
    EXPECT_EQ(labelText(PlayLayer::TAG_TIME_LABEL), "100.00");
    EXPECT_FALSE(audio().isMusicPlaying());
    harness->runSeconds(0.2);
    auto* overlay = play()->getChildByTag<TimeoverLayer>(PlayLayer::TAG_TIMEOVER);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isReady());
    EXPECT_EQ(overlay->getPosition(), zen::Vec2(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(play()->getElapsed(), 100.0f) << "the clock stops with the game";
}

TEST(PlayLayerTimeText, ReadsAsTheClockCutToTheMillisecond)
{
    struct Case {
        float elapsed;
        const char* text;
    } cases[] = {
        {0.0f, "0.000"},
        {0.5f, "0.500"},             // zeros after the point
        {3.0009765625f, "3.000"},    // just past a second: zeros before the digits
        {60.0625f, "60.062"},        // half a millisecond over: cut, not rounded
        {99.99951171875f, "99.999"}, // the last text below 100
        {100.0f, "100.00"},          // the limit: two decimals
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayLayer::TimeText(c.elapsed), c.text) << c.elapsed;
    }
    // Over the whole run of a game, the text the C library's "%.03f" gives for the same cut.
    for (float elapsed = 0.0f; elapsed < 100.0f; elapsed += 0.0371f) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.03f",
                      std::floor(static_cast<double>(elapsed) * 1000.0) / 1000.0);
        ASSERT_EQ(PlayLayer::TimeText(elapsed), expected) << elapsed;
    }
}

TEST_F(PlayLayerTest, TheClockRunsOnlyInPlay)
{
    startGame();
    harness->runSeconds(1.5);
    EXPECT_EQ(play()->getElapsed(), 0.0f) << "not during the countdown";
    runToPlay();
    harness->runSeconds(0.5);
    play()->pauseGame();
    const float paused = play()->getElapsed();
    harness->runSeconds(2.0);
    EXPECT_EQ(play()->getElapsed(), paused) << "not while paused";
    play()->ResumeGame(false);
    harness->runSeconds(0.5);
    EXPECT_NEAR(play()->getElapsed(), 1.0f, 0.05f);
}

} // namespace

namespace {

TEST_F(PlayLayerTest, ASeedGivesTheSameColumnOnEveryMachine)
{
    std::string column;
    for (int seed : {12345, 12345, 99}) {
        zen::reseedRandom(static_cast<uint32_t>(seed));
        startGame();
        std::string sides;
        int right = 0;
        for (Side s : play()->getTargets()) {
            sides += s == PlayLayer::TARGET_RIGHT ? 'R' : 'L';
            right += s == PlayLayer::TARGET_RIGHT;
        }
        // Both sides come up about equally often.
        EXPECT_GT(right, 30);
        EXPECT_LT(right, 70);
        if (seed == 12345) {
            // Fixed by the 32-bit Mersenne Twister and our own mapping of its draws to 0..100
            // (worked out apart from this code, in a few lines of another language).
            EXPECT_EQ(sides, "RRRLLRLLLLLLRLRLRLRLRLRRRRLLRLLRLRRLRLRRLLLRRLLRRLLLLRRRRLLRRLLRRRRLRRLRRLRRRLLLRRRLRRRRRLLLRLLRLRLL");
            column = sides;
        } else {
            EXPECT_NE(sides, column);
        }
        harness.reset();
        SetUp();
    }
}

} // namespace
