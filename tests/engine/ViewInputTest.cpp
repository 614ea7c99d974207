/*
 * Checks the way from the frame to the nodes: first how a view fits its design area into a frame
 * and converts points between the two, then how touches, keys and text reach their listeners. The
 * view tests are tables of frames and margins worked out by hand. The input tests feed events to
 * the headless platform, run a step and compare what the listeners wrote down, so the order of
 * delivery is checked along with the content. Front nodes are served before those behind them, and
 * text goes to a single focused target.
 */
#include "engine/Action.h"
#include "support/StageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zen;

namespace {

TEST(View, PoliciesScalesAndViewport)
{
    // Viewports are in frame pixels. NoBorder takes the larger scale, 1236 / 568 or about 2.176,
    // so the viewport is about 696.3 wide and starts at about -28.2, outside the frame. The two
    // fixed policies keep one design side and stretch the other to fill the frame: 1236 / 2 = 618
    // high, or 700 / 2 = 350 wide.
    struct Case {
        Size frame;
        Size design;
        ResolutionPolicy policy;
        float scaleX, scaleY;
        Rect viewport;
        Size designAfter;
    } cases[] = {
        {{640, 1136}, {320, 568}, ResolutionPolicy::ShowAll, 2, 2, {0, 0, 640, 1136}, {320, 568}},
        // Wider than the design: bars left and right.
        {{800, 1136}, {320, 568}, ResolutionPolicy::ShowAll, 2, 2, {80, 0, 640, 1136}, {320, 568}},
        // Taller: bars above and below.
        {{640, 1236}, {320, 568}, ResolutionPolicy::ShowAll, 2, 2, {0, 50, 640, 1136}, {320, 568}},
        {{640, 1236},
         {320, 568},
         ResolutionPolicy::ExactFit,
         2,
         1236.0f / 568,
         {0, 0, 640, 1236},
         {320, 568}},
        {{640, 1236},
         {320, 568},
         ResolutionPolicy::NoBorder,
         1236.0f / 568,
         1236.0f / 568,
         {(640 - 320 * 1236.0f / 568) / 2, 0, 320 * 1236.0f / 568, 1236},
         {320, 568}},
        {{640, 1236}, {320, 568}, ResolutionPolicy::FixedWidth, 2, 2, {0, 0, 640, 1236}, {320, 618}},
        {{700, 1136}, {320, 568}, ResolutionPolicy::FixedHeight, 2, 2, {0, 0, 700, 1136}, {350, 568}},
    };
    for (const Case& c : cases) {
        View view("v", c.frame);
        view.setDesignResolution(c.design.width, c.design.height, c.policy);
        SCOPED_TRACE(int(c.policy));
        EXPECT_FLOAT_EQ(view.getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(view.getScaleY(), c.scaleY);
        EXPECT_NEAR(view.getViewport().origin.x, c.viewport.origin.x, 1e-3f);
        EXPECT_NEAR(view.getViewport().origin.y, c.viewport.origin.y, 1e-3f);
        EXPECT_NEAR(view.getViewport().size.width, c.viewport.size.width, 1e-3f);
        EXPECT_NEAR(view.getViewport().size.height, c.viewport.size.height, 1e-3f);
        EXPECT_EQ(view.getDesignResolution(), c.designAfter);
        EXPECT_EQ(view.getResolutionPolicy(), c.policy);
    }
}

TEST(View, TopMarginPinsTheDesignAreaBelowTheFrameTop)
{
    // The view keeps the margin as a shift from the centred position, and in each row the
    // viewport's bottom is 50 minus that shift. A margin of 80 gives 80 - 50 = 30 and a bottom of
    // 20; a margin of -10 gives -60 and a bottom of 110, which pushes the design's top out of the
    // frame.
    struct Case {
        float margin;
        float kept;
        float viewportBottom;
    } cases[] = {
        // Frame 640 x 1236 over a 320 x 568 design: scale 2, viewport 1136 high, bar B = 50.
        {0.0f, 0.0f, 50.0f},
        {0.5f, 0.5f, 49.5f},   // below one pixel: kept as it is, practically centred
        {80.0f, 30.0f, 20.0f}, // M - B kept; bottom 2B - M
        {-10.0f, -60.0f, 110.0f},
    };
    for (const Case& c : cases) {
        View view("v", {640, 1236});
        view.setDesignResolution(320, 568, ResolutionPolicy::ShowAll, c.margin);
        SCOPED_TRACE(c.margin);
        EXPECT_FLOAT_EQ(view.getTopMargin(), c.kept);
        EXPECT_FLOAT_EQ(view.getViewport().origin.y, c.viewportBottom);
        // Smaller margins do not pin the top: with 0 the area stays centred and its top lies 50
        // pixels down, not 0.
        if (std::fabs(c.margin) >= 1.0f) {
            // The design area's top edge lies M pixels below the frame's top.
            EXPECT_NEAR(view.designToFrame({0, 568}).y, c.margin, 1e-3f);
        }
    }
}

TEST(View, FramePixelsAndDesignUnitsConvertBothWays)
{
    View view("v", {800, 1136});
    view.setDesignResolution(320, 568, ResolutionPolicy::ShowAll, 80.0f);
    // Scale 2, bars of 80 px left and right; the design top sits 80 px below the frame's top.
    EXPECT_TRUE(view.frameToDesign({80, 80}).fuzzyEquals({0, 568}, 1e-3f));
    // Frame y runs down from the top, design y up from the bottom. Here x is (400 - 80) / 2 = 160,
    // and y is 568 - (648 - 80) / 2 = 284.
    EXPECT_TRUE(view.frameToDesign({400, 80 + 568}).fuzzyEquals({160, 284}, 1e-3f));
    Vec2 back = view.designToFrame(view.frameToDesign({123, 456}));
    EXPECT_TRUE(back.fuzzyEquals({123, 456}, 1e-3f));
    // The matrix form has to agree with the point conversion, or code using one would drift from
    // code using the other.
    AffineTransform t = view.designToFrameTransform();
    EXPECT_TRUE(t.apply(Vec2{160, 284}).fuzzyEquals(view.designToFrame({160, 284}), 1e-3f));
}

class InputTest : public testsupport::StageFixture {
protected:
    // A listener on `node` that appends "name:x,y" for each touch of each event it hears.
    Ptr<TouchListener> listen(Node* node, const std::string& name, bool stop = false)
    {
        auto listener = TouchListener::create();
        // The callback runs long after listen() has returned, so it holds its own copies of the
        // name and the flag.
        listener->onTouchStart = [this, name, stop](const std::vector<Touch*>& touches, InputEvent& event) {
            for (Touch* t : touches) {
                // Rounded, not truncated, because a converted coordinate may come out a hair below
                // the whole number.
                heard.push_back(name + ":" + std::to_string(int(std::lround(t->getLocation().x))) + "," +
                                std::to_string(int(std::lround(t->getLocation().y))));
            }
            // Stops only after writing itself down, so a stopping listener still appears in the
            // list.
            if (stop) {
                event.stopPropagation();
            }
        };
        Stage::instance().getInputDispatcher().addTouchListener(listener, node);
        return listener;
    }
    std::vector<std::string> heard;
};

TEST_F(InputTest, FrontMostNodeHearsFirstAndOnlyActiveVisibleNodesHear)
{
    auto scene = runScene();
    auto back = Node::create();
    auto front = Node::create();
    auto below = Node::create(); // a child under its parent (z < 0)
    auto hidden = Node::create();
    auto paused = Node::create();
    scene->addChild(back, 1);
    scene->addChild(front, 2);
    front->addChild(below, -1);
    scene->addChild(hidden, 3);
    scene->addChild(paused, 4);
    hidden->setVisible(false);
    paused->pause();
    for (auto [node, name] : {std::pair<Node*, const char*>{back.get(), "back"},
                              {front.get(), "front"},
                              {below.get(), "below"},
                              {hidden.get(), "hidden"},
                              {paused.get(), "paused"},
                              {scene.get(), "scene"}}) {
        // The listeners are added in an order other than the expected one, so the result must come
        // from the nodes' places in the tree. The hidden and paused nodes have the highest z and
        // would be heard first if they were not skipped.
        listen(node, name);
    }
    platform().tap({10, 20});
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"front:10,20", "below:10,20", "back:10,20", "scene:10,20"}));

    // Stopping the event keeps it from everything behind.
    heard.clear();
    // With the highest z, and added last, the new node is the last child, which is how the next
    // line finds it.
    scene->addChild(Node::create(), 9);
    listen(scene->getChildren().back(), "top", true);
    platform().tap({1, 1});
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"top:1,1"}));
}

TEST_F(InputTest, FramePixelsAreConvertedThroughTheView)
{
    resetStage({640, 1236}, {320, 568}); // scale 2, bar of 50 px above and below
    auto scene = runScene();
    listen(scene, "s");
    platform().tap({100, 50}, HeadlessPlatform::Units::FramePixels);
    platform().tap({640, 1186}, HeadlessPlatform::Units::FramePixels);
    step();
    // The top bar ends at 50, so the first tap lies on the design's top edge: 100 / 2 = 50 and y
    // 568. The second lies on its bottom edge: 640 / 2 = 320, and 1186 - 50 = 1136 pixels down is
    // y 0.
    EXPECT_EQ(heard, (std::vector<std::string>{"s:50,568", "s:320,0"}));
}

TEST_F(InputTest, TouchesOfOneFrameGoOutTogetherAndMovesFollowTheirId)
{
    auto scene = runScene();
    std::vector<std::string> events;
    auto listener = TouchListener::create();
    // Makes one callback per phase. Each call adds a single line, with "id@x<start x" for every
    // touch in it, so touches delivered together share a line.
    auto record = [&](const char* phase) {
        return [&events, phase](const std::vector<Touch*>& touches, InputEvent&) {
            std::string line = phase;
            for (Touch* t : touches) {
                line += " " + std::to_string(t->getId()) + "@" + std::to_string(int(t->getLocation().x)) +
                        "<" + std::to_string(int(t->getStartLocation().x));
            }
            events.push_back(line);
        };
    };
    listener->onTouchStart = record("began");
    listener->onTouchMove = record("moved");
    listener->onTouchEnd = record("ended");
    listener->onTouchCancel = record("cancelled");
    Stage::instance().getInputDispatcher().addTouchListener(listener, scene);
    platform().touch(TouchPhase::Began, 1, {10, 0});
    platform().touch(TouchPhase::Began, 2, {20, 0});
    step();
    // Four touches go in before one step and come out as one call per phase. Each touch still
    // reports the x where it began, such as 12 with a start of 10.
    platform().touch(TouchPhase::Moved, 2, {25, 0});
    platform().touch(TouchPhase::Ended, 1, {12, 0});
    platform().touch(TouchPhase::Moved, 7, {99, 0}); // never began: dropped
    platform().touch(TouchPhase::Cancelled, 2, {26, 0});
    step();
    EXPECT_EQ(events, (std::vector<std::string>{"began 1@10<10 2@20<20", "moved 2@25<20", "ended 1@12<10",
                                                "cancelled 2@26<20"}));
    // Ending and cancelling both release a touch, and the dropped move with id 7 must not have
    // left one behind.
    EXPECT_EQ(Stage::instance().getInputDispatcher().activeTouchCount(), 0u);
}

TEST_F(InputTest, ListenersGoWithTheirNodeAndHandlersMayRemoveNodes)
{
    auto scene = runScene();
    auto a = Node::create();
    auto b = Node::create();
    scene->addChild(a, 1);
    scene->addChild(b, 2);
    auto la = listen(a, "a");
    auto lb = TouchListener::create();
    // A plain pointer, so that the handler does not keep the node alive itself.
    Node* raw = a.get();
    lb->onTouchStart = [&, raw](const std::vector<Touch*>&, InputEvent&) {
        heard.push_back("b");
        raw->removeFromParent(); // frees a before its listener's turn
    };
    Stage::instance().getInputDispatcher().addTouchListener(lb, b);
    // Counted with both listeners in place, so the check does not depend on what else may be
    // registered.
    size_t before = Stage::instance().getInputDispatcher().listenerCount();
    // Gives up the test's own reference, so that removing the node from its parent inside the
    // handler destroys it. The variable la still holds the listener, so the dispatcher has to drop
    // it because its node is gone.
    a = nullptr;
    platform().tap({0, 0});
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"b"}));
    EXPECT_EQ(Stage::instance().getInputDispatcher().listenerCount(), before - 1);
}

TEST_F(InputTest, KeysReachKeyListenersFrontFirst)
{
    auto scene = runScene();
    auto overlay = Node::create();
    scene->addChild(overlay, 5);
    std::vector<std::string> keys;
    for (auto [node, name] :
         {std::pair<Node*, const char*>{scene.get(), "scene"}, {overlay.get(), "overlay"}}) {
        auto l = KeyListener::create();
        l->onKeyReleased = [&keys, name = std::string(name)](KeyCode code, InputEvent&) {
            keys.push_back(name + ":" + std::to_string(int(code)));
        };
        node->addKeyListener(l);
    }
    platform().pressKey(KeyCode::Back);
    step();
    // Neither listener stops the event, so the scene hears the key as well, after the overlay in
    // front of it.
    EXPECT_EQ(keys, (std::vector<std::string>{"overlay:6", "scene:6"}));
}

// A bare text target that stores what it is given and notes when the focus is taken from it.
// Deleting takes off one byte, which is one character for the plain ASCII typed here.
class Field : public TextInputTarget {
public:
    void insertText(std::string_view utf8) override { text += utf8; }
    void deleteBackward() override
    {
        if (!text.empty()) {
            text.pop_back();
        }
    }
    void endTextInput() override { detached = true; }
    std::string text;
    bool detached = false;
};

TEST_F(InputTest, TextGoesToTheFocusedTargetAndFocusMovesCleanly)
{
    runScene();
    InputDispatcher& input = Stage::instance().getInputDispatcher();
    Field first;
    input.setTextTarget(&first);
    EXPECT_TRUE(platform().isTextInputActive());
    platform().typeText("abc");
    platform().deleteBackward();
    platform().typeText("d");
    // All three inputs wait for this one step and must be applied in the order given: "abc", then
    // "ab", then "abd".
    step();
    EXPECT_EQ(first.text, "abd");
    {
        // The inner scope destroys this target while it still has the focus. The focus must then
        // be empty and not return to the first target.
        Field second;
        input.setTextTarget(&second);
        EXPECT_TRUE(first.detached);
        platform().typeText("x");
        step();
        EXPECT_EQ(second.text, "x");
    }
    // The destroyed target let go of the focus; typing now goes nowhere.
    EXPECT_EQ(input.getTextTarget(), nullptr);
    EXPECT_FALSE(platform().isTextInputActive());
    platform().typeText("y");
    step();
    EXPECT_EQ(first.text, "abd");
}

} // namespace
