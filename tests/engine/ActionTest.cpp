/*
 * Pins down, frame by frame, when actions start, advance and end on a stage stepped at 60 frames
 * per second. Each stage test runs actions on nodes, steps a counted number of frames and compares
 * position, opacity or call counts with the value worked out for that frame. Two rules run through
 * the tests: an action first advances in a frame after the one that started it, and time left over
 * when a step ends is passed on to the next step.
 */
#include "engine/Action.h"
#include "support/StageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace zen;

namespace {

class ActionTest : public testsupport::StageFixture {
protected:
    // The scene and the returned pointer both hold the node. Being in the running scene is what
    // lets its actions advance.
    Ptr<Node> addNode()
    {
        auto node = Node::create();
        m_scene->addChild(node);
        return node;
    }
    void SetUp() override
    {
        StageFixture::SetUp();
        m_scene = runScene();
    }
    Ptr<Scene> m_scene;
};

TEST_F(ActionTest, IntervalEndsOnTheFrameThatReachesItsDuration)
{
    // 0.4 s at 60 frames per second is 24 frames; the float sum of dt must not push it to 25.
    auto node = addNode();
    node->runAction(MoveTo::create(0.4, {240, 0}));
    // After 23 of 24 frames the move stands at 240 * 23 / 24 = 230 and is still counted as
    // running.
    step(23);
    EXPECT_EQ(node->countActions(), 1);
    EXPECT_NEAR(node->getPositionX(), 230.0f, 1e-3f);
    step();
    EXPECT_EQ(node->countActions(), 0);
    EXPECT_FLOAT_EQ(node->getPositionX(), 240.0f);
}

TEST_F(ActionTest, AnActionRunDuringAFrameFirstAdvancesInTheNextWhateverStartedIt)
{
    // Each case runs a 0.4 s move in frame N from one place of the frame; it must end in frame
    // N + 24, never a frame early.
    enum class From { TouchHandler, ReplyHandler, CallbackBeforeMover, CallbackAfterMover, Update };
    const std::pair<From, const char*> cases[] = {
        {From::TouchHandler, "touch handler"},
        {From::ReplyHandler, "reply handler"},
        {From::CallbackBeforeMover, "callback of a node whose actions advance before the mover's"},
        {From::CallbackAfterMover, "callback of a node whose actions advance after the mover's"},
        {From::Update, "update"},
    };
    for (const auto& [from, name] : cases) {
        // A new scene for each case keeps the last round's nodes, actions and listener out of this
        // one.
        m_scene = runScene();
        auto mover = Node::create();
        auto other = Node::create();
        m_scene->addChild(mover);
        m_scene->addChild(other);
        // Zero means the move was never started, which the assertion after the first step relies
        // on.
        uint64_t startFrame = 0;
        auto start = [&, mover = mover.get()] {
            startFrame = Stage::instance().getFrameCount();
            mover->runAction(MoveTo::create(0.4, {240, 0}));
        };
        // The mover already has an action running, so it has its place among the targets.
        if (from == From::CallbackAfterMover) {
            mover->runAction(Delay::create(10));
            other->runAction(Sequence::create({Delay::create(1.0 / 60), Call::create(start)}));
        } else if (from == From::CallbackBeforeMover) {
            // Targets advance in the order they got their first action, so giving other its delay
            // first puts it ahead of the mover. Ten seconds outlast the 25 frames of the case, so
            // both keep their places.
            other->runAction(Delay::create(10));
            mover->runAction(Delay::create(10));
            other->runAction(Sequence::create({Delay::create(1.0 / 60), Call::create(start)}));
        }
        bool pending = true;
        if (from == From::TouchHandler) {
            auto listener = TouchListener::create();
            listener->onTouchStart = [&](const std::vector<Touch*>&, InputEvent&) { start(); };
            other->addTouchListener(listener);
            platform().tap({10, 10});
        } else if (from == From::ReplyHandler) {
            Stage::instance().setReplyPump([&] {
                // The exchange lets only the first call of the pump start the move, however many
                // frames call it.
                if (std::exchange(pending, false)) {
                    start();
                }
            });
        } else if (from == From::Update) {
            other->scheduleOnce([&](float) { start(); }, "start", 0.0f);
        }
        step();
        ASSERT_NE(startFrame, 0u) << name;
        EXPECT_FLOAT_EQ(mover->getPositionX(), 0.0f) << name;
        step(23);
        EXPECT_NEAR(mover->getPositionX(), 230.0f, 1e-3f) << name;
        step();
        EXPECT_FLOAT_EQ(mover->getPositionX(), 240.0f) << name;
        // The counter goes up after a frame's work, so it already stands one past the frame just
        // run. With a start in frame N, 25 steps leave it at N + 25.
        EXPECT_EQ(Stage::instance().getFrameCount() - 1, startFrame + 24) << name;
        // The pump refers to this round's locals, so it must be gone before they are.
        Stage::instance().setReplyPump(nullptr);
    }
}

TEST_F(ActionTest, SequenceStartsItsNextStepInTheSameFrameWithTheRemainder)
{
    auto node = addNode();
    std::vector<int> callFrames;
    uint64_t start = Stage::instance().getFrameCount();
    // 0.025 s ends inside frame 2 (0.0333 s), leaving 0.00833 s to the move of 1/60 * 6 s.
    node->runAction(Sequence::create(
        {Delay::create(0.025),
         Call::create([&] { callFrames.push_back(int(Stage::instance().getFrameCount() - start)); }),
         MoveBy::create(0.1, {60, 0}),
         Call::create([&] { callFrames.push_back(int(Stage::instance().getFrameCount() - start)); })}));
    step(2);
    ASSERT_EQ(callFrames.size(), 1u);
    EXPECT_EQ(callFrames[0], 1); // frame counter is incremented after the frame's work
    // Two frames are 1/30 s, which leaves 1/120 s after the delay. At 60 units in 0.1 s that moves
    // the node by 5.
    EXPECT_NEAR(node->getPositionX(), 60.0f * (1.0f / 120.0f) / 0.1f, 1e-3f);
    // 0.025 + 0.1 = 0.125 s: reached in frame 8 (0.1333 s).
    step(5);
    // Seven frames are only 0.1167 s, short of the 0.125 s the sequence needs.
    EXPECT_EQ(callFrames.size(), 1u);
    step();
    ASSERT_EQ(callFrames.size(), 2u);
    EXPECT_FLOAT_EQ(node->getPositionX(), 60.0f);
}

TEST_F(ActionTest, InstantsRunInTheFirstFrameAndZeroTimeStepsDoNotStall)
{
    auto node = addNode();
    node->setVisible(false);
    int calls = 0;
    node->runAction(
        Sequence::create({Show::create(), Call::create([&] { ++calls; }), Hide::create(), Show::create()}));
    EXPECT_FALSE(node->isVisible()); // nothing happens before the next frame
    step();
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->countActions(), 0);
}

TEST(EaseInOut, CurveValues)
{
    struct Case {
        float t, rate, expected;
    } cases[] = {
        {0.0f, 2.0f, 0.0f}, {0.25f, 2.0f, 0.125f},  {0.5f, 2.0f, 0.5f},     {0.75f, 2.0f, 0.875f},
        {1.0f, 2.0f, 1.0f}, {0.25f, 3.0f, 0.0625f}, {0.75f, 3.0f, 0.9375f},
    };
    // The first half follows 0.5 * (2t)^rate and the second mirrors it: t 0.25 at rate 3 gives 0.5
    // * 0.125 = 0.0625, and t 0.75 gives 1 - 0.0625 = 0.9375.
    for (const Case& c : cases) {
        EXPECT_NEAR(EaseInOut::ease(c.t, c.rate), c.expected, 1e-6f) << "t=" << c.t << " rate=" << c.rate;
    }
}

TEST_F(ActionTest, EaseInOutShapesItsInnerActionAndKeepsItsDuration)
{
    auto node = addNode();
    node->runAction(EaseInOut::create(MoveTo::create(0.4, {100, 0}), 2.0f));
    step(6); // a quarter of the way in time
    // A quarter of the time at rate 2 eases to 0.125 of the 100 units.
    EXPECT_NEAR(node->getPositionX(), 12.5f, 0.01f);
    step(6);
    EXPECT_NEAR(node->getPositionX(), 50.0f, 0.01f);
    step(11);
    EXPECT_EQ(node->countActions(), 1);
    step();
    EXPECT_EQ(node->countActions(), 0);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100.0f);
}

TEST_F(ActionTest, RepeatForeverCarriesTheRemainderAcrossRounds)
{
    auto node = addNode();
    int rounds = 0;
    // 0.025 s rounds against 1/60 s frames: 2 rounds every 3 frames, never a lost remainder.
    node->runAction(
        RepeatForever::create(Sequence::create({Delay::create(0.025), Call::create([&] { ++rounds; })})));
    step(60);
    // One second holds 40 rounds of 0.025 s. If the remainder were dropped, each round would take
    // two whole frames and only 30 would fit.
    EXPECT_EQ(rounds, 40);
    EXPECT_EQ(node->countActions(), 1);
    node->stopAllActions();
    step(10);
    EXPECT_EQ(rounds, 40);
}

TEST_F(ActionTest, RepeatForeverOfAnInstantRunsOncePerFrame)
{
    auto node = addNode();
    int calls = 0;
    // An instant uses up no time, so a repeat that went on while time was left would never leave
    // the frame. One round per frame is the rule that prevents this.
    node->runAction(RepeatForever::create(Call::create([&] { ++calls; })));
    step(5);
    EXPECT_EQ(calls, 5);
}

TEST_F(ActionTest, RepeatSpawnFadeAndTint)
{
    auto node = addNode();
    node->runAction(Repeat::create(Sequence::create({FadeOut::create(0.1), FadeIn::create(0.1)}), 2));
    node->runAction(Spawn::create({TintTo::create(0.2, Color3B{0, 0, 0}), ScaleTo::create(0.4, 2.0f)}));
    step(6);
    // Six frames are 0.1 s: the first fade-out has just ended, and the tint is halfway from 255 to
    // 0, with 127.5 rounded to 128.
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_EQ(node->getColor().r, 128);
    // At 24 frames both end together: two rounds of 0.2 s, and a spawn that lasts as long as its
    // longest part, the 0.4 s scaling. The shorter tint keeps its final colour meanwhile.
    step(18);
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getColor(), (Color3B{0, 0, 0}));
    EXPECT_FLOAT_EQ(node->getScaleX(), 2.0f);
    EXPECT_EQ(node->countActions(), 0);
}

TEST_F(ActionTest, TagsStopAndCount)
{
    auto node = addNode();
    for (int tag : {7, 7, 8}) {
        auto delay = Delay::create(1.0);
        delay->setTag(tag);
        node->runAction(delay);
    }
    EXPECT_EQ(node->countActionsWithTag(7), 2);
    EXPECT_NE(node->getActionByTag(8), nullptr);
    // This call stops just one of the two actions with the tag, while stopAllActionsByTag below
    // takes whatever is left.
    node->stopActionByTag(7);
    EXPECT_EQ(node->countActionsWithTag(7), 1);
    node->stopAllActionsByTag(7);
    EXPECT_EQ(node->countActionsWithTag(7), 0);
    EXPECT_EQ(node->countActions(), 1);
    step(60);
    EXPECT_EQ(node->countActions(), 0);
    EXPECT_EQ(node->getActionByTag(8), nullptr);
}

// The callback changes the action lists while they are being advanced, and a then loses its last
// owner in the middle of its own sequence. Neither may disturb the frame, and the steps after
// RemoveSelf must not run.
TEST_F(ActionTest, CallbacksMayStopRemoveAndStartActionsSafely)
{
    auto a = addNode();
    auto b = addNode();
    int bMoves = 0;
    b->runAction(RepeatForever::create(Call::create([&] { ++bMoves; })));
    // a removes itself, stops b's actions, and starts a new one on b: all inside one frame.
    a->runAction(Sequence::create({Delay::create(0.05), Call::create([&] {
                                       b->stopAllActions();
                                       b->runAction(MoveBy::create(0.05, {10, 0}));
                                   }),
                                   RemoveSelf::create(),
                                   Call::create([&] { ADD_FAILURE() << "ran after RemoveSelf"; })}));
    // The raw pointer is only compared, never followed, because the node may be gone by then.
    Node* raw = a.get();
    a = nullptr; // only the scene holds it now
    step(3);
    EXPECT_EQ(m_scene->childCount(), 1u);
    EXPECT_NE(m_scene->getChildren()[0].get(), raw);
    // Read after the stop instead of fixed in advance, as whether b still had its turn in frame 3
    // depends on the order of the targets.
    int movesAtStop = bMoves;
    step(3);
    EXPECT_EQ(bMoves, movesAtStop);
    // The move was started in frame 3, so its three frames are 4 to 6.
    EXPECT_FLOAT_EQ(b->getPositionX(), 10.0f);
}

// The node is made without addNode, which would put it on stage at once. Ten frames would be more
// than enough for the six-frame move, yet it must not have begun.
TEST_F(ActionTest, NodeOffStageHoldsItsActionsUntilItEnters)
{
    auto node = Node::create();
    node->runAction(MoveTo::create(0.1, {10, 0}));
    step(10);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0.0f);
    m_scene->addChild(node);
    step(6);
    EXPECT_FLOAT_EQ(node->getPositionX(), 10.0f);
}

} // namespace
