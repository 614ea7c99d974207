#include "engine/ScrollView.h"
#include "engine/Scene.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "support/RenderCheck.h"
#include "support/StageFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::colorNear;
using testsupport::pixelAtDesign;
using zen::TouchPhase;

constexpr zen::Color4B kGreen{0, 255, 0, 255};
constexpr zen::Color4B kBlue{0, 0, 255, 255};
constexpr zen::Color4B kBlack{0, 0, 0, 255};

// A 100 x 50 view at (20, 100) onto a 100 x 200 container: green top half, blue bottom half.
class ScrollViewTest : public testsupport::StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        resetStage({640, 1136}, {320, 568});
        scene = runScene();
        view = zen::ScrollView::create({100, 50});
        view->setPosition(20, 100);
        view->setInnerContainerSize({100, 200});
        view->getInnerContainer()->addChild(zen::ColorLayer::create(kBlue, 100, 100));
        auto top = zen::ColorLayer::create(kGreen, 100, 100);
        top->setPosition(0, 100);
        view->getInnerContainer()->addChild(top);
        scene->addChild(view);
        step();
    }
    // Finger down at `from`, then `frames` frames of moving by dy in all; still down.
    void drag(zen::Vec2 from, float dy, int frames, int id = 0)
    {
        platform().touch(TouchPhase::Began, id, from);
        step();
        for (int i = 1; i <= frames; ++i) {
            platform().touch(TouchPhase::Moved, id, {from.x, from.y + dy * i / frames});
            step();
        }
        m_lift = {from.x, from.y + dy};
    }
    void lift(int id = 0)
    {
        platform().touch(TouchPhase::Ended, id, m_lift);
        step();
    }
    zen::Vec2 m_lift;
    zen::Ptr<zen::Scene> scene;
    zen::Ptr<zen::ScrollView> view;
};

TEST_F(ScrollViewTest, DrawsOnlyInsideTheViewWithTheBarOnTop)
{
    view->setScrollBarInset({6, 4});
    view->setScrollBarColor({255, 255, 255, 255});
    zen::Image shot = zen::renderStage(zen::Stage::instance());
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {50, 125}), kGreen)) << "starts at the container's top";
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {50, 151}), kBlack)) << "above the view";
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {50, 99}), kBlack)) << "below the view";
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {19, 125}), kBlack));
    // The bar: 6 units in from the right edge, at the top of its track, a quarter of it long.
    zen::Rect bar = view->getScrollBarRect();
    EXPECT_FLOAT_EQ(bar.getMidX(), 94);
    EXPECT_FLOAT_EQ(bar.getMaxY(), 46);
    EXPECT_NEAR(bar.size.height, 42.0f * 50 / 200, 1e-3);
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {20 + 94, 100 + 44}), {255, 255, 255, 255}));

    view->jumpToBottom();
    shot = zen::renderStage(zen::Stage::instance());
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {50, 125}), kBlue));
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {50, 151}), kBlack));
}

TEST_F(ScrollViewTest, ContentOutsideTheViewNeverReachesTheRenderer)
{
    scene->removeChild(view);
    // A hundred rows of 10 units, row i in red i, row 0 at the top, in the same 100 x 50 view.
    auto list = zen::ScrollView::create({100, 50});
    list->setPosition(20, 100);
    list->setScrollBarEnabled(false);
    list->setInnerContainerSize({100, 1000});
    auto rows = zen::Node::create();
    rows->setContentSize({100, 1000});
    for (int i = 0; i < 100; ++i) {
        auto row = zen::ColorLayer::create({static_cast<uint8_t>(i), 0, 0, 255}, 100, 10);
        row->setPosition(0, 990.0f - 10.0f * static_cast<float>(i));
        rows->addChild(row);
    }
    list->getInnerContainer()->addChild(rows);
    scene->addChild(list);
    auto drawn = [&] {
        step();
        std::vector<int> red;
        for (const auto& fill : platform().getNullRenderer().frameFills()) {
            red.push_back(fill.color.r);
        }
        return red;
    };

    // Half a row down from the top, and half a row up from the bottom: the rows cut by an edge
    // are drawn, and nothing else.
    list->scrollToPercent(100.0f * 5 / 950);
    EXPECT_EQ(drawn(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    list->scrollToPercent(100.0f - 100.0f * 5 / 950);
    EXPECT_EQ(drawn(), (std::vector<int>{94, 95, 96, 97, 98, 99}));
    zen::Image shot = zen::renderStage(zen::Stage::instance());
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {50, 102}), {99, 0, 0, 255})) << "a row cut by the edge";
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {50, 148}), {94, 0, 0, 255}));
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {50, 98}), kBlack));
}

TEST_F(ScrollViewTest, JumpsToAVerticalPercentage)
{
    struct Case {
        float percent;
        float y;
    };
    for (Case c : {Case{0, -150}, Case{100, 0}, Case{50, -75}, Case{-20, -150}, Case{250, 0}}) {
        view->scrollToPercent(c.percent);
        EXPECT_FLOAT_EQ(view->getContainerY(), c.y) << c.percent;
    }
    view->scrollToPercent(40);
    EXPECT_NEAR(view->getScrollPercent(), 40, 1e-4);

    // A container shorter than the view grows to it and stays put.
    view->setInnerContainerSize({100, 33});
    EXPECT_EQ(view->getInnerContainerSize(), (zen::Size{100, 50}));
    EXPECT_FLOAT_EQ(view->getContainerY(), 0);
    view->jumpToBottom();
    EXPECT_FLOAT_EQ(view->getContainerY(), 0);
    EXPECT_EQ(view->getScrollBarRect().size.height, 0) << "no bar when everything fits";
}

TEST_F(ScrollViewTest, DragFollowsTheFingerThenCoastsAndStopsInside)
{
    drag({50, 110}, 30, 3);
    float afterDrag = view->getContainerY();
    EXPECT_NEAR(afterDrag, -150 + 30, 0.01);
    step();
    EXPECT_FLOAT_EQ(view->getContainerY(), afterDrag) << "held still while the finger is down";
    lift();
    EXPECT_GT(view->getContainerY(), afterDrag) << "a fling keeps going";
    step(600);
    EXPECT_FALSE(view->isMoving());
    EXPECT_LE(view->getContainerY(), 0.0f);
    EXPECT_GE(view->getContainerY(), -150.0f);
    EXPECT_GT(view->getContainerY(), afterDrag + 5);

    // Without bounce a hard drag stops at the end.
    view->jumpToBottom();
    drag({50, 110}, 40, 2);
    lift();
    EXPECT_FLOAT_EQ(view->getContainerY(), 0);

    // Touches outside the view do nothing.
    view->jumpToTop();
    drag({50, 300}, 30, 3);
    lift();
    step(60);
    EXPECT_FLOAT_EQ(view->getContainerY(), -150);
}

TEST_F(ScrollViewTest, BounceStretchesPastTheEndAndSpringsBack)
{
    view->setBounceEnabled(true);
    view->jumpToBottom();
    platform().touch(TouchPhase::Began, 3, {50, 110});
    step();
    platform().touch(TouchPhase::Moved, 3, {50, 130});
    step();
    platform().touch(TouchPhase::Moved, 3, {50, 150});
    step();
    EXPECT_GT(view->getContainerY(), 0.0f);
    EXPECT_LT(view->getContainerY(), 40.0f) << "resists past the end";
    step(30); // the finger rests before it lifts: no fling
    platform().touch(TouchPhase::Ended, 3, {50, 150});
    step(120);
    EXPECT_FLOAT_EQ(view->getContainerY(), 0);
    EXPECT_FALSE(view->isMoving());

    view->setTouchEnabled(false);
    drag({50, 110}, -30, 3);
    lift();
    EXPECT_FLOAT_EQ(view->getContainerY(), 0);
}

} // namespace
