// Two stages in one process are two worlds: each runs its own scene with its actions, timers,
// input and web view, and nothing done on one reaches the other.
#include "engine/Action.h"
#include "engine/Scene.h"
#include "engine/Stage.h"
#include "engine/View.h"
#include "engine/WebView.h"
#include "engine/backends/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zen;

namespace {

// A stage with its own headless platform, running a scene whose one node moves 100 design
// units right over a second, ticks a timer every frame and counts the touches it hears. The
// node's action, timer and listener are set up before the scene reaches the stage. A web view
// covers the top half of the frame.
struct World {
    World()
    {
        auto view = View::create("world", {320, 568});
        view->setDesignResolution(320, 568, ResolutionPolicy::ShowAll);
        stage.setView(view);
        stage.setPlatform(&platform);
        stage.setRenderer(&platform.getNullRenderer());

        auto scene = Scene::create();
        mover = Node::create();
        mover->setContentSize({320, 568});
        mover->runAction(MoveBy::create(1.0, {100, 0}));
        mover->schedule([this](float) { ++ticks; }, "tick");
        auto listener = TouchListener::create();
        listener->onTouchStart = [this](const std::vector<Touch*>&, InputEvent&) { ++touches; };
        mover->addTouchListener(listener);
        scene->addChild(mover);
        stage.runScene(scene);

        web = WebView::create(stage);
        web->setRect(0, 0, 0, 284);
    }
    ~World() { web.reset(); }

    Stage stage;
    HeadlessPlatform platform{{320, 568}};
    Ptr<Node> mover;
    std::unique_ptr<WebView> web;
    int ticks = 0;
    int touches = 0;
};

TEST(TwoStages, EachRunsItsOwnSceneActionsTimersInputAndWebView)
{
    World a;
    World b;
    a.platform.stepFrames(31); // the scene comes in, then 30 frames of half a second
    EXPECT_EQ(a.mover->getStage(), &a.stage);
    EXPECT_EQ(a.stage.getRunningScene(), a.mover->getParent());
    EXPECT_EQ(b.stage.getRunningScene(), nullptr) << "b has run no frame";
    EXPECT_NEAR(a.mover->getPosition().x, 50, 0.5f);
    EXPECT_EQ(a.ticks, 30);
    EXPECT_EQ(b.mover->getPosition().x, 0);
    EXPECT_EQ(b.ticks, 0);

    // A tap below a's web view reaches a's node; one on the web view stays there. b hears neither.
    a.platform.tap({160, 100});
    a.platform.tap({160, 500});
    a.platform.stepFrames(1);
    EXPECT_EQ(a.touches, 1);
    EXPECT_EQ(b.touches, 0);

    b.platform.stepFrames(61);
    EXPECT_NEAR(b.mover->getPosition().x, 100, 0.5f);
    EXPECT_EQ(b.ticks, 60);
    EXPECT_NEAR(a.mover->getPosition().x, 50 + 100.0f / 60, 0.5f) << "a stood still meanwhile";
    // Each stack: its own web view under its own top layer.
    ASSERT_EQ(a.stage.getOverlays().size(), 2u);
    ASSERT_EQ(b.stage.getOverlays().size(), 2u);
    EXPECT_NE(a.stage.getOverlays()[0], b.stage.getOverlays()[0]);
}

TEST(TwoStages, ANodeLeavingItsTreeHasNoStageAndTakesItsActionToTheNextOne)
{
    auto b = std::make_unique<World>();
    Ptr<Node> traveller;
    std::unique_ptr<WebView> outliving;
    {
        World a;
        outliving = WebView::create(a.stage);
        a.platform.stepFrames(31);
        traveller = a.mover;
        traveller->removeFromParent(false); // keeps its action and timer
        EXPECT_EQ(traveller->getStage(), nullptr);
        a.platform.stepFrames(10);
        EXPECT_NEAR(traveller->getPosition().x, 50, 0.5f) << "out of the tree, it stands still";
    } // a's stage goes while the node and a web view of its live on
    outliving.reset(); // leaves no stage behind to touch

    b->platform.stepFrames(1);
    b->stage.getRunningScene()->addChild(traveller);
    EXPECT_EQ(traveller->getStage(), &b->stage);
    b->platform.stepFrames(31);
    EXPECT_NEAR(traveller->getPosition().x, 100, 0.5f) << "the action went on at b and ended";
}

} // namespace
