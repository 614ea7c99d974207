#include "engine/Action.h"
#include "engine/Transition.h"
#include "support/StageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zen;

namespace {

class StageTest : public testsupport::StageFixture {
protected:
    // Outlives the scenes, which still log when the fixture tears the stage down.
    std::vector<std::string> log;
};

// A scene that writes its lifecycle calls, with the frame they came in, to a shared log.
class LoggingScene : public Scene {
public:
    LoggingScene(std::string name, std::vector<std::string>* log) : m_log(log) { setName(std::move(name)); }
    void onEnter() override
    {
        Scene::onEnter();
        note("enter");
    }
    void onExit() override
    {
        Scene::onExit();
        note("exit");
    }
    void onTransitionInDone() override
    {
        Scene::onTransitionInDone();
        note("finished");
    }
    void onTransitionOutStart() override
    {
        Scene::onTransitionOutStart();
        note("leaving");
    }

private:
    void note(const char* what)
    {
        m_log->push_back(getName() + " " + what + " @" + std::to_string(Stage::instance().getFrameCount()));
    }
    std::vector<std::string>* m_log;
};

TEST_F(StageTest, FrameOrderIsRepliesInputActionsUpdatesSceneChangeDraw)
{
    std::vector<std::string> order;
    auto scene = runScene();
    auto node = Node::create();
    scene->addChild(node);
    auto listener = TouchListener::create();
    listener->onTouchStart = [&](const std::vector<Touch*>&, InputEvent&) { order.push_back("input"); };
    Stage::instance().getInputDispatcher().addTouchListener(listener, node);
    Stage::instance().setReplyPump([&] { order.push_back("replies"); });
    node->runAction(Call::create([&] { order.push_back("actions"); }));
    node->schedule(
        [&](float) {
            order.push_back("update");
            Stage::instance().replaceScene(Scene::create());
        },
        "u");
    platform().tap({10, 10});
    int framesBefore = platform().getNullRenderer().counts().frames;
    Scene* before = Stage::instance().getRunningScene();
    step();
    EXPECT_EQ(order, (std::vector<std::string>{"replies", "input", "actions", "update"}));
    EXPECT_NE(Stage::instance().getRunningScene(), before); // changed within the same frame
    EXPECT_EQ(platform().getNullRenderer().counts().frames, framesBefore + 1);
}

TEST_F(StageTest, StoppedLoopRunsNoFrames)
{
    runScene();
    uint64_t frames = Stage::instance().getFrameCount();
    Stage::instance().stopFrameLoop();
    EXPECT_FALSE(platform().stepFrame());
    EXPECT_EQ(Stage::instance().getFrameCount(), frames);
    Stage::instance().startFrameLoop();
    EXPECT_TRUE(platform().stepFrame());
    EXPECT_EQ(Stage::instance().getFrameCount(), frames + 1);
}

TEST_F(StageTest, TransitionBringsInTheSceneAndFinishesWhenItsTimeHasPassed)
{
    auto first = make<LoggingScene>("first", &log);
    runScene(first);
    auto second = make<LoggingScene>("second", &log);
    auto fade = FadeTransition::create(0.5, second);
    Stage::instance().replaceScene(fade);
    step(); // frame 1: the transition starts
    ASSERT_TRUE(Stage::instance().getRunningScene()->isTransition());
    auto* running = static_cast<TransitionScene*>(Stage::instance().getRunningScene());
    EXPECT_EQ(running->getKind(), TransitionKind::Fade);
    EXPECT_EQ(running->getIncomingScene(), second.get());
    EXPECT_EQ(running->getOutgoingScene(), first.get());
    EXPECT_FALSE(running->isIncomingVisible());
    step(15); // halfway: the colour covers all, the scenes have swapped
    EXPECT_TRUE(running->isIncomingVisible());
    EXPECT_FALSE(first->isVisible());
    step(14);
    EXPECT_TRUE(Stage::instance().getRunningScene()->isTransition());
    step(); // 30 frames of 1/60 s after the start
    EXPECT_EQ(Stage::instance().getRunningScene(), second.get());
    EXPECT_EQ(log, (std::vector<std::string>{"first enter @0", "first finished @0", "first leaving @1",
                                             "second enter @1", "first exit @31", "second finished @31"}));
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isRunning());
}

TEST_F(StageTest, TransitionKindsAndTheVisibilityOfTheirIncomingScene)
{
    struct Case {
        Ptr<TransitionScene> (*make)(Scene*);
        TransitionKind kind;
        bool incomingVisible;
    } cases[] = {
        {[](Scene* s) -> Ptr<TransitionScene> { return FadeTransition::create(0.5, s); },
         TransitionKind::Fade, false},
        {[](Scene* s) -> Ptr<TransitionScene> { return TileFadeTransition::createDown(1.0, s); },
         TransitionKind::TileFadeDown, true},
        {[](Scene* s) -> Ptr<TransitionScene> { return TileFadeTransition::createTopRight(0.5, s); },
         TransitionKind::TileFadeTopRight, true},
        {[](Scene* s) -> Ptr<TransitionScene> { return SlideInLeftTransition::create(0.5, s); },
         TransitionKind::SlideInLeft, true},
    };
    for (const Case& c : cases) {
        runScene(Scene::create());
        auto incoming = Scene::create();
        auto transition = c.make(incoming);
        Stage::instance().replaceScene(transition);
        step();
        ASSERT_EQ(Stage::instance().getRunningScene(), transition.get());
        EXPECT_EQ(transition->getKind(), c.kind);
        EXPECT_EQ(transition->isIncomingVisible(), c.incomingVisible) << int(c.kind);
        platform().stepSeconds(transition->getDuration());
        EXPECT_EQ(Stage::instance().getRunningScene(), incoming.get()) << int(c.kind);
        EXPECT_EQ(incoming->getPosition(), (Vec2{0, 0}));
    }
}

TEST_F(StageTest, SlideMovesTheIncomingSceneInFromTheLeft)
{
    runScene();
    auto incoming = Scene::create();
    Stage::instance().replaceScene(SlideInLeftTransition::create(0.5, incoming));
    step();
    EXPECT_FLOAT_EQ(incoming->getPositionX(), -320.0f);
    step(15);
    EXPECT_NEAR(incoming->getPositionX(), -160.0f, 0.01f);
}

TEST_F(StageTest, TileFadeSwitchesTilesInItsDirection)
{
    auto down = TileFadeTransition::createDown(1.0, Scene::create());
    auto topRight = TileFadeTransition::createTopRight(0.5, Scene::create());
    constexpr int lastColumn = TileFadeTransition::kColumns - 1;
    constexpr int lastRow = TileFadeTransition::kRows - 1;
    EXPECT_FALSE(down->isTileSwitched(0, 0, 0.0f));
    EXPECT_TRUE(down->isTileSwitched(0, 0, 0.1f));
    EXPECT_TRUE(down->isTileSwitched(lastColumn, 0, 0.1f));
    EXPECT_FALSE(down->isTileSwitched(0, lastRow, 0.9f));
    EXPECT_TRUE(topRight->isTileSwitched(lastColumn, 0, 0.05f));
    EXPECT_FALSE(topRight->isTileSwitched(0, 0, 0.4f));
    EXPECT_FALSE(topRight->isTileSwitched(lastColumn, lastRow, 0.4f));
    EXPECT_TRUE(topRight->isTileSwitched(0, lastRow, 1.0f));

    // Drawing a tile fade in mid-course clips the incoming scene row by row.
    runScene();
    Stage::instance().replaceScene(TileFadeTransition::createDown(1.0, Scene::create()));
    step(31);
    EXPECT_GT(platform().getNullRenderer().counts().clips, 0);
}

TEST_F(StageTest, ReplacingDuringATransitionEndsBothOfItsScenes)
{
    runScene(make<LoggingScene>("a", &log));
    auto b = make<LoggingScene>("b", &log);
    Stage::instance().replaceScene(FadeTransition::create(0.5, b));
    step(5);
    auto c = make<LoggingScene>("c", &log);
    Stage::instance().replaceScene(c);
    step();
    EXPECT_EQ(Stage::instance().getRunningScene(), c.get());
    EXPECT_FALSE(b->isRunning());
    EXPECT_EQ(log.back(), "c finished @6");
    EXPECT_NE(std::find(log.begin(), log.end(), "a exit @6"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "b exit @6"), log.end());
}

TEST_F(StageTest, ATransitionStartedDuringAnotherOneWinsAndEndsIt)
{
    runScene(make<LoggingScene>("a", &log));
    auto b = make<LoggingScene>("b", &log);
    auto c = make<LoggingScene>("c", &log);
    Stage::instance().replaceScene(FadeTransition::create(0.2, b));
    step(3);
    Stage::instance().replaceScene(SlideInLeftTransition::create(0.5, c));
    step();
    // The first transition's time runs out while the second is running; the second stays.
    platform().stepSeconds(0.3);
    ASSERT_TRUE(Stage::instance().getRunningScene()->isTransition());
    EXPECT_EQ(static_cast<TransitionScene*>(Stage::instance().getRunningScene())->getIncomingScene(),
              c.get());
    platform().stepSeconds(0.2);
    EXPECT_EQ(Stage::instance().getRunningScene(), c.get());
    EXPECT_FALSE(b->isRunning());
    EXPECT_EQ(log.back(), "c finished @34");
}

TEST_F(StageTest, InputIsHeldBackFromScenesDuringATransition)
{
    runScene();
    auto incoming = Scene::create();
    int touches = 0;
    auto listener = TouchListener::create();
    listener->onTouchStart = [&](const std::vector<Touch*>&, InputEvent&) { ++touches; };
    Stage::instance().getInputDispatcher().addTouchListener(listener, incoming);
    Stage::instance().replaceScene(FadeTransition::create(0.2, incoming));
    step();
    platform().tap({5, 5});
    step();
    EXPECT_EQ(touches, 0);
    platform().stepSeconds(0.2);
    platform().tap({5, 5});
    step();
    EXPECT_EQ(touches, 1);
}

} // namespace
