/*
 * Exercises the node tree without looking at pixels: drawing order, transforms, cascading opacity
 * and colour, scheduling, pausing and lifecycle calls. Two small node types record what the engine
 * does to them: one logs its draws into a list owned by the test, the other counts updates and
 * collects lifecycle events. Tests that involve time put their nodes into a running scene and
 * advance it by whole frames; the expected numbers rest on 60 frames a second.
 */
#include "engine/Action.h"
#include "engine/Renderer.h"
#include "support/StageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zen;

namespace {

class SceneGraphTest : public testsupport::StageFixture {};

// Records its draws into a shared list so that drawing order can be read back.
class Probe : public Node {
public:
    // The log is borrowed, not owned: it has to outlive any drawing of the probe.
    Probe(std::string name, std::vector<std::string>* log) : m_log(log) { setName(std::move(name)); }
    void draw(Renderer&, const AffineTransform&) override { m_log->push_back(getName()); }

private:
    std::vector<std::string>* m_log;
};

TEST_F(SceneGraphTest, ChildrenDrawByZThenInsertionAndTagsFindTheFirst)
{
    // Declared before the nodes, so it is destroyed after them.
    std::vector<std::string> drawn;
    auto root = make<Probe>("root", &drawn);
    struct Child {
        const char* name;
        int z;
        int tag;
    } children[] = {{"a", 0, 1}, {"b", -1, 2}, {"c", 5, 3}, {"d", 0, 1}, {"e", -1, 4}};
    for (const Child& c : children) {
        root->addChild(make<Probe>(c.name, &drawn), c.z, c.tag);
    }
    NullRenderer renderer;
    root->visit(renderer, AffineTransform::identity());
    // b and e have z -1 and come before the parent itself; a and d share z 0 and keep the order
    // they were added in; c with z 5 is last.
    EXPECT_EQ(drawn, (std::vector<std::string>{"b", "e", "root", "a", "d", "c"}));

    EXPECT_EQ(root->getChildByTag(1)->getName(), "a");
    EXPECT_EQ(root->getChildByTag(99), nullptr);
    // Tag 3 is c, which now moves from last to first. Tag 1 belongs to both a and d, and removing
    // by tag takes just the first, so d stays.
    root->getChildByTag(3)->setZOrder(-5);
    root->removeChildByTag(1);
    drawn.clear();
    root->visit(renderer, AffineTransform::identity());
    EXPECT_EQ(drawn, (std::vector<std::string>{"c", "b", "e", "root", "d"}));

    // Tag 4 is e; a hidden node stays in the tree but is left out of the visit.
    root->getChildByTag(4)->setVisible(false);
    drawn.clear();
    root->visit(renderer, AffineTransform::identity());
    EXPECT_EQ(drawn, (std::vector<std::string>{"c", "b", "root", "d"}));
}

TEST_F(SceneGraphTest, TransformsAnchorBoundingBoxAndConversions)
{
    auto parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2.0f);
    auto child = Node::create();
    child->setContentSize({20, 10});
    child->setAnchorPoint({0.5f, 0.5f});
    child->setPosition(10, 10);
    parent->addChild(child);

    // The anchor is the middle of 20 x 10, so the lower left corner lies at (10 - 10, 10 - 5) =
    // (0, 5) in the parent.
    EXPECT_EQ(child->getBoundingBox(), (Rect{0, 5, 20, 10}));
    // The parent doubles and then shifts: x = 100 + 2 * 0, y = 50 + 2 * 5, and the size becomes 40
    // x 20.
    EXPECT_EQ(child->getWorldBoundingBox(), (Rect{100, 60, 40, 20}));
    EXPECT_TRUE(child->nodeToWorld({0, 0}).fuzzyEquals({100, 60}, 1e-4f));
    // The way back: (120 - 100) / 2 and (70 - 50) / 2 give (10, 10) in the parent, and taking off
    // the corner (0, 5) leaves (10, 5).
    EXPECT_TRUE(child->worldToNode({120, 70}).fuzzyEquals({10, 5}, 1e-4f));

    // Clockwise on screen: the right-pointing edge turns to point down.
    child->setRotation(90.0f);
    // A quarter turn swaps the width and height of the box around the node.
    Rect turned = child->getBoundingBox();
    EXPECT_NEAR(turned.size.width, 10.0f, 1e-4f);
    EXPECT_NEAR(turned.size.height, 20.0f, 1e-4f);
    // The middle of the right edge is 10 units right of the anchor; after the turn it is 10 units
    // below it, at (10, 10 - 10).
    Vec2 rightEdge = child->parentTransform().apply(Vec2{20, 5});
    EXPECT_TRUE(rightEdge.fuzzyEquals({10, 0}, 1e-4f));
}

TEST_F(SceneGraphTest, OpacityAndColourCascadeOnlyWhereEnabled)
{
    auto panel = Node::create();
    auto plain = Node::create();
    auto child = Node::create();
    auto grandchild = Node::create();
    panel->addChild(child);
    child->addChild(grandchild);
    panel->addChild(plain);
    child->setOpacity(128);

    panel->setOpacityCascades(true);
    panel->setOpacity(128);
    // 128 * 128 / 255 is about 64, while a child at full opacity simply takes on the panel's 128.
    EXPECT_EQ(child->getEffectiveOpacity(), 64);
    EXPECT_EQ(plain->getEffectiveOpacity(), 128);
    // child itself does not cascade, so its own child keeps full opacity.
    EXPECT_EQ(grandchild->getEffectiveOpacity(), 255);
    // Switching the cascade on must reach existing children at once, with the child's effective 64
    // and not its own 128.
    child->setOpacityCascades(true);
    EXPECT_EQ(grandchild->getEffectiveOpacity(), 64);

    // A child added later picks up the cascade at once; turning it off restores children.
    auto late = Node::create();
    panel->addChild(late);
    EXPECT_EQ(late->getEffectiveOpacity(), 128);
    panel->setOpacityCascades(false);
    EXPECT_EQ(late->getEffectiveOpacity(), 255);
    // The child's own opacity was never overwritten by the cascade, so it is back at 128.
    EXPECT_EQ(child->getEffectiveOpacity(), 128);

    panel->setColorCascades(true);
    panel->setColor({255, 0, 128});
    EXPECT_EQ(child->getEffectiveColor(), (Color3B{255, 0, 128}));
    EXPECT_EQ(panel->getColor(), (Color3B{255, 0, 128}));
}

TEST_F(SceneGraphTest, FadeOfACascadingLayerReachesItsColourLayers)
{
    auto scene = runScene();
    auto panel = Layer::create();
    panel->setOpacityCascades(true);
    // The fill's own alpha of 200 is the ceiling that the cascaded opacity scales.
    auto fill = ColorLayer::create({0, 0, 0, 200}, 100, 100);
    panel->addChild(fill);
    scene->addChild(panel);
    panel->setOpacity(0);
    EXPECT_EQ(fill->getFillColor().a, 0);
    panel->runAction(FadeIn::create(0.1));
    // The fade takes 0.1 s, or 6 frames; after 3 the panel is at half opacity and the fill at half
    // of 200.
    step(3);
    EXPECT_EQ(fill->getFillColor().a, 100);
    step(3);
    EXPECT_EQ(fill->getFillColor().a, 200);
    auto& fills = platform().getNullRenderer().frameFills();
    // Just one fill is recorded: the plain layer paints nothing of its own.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color.a, 200);
}

// Counts its own updates and the lifecycle calls it receives.
class Counter : public Node {
public:
    void update(float) override { ++updates; }
    void onEnter() override
    {
        // The base class has to run too, or the node would miss the engine's own handling of the
        // call.
        Node::onEnter();
        events += "enter ";
    }
    void onExit() override
    {
        Node::onExit();
        events += "exit ";
    }
    void onTransitionInDone() override
    {
        Node::onTransitionInDone();
        events += "finished ";
    }
    int updates = 0;
    std::string events;
};

TEST_F(SceneGraphTest, PauseStopsTheNodeAloneWhileItsChildrenRunOn)
{
    auto scene = runScene();
    auto layer = make<Counter>();
    auto child = make<Counter>();
    layer->addChild(child);
    scene->addChild(layer);
    layer->scheduleFrameUpdate();
    child->scheduleFrameUpdate();
    layer->runAction(MoveBy::create(1.0, {60, 0}));
    child->runAction(MoveBy::create(1.0, {60, 0}));
    int timerCalls = 0;
    // 0.1 s is 6 frames, so the timer is due at the end of the first stretch of steps.
    layer->schedule([&](float) { ++timerCalls; }, "timer", 0.1f);

    step(6);
    layer->pause();
    step(12);
    // The layer stands still for the 12 paused frames, while its child keeps updating: 6 + 12 =
    // 18. At 60 units a second each frame moves a node 1 unit.
    EXPECT_EQ(layer->updates, 6);
    EXPECT_EQ(child->updates, 18);
    EXPECT_NEAR(layer->getPositionX(), 6.0f, 1e-3f);
    EXPECT_NEAR(child->getPositionX(), 18.0f, 1e-3f);
    EXPECT_EQ(timerCalls, 1);

    layer->resume();
    step(6);
    EXPECT_EQ(layer->updates, 12);
    EXPECT_NEAR(layer->getPositionX(), 12.0f, 1e-3f);
    // Paused time does not count towards the timer: 6 running frames after the resume bring one
    // more call, with no catching up.
    EXPECT_EQ(timerCalls, 2);
}

TEST_F(SceneGraphTest, SchedulingReplacesByKeyRunsOnceAndStopsWithCleanup)
{
    auto scene = runScene();
    auto node = make<Counter>();
    scene->addChild(node);
    std::string calls;
    node->schedule([&](float) { calls += "a"; }, "tick");
    // The same key again replaces the first callback, so no "a" may show up.
    node->schedule([&](float) { calls += "b"; }, "tick");
    node->scheduleOnce([&](float) { calls += "o"; }, "once", 0.05f);
    step(4);
    EXPECT_EQ(calls, "bbbob"); // the timer of 3 frames fires in frame 3, after "tick"
    // A one-shot timer removes itself once it has fired.
    EXPECT_FALSE(node->isScheduled("once"));
    // Leaving the parent drops the node's schedules; the local pointer keeps the node alive for
    // the check below.
    node->removeFromParent();
    step(2);
    EXPECT_EQ(calls, "bbbob");
    EXPECT_FALSE(node->isScheduled("tick"));
}

TEST_F(SceneGraphTest, EnterAndExitReachChildrenAddedBeforeAndAfter)
{
    auto scene = Scene::create();
    auto early = make<Counter>();
    scene->addChild(early);
    // The scene is not running yet, so adding a child triggers nothing.
    EXPECT_EQ(early->events, "");
    runScene(scene);
    EXPECT_EQ(early->events, "enter finished ");
    auto late = make<Counter>();
    scene->addChild(late);
    // Added to a scene that is already running and shown, the node gets both calls straight away.
    EXPECT_EQ(late->events, "enter finished ");
    EXPECT_TRUE(late->isRunning());
    // Running another scene makes the old one leave, and its children with it.
    runScene(Scene::create());
    EXPECT_EQ(early->events, "enter finished exit ");
    EXPECT_FALSE(late->isRunning());
}

} // namespace
