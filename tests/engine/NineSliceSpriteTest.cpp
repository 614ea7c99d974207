/*
 * Draws a nine-slice sprite from a sheet packed in memory and checks where its colours land on the
 * rendered stage. The fixture writes a sheet that holds one panel picture twice, upright and
 * turned, and loads it into the shared frame cache. The test then looks both frames up by name,
 * stretches the sprite and samples the screenshot at design coordinates.
 */
#include "engine/NineSliceSprite.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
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

// A 12 x 12 picture: 4 x 4 red corners, green edges, blue centre.
zen::Image panel()
{
    // Green covers the whole picture first; the corners and the centre then overwrite it, so what
    // stays green is exactly the four edges.
    zen::Image img(12, 12, kGreen);
    for (int cx : {0, 8}) {
        for (int cy : {0, 8}) {
            img.fillRect(cx, cy, 4, 4, kRed);
        }
    }
    img.fillRect(4, 4, 4, 4, kBlue);
    return img;
}

class NineSliceSpriteTest : public testsupport::ResourceFixture<testsupport::StageFixture> {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        resetStage({640, 1136}, {320, 568});
        zen::Stage::instance().setContentScale(2.0f);
        zen::Image upright = panel();
        // The same picture stored turned a quarter clockwise at (12, 0).
        zen::Image sheet(24, 12);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                sheet.setPixel(x, y, upright.pixel(x, y));
                // Upright (x, y) goes to (23 - y, x): the top-left pixel (0, 0) lands at (23, 0),
                // the top right of the stored copy, and (11, 0) at (23, 11).
                sheet.setPixel(12 + (11 - y), x, upright.pixel(x, y));
            }
        }
        testsupport::writeSheet(dir.str(), "panels", sheet,
                                {{"flat.png", 0, 0, 12, 12}, {"turned.png", 12, 0, 12, 12, true}});
        // A failed assertion here keeps the test body from running without its frames.
        ASSERT_TRUE(zen::SpriteFrameCache::instance().addFrames("panels.plist"));
    }
};

TEST_F(NineSliceSpriteTest, CornersKeepTheirSizeWhileEdgesAndCentreStretch)
{
    for (const char* frame : {"flat.png", "turned.png"}) {
        SCOPED_TRACE(frame);
        zen::Ptr<zen::Scene> scene = runScene();
        zen::Ptr<zen::NineSliceSprite> s = zen::NineSliceSprite::createWithFrameName(frame);
        ASSERT_TRUE(s);
        // 12 pixels at a content scale of 2 make 6 units, and a 4-pixel corner makes 2.
        EXPECT_EQ(s->getContentSize(), (zen::Size{6, 6}));
        s->setContentSize({40, 20});
        s->setAnchorPoint({0, 0});
        s->setPosition(100, 100);
        scene->addChild(s);
        zen::Image shot = zen::renderStage(zen::Stage::instance());
        // Corners stay 2 x 2 units; the centre fills 36 x 16.
        for (zen::Vec2 corner :
             {zen::Vec2{101, 101}, zen::Vec2{139, 101}, zen::Vec2{101, 119}, zen::Vec2{139, 119}}) {
            EXPECT_TRUE(colorNear(pixelAtDesign(shot, corner), kRed)) << corner.x << "," << corner.y;
        }
        EXPECT_TRUE(colorNear(pixelAtDesign(shot, {120, 101}), kGreen)) << "bottom edge";
        EXPECT_TRUE(colorNear(pixelAtDesign(shot, {101, 110}), kGreen)) << "left edge";
        EXPECT_TRUE(colorNear(pixelAtDesign(shot, {103, 103}), kBlue)) << "centre starts after 2 units";
        EXPECT_TRUE(colorNear(pixelAtDesign(shot, {137, 117}), kBlue));
    }
    // An unknown frame name gives a null pointer, not a blank sprite.
    EXPECT_FALSE(zen::NineSliceSprite::createWithFrameName("absent.png"));
}

} // namespace
