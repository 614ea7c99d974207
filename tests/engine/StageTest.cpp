/*
 * Drives the stage one frame at a time on a headless platform and checks the order of work in a
 * frame, the routing of input, the frame loop and the scene transitions. Input is queued by tap or
 * pressKey and delivered by the next step; scene changes asked for with replaceScene also wait for
 * it. The stage is a singleton shared by the fixture, the scenes and the listeners. A step is 1/60
 * s, and the frame that starts a transition adds nothing to its elapsed time, so a 0.5 s
 * transition ends on the 31st step.
 */
#include "engine/Action.h"
#include "engine/Application.h"
#include "engine/Platform.h"
#include "engine/Overlay.h"
#include "engine/Transition.h"
#include "engine/WebView.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "support/RenderCheck.h"
#include "support/StageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
    // The log is borrowed, not owned, and must outlive the scene, whose last calls can come while
    // the stage is torn down.
    LoggingScene(std::string name, std::vector<std::string>* log) : m_log(log) { setName(std::move(name)); }
    void onEnter() override
    {
        // The base class goes first here and in the overrides below, so an entry is written once
        // the engine's own part of the call is over.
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
        // Entries read like "first exit @31", the number being the stage's frame count at the time
        // of the call.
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
    // The scene is replaced from inside an update, so the new one can be running after this single
    // step only if the change is made later in the same frame.
    node->schedule(
        [&](float) {
            order.push_back("update");
            Stage::instance().replaceScene(Scene::create());
        },
        "u");
    platform().tap({10, 10});
    int framesBefore = platform().getNullRenderer().counts().frames;
    // The local `scene` keeps the old scene alive, so the new one cannot get the same address and
    // make the comparison below fail by chance.
    Scene* before = Stage::instance().getRunningScene();
    step();
    EXPECT_EQ(order, (std::vector<std::string>{"replies", "input", "actions", "update"}));
    EXPECT_NE(Stage::instance().getRunningScene(), before); // changed within the same frame
    // Drawing adds no entry to `order`; the renderer's own frame counter shows that the frame was
    // drawn, and once.
    EXPECT_EQ(platform().getNullRenderer().counts().frames, framesBefore + 1);
}

TEST_F(StageTest, APlatformQueuesInputOnlyWhileItIsInstalledOnTheStage)
{
    InputDispatcher& input = Stage::instance().getInputDispatcher();
    HeadlessPlatform other;
    other.tap({5, 5});
    // Not installed yet, so the platform neither runs a frame nor passes its tap to the stage's
    // dispatcher.
    EXPECT_FALSE(other.stepFrame());
    EXPECT_FALSE(input.hasQueued());
    Stage::instance().setPlatform(&other); // takes the fixture's platform's place
    platform().pressKey(KeyCode::Back);
    EXPECT_FALSE(input.hasQueued());
    other.pressKey(KeyCode::Back);
    EXPECT_TRUE(input.hasQueued());
    EXPECT_TRUE(other.stepFrame());
    EXPECT_FALSE(input.hasQueued());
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
    // One frame more, not two: the step refused while the loop was stopped is not made up for.
    EXPECT_EQ(Stage::instance().getFrameCount(), frames + 1);
}

// Stops and restarts the frame loop as the game does when it leaves and returns to the screen.
struct LoopApp : Application {
    LoopApp() { setStage(&Stage::instance()); }
    bool onLaunch() override { return true; }
    void onEnterBackground() override
    {
        ++backgrounds;
        Stage::instance().stopFrameLoop();
    }
    void onEnterForeground() override
    {
        ++foregrounds;
        Stage::instance().startFrameLoop();
    }
    int backgrounds = 0;
    int foregrounds = 0;
};

TEST_F(StageTest, UnderAWindowOfTheHostsTheTopLayerAloneRunsAndHearsInput)
{
    // Nothing below hands the app to the platform; constructing it with its stage set is enough
    // for its background and foreground calls to arrive.
    LoopApp app;
    auto scene = runScene();
    // In the scene and on the top layer alike: a moving node that counts its frames and touches.
    struct Watched {
        Ptr<Node> node = Node::create();
        int updates = 0;
        int touches = 0;
    };
    Watched game;
    Watched host;
    // `watched` is a pointer, so the callbacks count into `game` and `host` themselves and not
    // into copies made by the loop.
    for (auto [watched, parent] : {std::pair{&game, static_cast<Node*>(scene.get())},
                                   std::pair{&host, Stage::instance().getTopLayer()}}) {
        parent->addChild(watched->node);
        // Ten seconds is far longer than the test runs, so a node that stands still has been
        // paused and has not simply arrived. At 10 units a second, 30 steps move a running node by
        // 5.
        watched->node->runAction(MoveBy::create(10.0, {100, 0}));
        watched->node->schedule([watched](float) { ++watched->updates; }, "count");
        auto touches = TouchListener::create();
        touches->onTouchStart = [watched](const std::vector<Touch*>&, InputEvent&) { ++watched->touches; };
        Stage::instance().getInputDispatcher().addTouchListener(touches, watched->node);
    }
    int unowned = 0;
    Stage::instance().getScheduler().schedule([&unowned](float) { ++unowned; }, "unowned");
    // The back key in the game brings up the host's window, as the exit question does.
    auto keys = KeyListener::create();
    // Covering the app calls onEnterBackground, which stops the loop while the frame is still
    // handling input. What follows in that frame must already leave the game out.
    keys->onKeyPressed = [this](KeyCode, InputEvent&) { platform().setCovered(Platform::Cover::HostWindow, true); };
    Stage::instance().getInputDispatcher().addKeyListener(keys, scene);
    // Both counters reach 1 here. The next step delivers the key before its updates, so the game
    // stays at 1 while the host goes on to 2.
    step();
    platform().pressKey(KeyCode::Back);
    step();
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(game.updates, 1) << "the game runs no more of the frame that sent it away";
    EXPECT_EQ(host.updates, 2);

    const Vec2 gameAt = game.node->getPosition();
    const Vec2 hostAt = host.node->getPosition();
    platform().tap({10, 10});
    step(30);
    EXPECT_EQ(game.updates, 1);
    EXPECT_EQ(game.node->getPosition(), gameAt);
    EXPECT_EQ(game.touches, 0);
    // The 2 from before plus the 30 steps under the window.
    EXPECT_EQ(host.updates, 32);
    EXPECT_GT(host.node->getPosition().x, hostAt.x);
    EXPECT_EQ(host.touches, 1);
    EXPECT_EQ(unowned, 32) << "timers of no node are the host's and keep running";

    // Hidden as well (minimised), nothing runs; back on the screen, the host's window does again.
    platform().enterBackground();
    // Two things now keep the game off the screen. Lifting the minimising alone lets the top layer
    // run again but must not wake the game, since the window still covers it.
    EXPECT_FALSE(platform().stepFrame());
    platform().enterForeground();
    EXPECT_TRUE(platform().stepFrame());
    EXPECT_EQ(host.updates, 33);
    EXPECT_EQ(game.updates, 1);
    EXPECT_EQ(app.backgrounds, 1) << "one stay in the background, whatever covers the app";

    // With the last cover gone the app gets its one foreground call, which restarts the loop; the
    // game resumes on the next step, its count going from 1 to 2.
    platform().setCovered(Platform::Cover::HostWindow, false);
    EXPECT_EQ(app.foregrounds, 1);
    step();
    EXPECT_EQ(game.updates, 2);
    EXPECT_GT(game.node->getPosition().x, gameAt.x);
}

TEST_F(StageTest, TheTopmostOverlayThatWantsATouchTakesItAndTheSceneHearsOnlyTheRest)
{
    // A web view over the top half of the frame, the top layer above it; each of the three
    // trees that can hear a touch counts what reaches it.
    auto scene = runScene();
    auto web = WebView::create(Stage::instance());
    // 284 is half the design height of 568. Design y points up, so in the cases below a tap at y
    // 500 lands on the page and one at y 100 falls beneath it.
    web->setRect(0, 0, 0, 284);
    ASSERT_EQ(Stage::instance().getOverlays().size(), 2u);
    // The list runs from bottom to top: the last overlay is the top layer, above the web view.
    EXPECT_EQ(Stage::instance().getOverlays().back()->inputTree(), Stage::instance().getTopLayer());
    int heardByScene = 0;
    int heardByTopLayer = 0;
    auto count = [](int* n) {
        auto listener = TouchListener::create();
        listener->onTouchStart = [n](const std::vector<Touch*>&, InputEvent&) { ++*n; };
        return listener;
    };
    scene->addTouchListener(count(&heardByScene));
    auto panel = Node::create();
    Stage::instance().getTopLayer()->addChild(panel);
    panel->addTouchListener(count(&heardByTopLayer));

    // The flag decides before the position does. While the top layer takes input it gets both
    // taps; when it does not, the web view swallows what lands on it, and neither counter moves.
    struct Case {
        const char* what;
        bool topLayerTakesInput;
        Vec2 design;
        int scene, topLayer;
    } cases[] = {
        {"a tap below the web view reaches the scene", false, {160, 100}, 1, 0},
        {"a tap on the web view stays on the page", false, {160, 500}, 0, 0},
        {"with a panel up, a tap on the web view goes to the top layer", true, {160, 500}, 0, 1},
        {"with a panel up, a tap below it goes to the top layer too", true, {160, 100}, 0, 1},
    };
    for (const Case& c : cases) {
        heardByScene = heardByTopLayer = 0;
        Stage::instance().setTopLayerTakesInput(c.topLayerTakesInput);
        platform().tap(c.design);
        step();
        EXPECT_EQ(heardByScene, c.scene) << c.what;
        EXPECT_EQ(heardByTopLayer, c.topLayer) << c.what;
    }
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
    // The cast is valid only because the assertion above has established that a transition is
    // running.
    auto* running = static_cast<TransitionScene*>(Stage::instance().getRunningScene());
    EXPECT_EQ(running->getKind(), TransitionKind::Fade);
    EXPECT_EQ(running->getIncomingScene(), second.get());
    EXPECT_EQ(running->getOutgoingScene(), first.get());
    EXPECT_FALSE(running->isIncomingVisible());
    step(15); // halfway: the colour covers all, the scenes have swapped
    EXPECT_TRUE(running->isIncomingVisible());
    EXPECT_FALSE(first->isVisible());
    // 29 frames have now passed since the start, 0.483 s of 0.5 s, so the transition must still be
    // there.
    step(14);
    EXPECT_TRUE(Stage::instance().getRunningScene()->isTransition());
    step(); // 30 frames of 1/60 s after the start
    EXPECT_EQ(Stage::instance().getRunningScene(), second.get());
    // The incoming scene enters when the fade starts, long before it is shown, and the outgoing
    // one exits only when the fade ends, so both run in between. In the last frame the exit comes
    // before the incoming scene's finish.
    EXPECT_EQ(log, (std::vector<std::string>{"first enter @0", "first finished @0", "first leaving @1",
                                             "second enter @1", "first exit @31", "second finished @31"}));
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isRunning());
}

TEST_F(StageTest, TransitionInDoneIsAskedOfAnyNodeAndFollowsNodesThatMove)
{
    auto first = Scene::create();
    auto kept = Node::create();
    first->addChild(kept);
    Stage::instance().runScene(first);
    EXPECT_FALSE(kept->isTransitionInDone());
    step(); // no transition: done with the scene change
    EXPECT_TRUE(first->isTransitionInDone());
    EXPECT_TRUE(kept->isTransitionInDone());
    auto late = Node::create();
    first->addChild(late);
    EXPECT_TRUE(late->isTransitionInDone());

    // `kept` is retained and moves to a scene that comes in through a fade.
    kept->removeFromParent(false);
    // The answer follows the scene a node is in: once detached, `kept` loses the state it had in
    // the first scene.
    EXPECT_FALSE(kept->isTransitionInDone());
    auto second = Scene::create();
    second->addChild(kept);
    Stage::instance().replaceScene(FadeTransition::create(0.5, second));
    step();
    auto joined = Node::create();
    second->addChild(joined);
    // 29 of the fade's 30 frames. `joined` was added after the fade had begun and must wait for
    // its end like the others.
    step(29);
    for (Node* n : {static_cast<Node*>(second.get()), kept.get(), joined.get()}) {
        EXPECT_FALSE(n->isTransitionInDone());
    }
    step();
    for (Node* n : {static_cast<Node*>(second.get()), kept.get(), joined.get()}) {
        EXPECT_TRUE(n->isTransitionInDone());
    }

    // The first scene, reused, comes back through a slide: not done again until the slide is.
    Stage::instance().replaceScene(SlideInLeftTransition::create(0.2, first));
    // `first` was already done once; coming in again has to clear that for the scene and for the
    // nodes still in it.
    step();
    EXPECT_FALSE(first->isTransitionInDone());
    EXPECT_FALSE(late->isTransitionInDone());
    platform().stepSeconds(0.2);
    EXPECT_TRUE(first->isTransitionInDone());
    EXPECT_TRUE(late->isTransitionInDone());
}

TEST_F(StageTest, TransitionKindsAndTheVisibilityOfTheirIncomingScene)
{
    // The factories differ in their return types, so lambdas without captures bring them to one
    // function pointer type.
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
        // While it lasts, the transition is itself the running scene, and the incoming scene takes
        // over at its end.
        ASSERT_EQ(Stage::instance().getRunningScene(), transition.get());
        EXPECT_EQ(transition->getKind(), c.kind);
        EXPECT_EQ(transition->isIncomingVisible(), c.incomingVisible) << int(c.kind);
        platform().stepSeconds(transition->getDuration());
        EXPECT_EQ(Stage::instance().getRunningScene(), incoming.get()) << int(c.kind);
        // Matters most for the slide, which starts its scene off to the left and must leave it
        // exactly in place.
        EXPECT_EQ(incoming->getPosition(), (Vec2{0, 0}));
    }
}

TEST_F(StageTest, AFadeLeavesAnOutgoingSceneHiddenWhenItsOwnerHidItMidway)
{
    auto first = runScene();
    first->addChild(ColorLayer::create(Color4B{255, 0, 0, 255}));
    auto fade = FadeTransition::create(0.5, Scene::create());
    Stage::instance().replaceScene(fade);
    // The start and two frames, 0.033 s, well before the fade's midpoint at 0.25 s; the five steps
    // further down stay before it too. A fade that showed the outgoing scene again on each frame
    // would therefore be caught.
    step(3);
    EXPECT_TRUE(first->isVisible());
    first->setVisible(false);
    int fills = platform().getNullRenderer().counts().fills;
    step(5);
    EXPECT_FALSE(first->isVisible());
    // Only the fade's colour is drawn, once a frame; the red layer of the hidden scene is not.
    EXPECT_EQ(platform().getNullRenderer().counts().fills - fills, 5);
}

TEST_F(StageTest, SlideMovesTheIncomingSceneInFromTheLeft)
{
    runScene();
    auto incoming = Scene::create();
    Stage::instance().replaceScene(SlideInLeftTransition::create(0.5, incoming));
    step();
    // One design width, 320, to the left. After 15 of the 30 frames half of that is left.
    EXPECT_FLOAT_EQ(incoming->getPositionX(), -320.0f);
    step(15);
    EXPECT_NEAR(incoming->getPositionX(), -160.0f, 0.01f);
}

TEST_F(StageTest, TileFadesSwitchTilesInTheirDirection)
{
    // Columns from the left, rows from the top.
    constexpr int right = TileFadeTransition::kColumns - 1;
    constexpr int bottom = TileFadeTransition::kRows - 1;
    // `t` is the elapsed share of the transition, from 0 to 1. Downward, the row alone decides, so
    // both ends of the top row switch together. Toward the top right, column and row both count,
    // which makes the top-left and bottom-right tiles equals on the way.
    struct Case {
        TransitionKind kind;
        int column, row;
        float t;
        bool switched;
        const char* what;
    } cases[] = {
        {TransitionKind::TileFadeDown, 0, 0, 0.0f, false, "nothing at the start"},
        {TransitionKind::TileFadeDown, 0, 0, 0.05f, true, "the top row goes first"},
        {TransitionKind::TileFadeDown, right, 0, 0.05f, true, "the whole top row at once"},
        {TransitionKind::TileFadeDown, 0, bottom, 0.9f, false, "the bottom row goes last"},
        {TransitionKind::TileFadeTopRight, 0, bottom, 0.0f, false, "nothing at the start"},
        {TransitionKind::TileFadeTopRight, 0, bottom, 0.05f, true, "the bottom-left tile goes first"},
        {TransitionKind::TileFadeTopRight, right, 0, 0.95f, false, "the top-right tile goes last"},
        {TransitionKind::TileFadeTopRight, 0, 0, 0.4f, false, "the top-left tile halfway"},
        {TransitionKind::TileFadeTopRight, right, bottom, 0.4f, false, "the bottom-right tile halfway"},
        {TransitionKind::TileFadeTopRight, right, 0, 1.0f, true, "everything at the end"},
    };
    for (const Case& c : cases) {
        // The transition is never put on the stage: which tiles have switched depends on the kind,
        // the tile and `t` alone.
        TileFadeTransition fade(c.kind, 1.0, Scene::create());
        EXPECT_EQ(fade.isTileSwitched(c.column, c.row, c.t), c.switched) << int(c.kind) << ": " << c.what;
    }
}

TEST_F(StageTest, TileFadesShowTheIncomingSceneWhereTheirTilesHaveSwitched)
{
    constexpr Color4B red{255, 0, 0, 255};
    constexpr Color4B green{0, 255, 0, 255};
    // Design points a little inside each corner of the 320 x 568 area (y up).
    constexpr Vec2 topLeft{10, 558}, topRight{310, 558}, bottomLeft{10, 10}, bottomRight{310, 10};
    struct Case {
        Ptr<TileFadeTransition> (*make)(double, RefArg<Scene>);
        std::vector<std::pair<Vec2, Color4B>> halfway;
        const char* name;
    } cases[] = {
        {&TileFadeTransition::createDown,
         {{topLeft, green}, {topRight, green}, {bottomLeft, red}, {bottomRight, red}},
         "down"},
        {&TileFadeTransition::createTopRight, {{bottomLeft, green}, {topRight, red}}, "toward the top right"},
    };
    // Red belongs to the outgoing scene and green to the incoming one, so a green pixel marks a
    // tile that has switched. The top-right case names two corners only, as the other two lie
    // midway along its direction, where tiles are just switching.
    for (const Case& c : cases) {
        auto outgoing = runScene();
        outgoing->addChild(ColorLayer::create(red));
        auto incoming = Scene::create();
        incoming->addChild(ColorLayer::create(green));
        Stage::instance().replaceScene(c.make(1.0, incoming));
        step(31); // the start and 30 frames: halfway
        Image shot = renderStage(zen::Stage::instance());
        ASSERT_FALSE(shot.empty());
        for (const auto& [point, color] : c.halfway) {
            EXPECT_TRUE(testsupport::colorNear(testsupport::pixelAtDesign(shot, point), color))
                << c.name << " at " << point.x << ", " << point.y;
        }
    }
}

TEST_F(StageTest, ReplacingDuringATransitionEndsBothOfItsScenes)
{
    runScene(make<LoggingScene>("a", &log));
    auto b = make<LoggingScene>("b", &log);
    Stage::instance().replaceScene(FadeTransition::create(0.5, b));
    // Four frames into a fade of 30, so both `a` and `b` are running when `c` is asked for.
    step(5);
    auto c = make<LoggingScene>("c", &log);
    Stage::instance().replaceScene(c);
    step();
    EXPECT_EQ(Stage::instance().getRunningScene(), c.get());
    EXPECT_FALSE(b->isRunning());
    EXPECT_EQ(log.back(), "c finished @6");
    // Both exits must come in frame 6, but their order is left open, hence the search in place of
    // a comparison of the whole log.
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
    // The fade began in frame 1 and would end in frame 13. The slide starts in frame 4; 0.3 s
    // later, at frame 22, the fade's end has passed unnoticed, and the slide ends 30 frames after
    // its start, in frame 34.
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

TEST_F(StageTest, DuringATransitionKeysGoToTheIncomingSceneAndTouchesAreDropped)
{
    auto outgoing = runScene();
    auto incoming = Scene::create();
    int touches = 0;
    std::vector<std::string> keys;
    auto listener = TouchListener::create();
    listener->onTouchStart = [&](const std::vector<Touch*>&, InputEvent&) { ++touches; };
    incoming->addTouchListener(listener);
    auto listen = [&](Scene* scene, std::string name) {
        auto keyListener = KeyListener::create();
        // The name is captured by value because the listener outlives this call; `keys` lives as
        // long as the test body and is shared by reference.
        keyListener->onKeyPressed = [&keys, name](KeyCode, InputEvent&) { keys.push_back(name); };
        scene->addKeyListener(keyListener);
    };
    listen(outgoing, "outgoing");
    listen(incoming, "incoming");
    Stage::instance().replaceScene(FadeTransition::create(0.2, incoming));
    step();
    // The first half of the fade: the incoming scene is not shown yet, and still hears the key.
    ASSERT_FALSE(incoming->isVisible());
    platform().tap({5, 5});
    platform().pressKey(KeyCode::Back);
    step();
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(keys, (std::vector<std::string>{"incoming"}));
    // The fade takes 12 frames and swaps the scenes after 6. One has passed since the start, so
    // these bring it to 7, and the next key arrives in the second half.
    step(6);
    platform().pressKey(KeyCode::Back); // the second half
    step();
    EXPECT_EQ(keys, (std::vector<std::string>{"incoming", "incoming"}));
    platform().stepSeconds(0.2);
    platform().tap({5, 5});
    platform().pressKey(KeyCode::Back);
    step();
    // One, not two: the tap made during the fade was dropped, not kept for delivery afterwards.
    EXPECT_EQ(touches, 1);
    EXPECT_EQ(keys.size(), 3u);
}

} // namespace
