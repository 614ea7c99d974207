#include "engine/Sprite.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "support/RenderCheck.h"
#include "support/ResourceFixture.h"
#include "support/SheetFixture.h"
#include "support/StageFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

using testsupport::colorNear;
using testsupport::pixelAtDesign;

constexpr zen::Color4B kRed{255, 0, 0, 255};
constexpr zen::Color4B kGreen{0, 255, 0, 255};
constexpr zen::Color4B kBlue{0, 0, 255, 255};
constexpr zen::Color4B kYellow{255, 255, 0, 255};
constexpr zen::Color4B kWhite{255, 255, 255, 255};
constexpr zen::Color4B kBlack{0, 0, 0, 255};

// A 32 x 16 sheet at two texels per design unit:
//   red.png      8x8 solid red at (0, 0)
//   turned.png   8 wide, 4 high upright (left half green, right half blue), stored turned at (8, 0)
//   trimmed.png  4x4 yellow at (16, 0), cut from a 12x12 picture, offset (2, -2)
//   white.png    8x8 white at (24, 0)
//   blue.png     8x8 blue at (0, 8)
class SpriteTest : public testsupport::ResourceFixture<testsupport::StageFixture> {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        zen::Image sheet(32, 16);
        sheet.fillRect(0, 0, 8, 8, kRed);
        sheet.fillRect(8, 0, 4, 4, kGreen); // upright left half, after a quarter turn clockwise
        sheet.fillRect(8, 4, 4, 4, kBlue);
        sheet.fillRect(16, 0, 4, 4, kYellow);
        sheet.fillRect(24, 0, 8, 8, kWhite);
        sheet.fillRect(0, 8, 8, 8, kBlue);
        testsupport::writeSheet(dir.str(), "sheet", sheet,
                                {{"red.png", 0, 0, 8, 8},
                                 {"turned.png", 8, 0, 8, 4, true},
                                 {"trimmed.png", 16, 0, 4, 4, false, 2, -2, 12, 12},
                                 {"white.png", 24, 0, 8, 8},
                                 {"blue.png", 0, 8, 8, 8}});
        ASSERT_TRUE(zen::SpriteFrameCache::instance().addFrames("sheet.plist"));
    }
    // A scene of the given frame and design size, two texels per design unit.
    zen::Ptr<zen::Scene> stageWith(zen::Size frame, zen::Size design, float topMargin = 0)
    {
        resetStage(frame, design);
        zen::Stage::instance().getView()->setDesignResolution(design.width, design.height,
                                                                  zen::ResolutionPolicy::ShowAll, topMargin);
        zen::Stage::instance().setContentScale(2.0f);
        return runScene();
    }
    zen::Ptr<zen::Sprite> add(zen::Scene* scene, const char* frame, zen::Vec2 at)
    {
        zen::Ptr<zen::Sprite> s = zen::Sprite::createWithFrameName(frame);
        EXPECT_TRUE(s) << frame;
        if (s) {
            s->setPosition(at);
            scene->addChild(s);
        }
        return s;
    }
};

TEST_F(SpriteTest, SitsAtItsDesignPositionUnderShowAllWithAndWithoutTheTopMargin)
{
    // A 1080 x 2340 frame with an 80-pixel top inset: the design area is 320 x 669.63 and is
    // scaled by 3.375 to 1080 x 2260, leaving 80 spare rows.
    const zen::Size frame{1080, 2340};
    const zen::Size design{320, 2260.0f * 320.0f / 1080.0f};
    struct Case {
        float margin;
        float designTopRow; // frame row of the design area's top edge
    };
    for (Case c : {Case{80, 80}, Case{0, 40}}) {
        SCOPED_TRACE(c.margin);
        zen::Ptr<zen::Scene> scene = stageWith(frame, design, c.margin);
        add(scene, "red.png", {160, design.height - 40});
        zen::Image shot = zen::renderStage(zen::Stage::instance());
        ASSERT_EQ(shot.width(), 1080);
        ASSERT_EQ(shot.height(), 2340);
        // 40 design units below the top: row margin + 40 x 3.375 = +135; the sprite is 4 units
        // (13.5 rows) high and wide.
        int row = static_cast<int>(c.designTopRow + 135);
        EXPECT_TRUE(colorNear(shot.pixel(540, row), kRed));
        EXPECT_TRUE(colorNear(shot.pixel(540 + 5, row - 5), kRed));
        EXPECT_TRUE(colorNear(shot.pixel(540 + 9, row), kBlack)) << "4 units wide, not more";
        EXPECT_TRUE(colorNear(shot.pixel(540, row + 10), kBlack));
        EXPECT_TRUE(colorNear(shot.pixel(540, row - 10), kBlack));
    }
}

TEST_F(SpriteTest, RotatedFramesDrawUprightAndTrimmedFramesSitByTheirOffset)
{
    zen::Ptr<zen::Scene> scene = stageWith({640, 1136}, {320, 568});
    zen::Ptr<zen::Sprite> turned = add(scene, "turned.png", {100, 300});
    zen::Ptr<zen::Sprite> trimmed = add(scene, "trimmed.png", {200, 300});
    ASSERT_TRUE(turned && trimmed);
    EXPECT_EQ(turned->getContentSize(), (zen::Size{4, 2}));
    EXPECT_EQ(trimmed->getContentSize(), (zen::Size{6, 6}));
    zen::Image shot = zen::renderStage(zen::Stage::instance());
    // Upright: 4 x 2 units, green on the left half, blue on the right.
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {99, 300.5f}), kGreen));
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {101, 299.5f}), kBlue));
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {100.5f, 301.5f}), kBlack)) << "only 2 units high";
    // The 2 x 2 trimmed square is centred 1 unit right of and 1 unit below the picture's centre.
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {201, 299}), kYellow));
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {199.5f, 300.5f}), kBlack));
}

TEST_F(SpriteTest, OpacityAndTintCascadeIntoThePixels)
{
    zen::Ptr<zen::Scene> scene = stageWith({640, 1136}, {320, 568});
    zen::Ptr<zen::Sprite> tinted = add(scene, "white.png", {50, 50});
    tinted->setColor({255, 128, 0});
    zen::Ptr<zen::Node> parent = zen::Node::create();
    parent->setOpacityCascades(true);
    parent->setOpacity(128);
    scene->addChild(parent);
    zen::Ptr<zen::Sprite> faded = zen::Sprite::createWithFrameName("white.png");
    faded->setPosition(100, 50);
    parent->addChild(faded);
    zen::Ptr<zen::Sprite> hidden = add(scene, "red.png", {150, 50});
    hidden->setOpacity(0);
    zen::Image shot = zen::renderStage(zen::Stage::instance());
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {50, 50}), {255, 128, 0, 255}));
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {100, 50}), {128, 128, 128, 255}));
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {150, 50}), kBlack));
}

TEST_F(SpriteTest, FrameChangesAndFrameAnimations)
{
    zen::Ptr<zen::Scene> scene = stageWith({640, 1136}, {320, 568});
    zen::Ptr<zen::Sprite> s = add(scene, "red.png", {160, 284});
    ASSERT_TRUE(s->setFrameName("blue.png"));
    EXPECT_TRUE(colorNear(pixelAtDesign(zen::renderStage(zen::Stage::instance()), {160, 284}), kBlue));
    {
        zen::LogCapture log;
        EXPECT_FALSE(s->setFrameName("nothing.png"));
        EXPECT_TRUE(log.contains("nothing.png"));
    }
    EXPECT_EQ(s->getFrame(), zen::SpriteFrameCache::instance().frame("blue.png"));

    // Three frames of 0.1 s each, shown in turn, ending on the last.
    auto animation = zen::FrameAnimation::createWithFrameNames({"red.png", "white.png", "trimmed.png"}, 0.1f);
    EXPECT_NEAR(animation->getDuration(), 0.3, 1e-6);
    s->runAction(zen::Animate::create(animation));
    std::vector<zen::SpriteFrame*> seen;
    for (int i = 0; i < 24; ++i) {
        step();
        if (seen.empty() || seen.back() != s->getFrame()) {
            seen.push_back(s->getFrame());
        }
    }
    auto& cache = zen::SpriteFrameCache::instance();
    EXPECT_EQ(seen, (std::vector<zen::SpriteFrame*>{cache.frame("red.png"), cache.frame("white.png"),
                                                    cache.frame("trimmed.png")}));
    EXPECT_EQ(s->countActions(), 0);
    EXPECT_EQ(s->getContentSize(), (zen::Size{6, 6})) << "content follows the frame";

    animation->setRestoresFrame(true);
    s->setFrameName("blue.png");
    s->runAction(zen::Animate::create(animation));
    step(3);
    EXPECT_EQ(s->getFrame(), cache.frame("red.png"));
    step(30);
    EXPECT_EQ(s->getFrame(), cache.frame("blue.png")) << "restored to the frame it had before";

    EXPECT_FALSE(zen::Sprite::createWithFrameName("nothing.png"));
    EXPECT_FALSE(zen::Sprite::createWithFile("nothing.png"));
    zen::Ptr<zen::Sprite> whole = zen::Sprite::createWithFile("sheet.png");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getContentSize(), (zen::Size{16, 8}));
}

} // namespace
