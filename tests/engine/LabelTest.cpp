/*
 * Checks label layout as numbers and then as rendered pixels, for bitmap fonts and system fonts.
 * The fixture writes a two-digit font into a temporary folder and sets up a stage where one design
 * unit covers two frame pixels, with a content scale of 2 to match. Font sizes and offsets are
 * therefore halved to get design units. Tests add labels to the shared scene, render the stage to
 * an image and sample it at design positions, where y grows upwards, or pixel by pixel.
 */
#include "engine/Label.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SystemFont.h"
#include "engine/View.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "support/RenderCheck.h"
#include "support/ResourceFixture.h"
#include "support/SheetFixture.h"
#include "support/StageFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using testsupport::colorNear;
using testsupport::pixelAtDesign;

constexpr zen::Color4B kBlack{0, 0, 0, 255};
constexpr zen::Color4B kWhite{255, 255, 255, 255};

class LabelTest : public testsupport::ResourceFixture<testsupport::StageFixture> {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        // A frame of 640 x 1136 over a design of 320 x 568 gives two pixels a unit. With the
        // content scale also 2, a texel lands on exactly one frame pixel, and the pixel
        // comparisons below depend on that.
        resetStage({640, 1136}, {320, 568});
        zen::Stage::instance().setContentScale(2.0f);
        // '0' is a 10 x 20 block, '1' an 8 x 20 block, both white; '1' after '0' moves 2 left.
        zen::Image page(32, 32);
        // The two blocks touch at x = 10 without a gap, and they are white so that a label's
        // colour shows unchanged when it is multiplied in.
        page.fillRect(0, 0, 10, 20, kWhite);
        page.fillRect(10, 0, 8, 20, kWhite);
        ASSERT_TRUE(page.savePng(dir.str() + "digits.png"));
        testsupport::writeText(
            dir.str() + "digits.fnt",
            "info face=\"d\" size=20\ncommon lineHeight=40 base=30 scaleW=32 scaleH=32 pages=1\n"
            "page id=0 file=\"digits.png\"\n"
            "char id=48 x=0 y=0 width=10 height=20 xoffset=1 yoffset=5 xadvance=12 page=0\n"
            "char id=49 x=10 y=0 width=8 height=20 xoffset=-1 yoffset=5 xadvance=9 page=0\n"
            "kerning first=48 second=49 amount=-2\n");
        scene = runScene();
    }
    zen::Ptr<zen::Scene> scene;
};

TEST_F(LabelTest, BitmapGlyphBoxesFollowOffsetsAdvancesAndKerning)
{
    zen::Ptr<zen::BitmapLabel> label = zen::BitmapLabel::create("01", "digits.fnt");
    ASSERT_TRUE(label);
    // Font pixels over the content scale: 12 - 2 + 9 = 19 pixels wide, one 40-pixel line.
    EXPECT_EQ(label->getContentSize(), (zen::Size{9.5f, 20}));
    const auto& glyphs = label->getGlyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    // Font offsets run down from the top of the line and boxes run up from the bottom. In font
    // pixels the lower edge is 40 - 5 - 20 = 15, and halving gives 7.5; the x offset of 1 gives
    // 0.5.
    EXPECT_EQ(glyphs[0].box, (zen::Rect{0.5f, 7.5f, 5, 10}));
    // The pen stands at 12 - 2 = 10 after the advance and the kerning, and the offset of -1 puts
    // the box at 9 pixels, which is 4.5 units.
    EXPECT_EQ(glyphs[1].box, (zen::Rect{4.5f, 7.5f, 4, 10}));
    // The source rectangle stays in page pixels and is not divided by the content scale.
    EXPECT_EQ(glyphs[1].source, (zen::Rect{10, 0, 8, 20}));

    label->setAnchorPoint({0, 0});
    label->setPosition(100, 100);
    label->setScale(2);
    label->setColor({255, 0, 0});
    scene->addChild(label);
    zen::Image shot = zen::renderStage(zen::Stage::instance());
    // Scaled twice: '0' covers x 101..111 and y 115..135 in design units.
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {102, 116}), {255, 0, 0, 255}));
    // The box of '1' starts at 100 + 4.5 * 2 = 109 and is 8 wide, so it covers x 109..117. This
    // point is near its top right corner, and the one at 117.5 below lies just outside.
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {116, 134}), {255, 0, 0, 255}));
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {100.5f, 125}), kBlack)) << "left of the first box";
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {105, 114}), kBlack)) << "below the boxes";
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {105, 136}), kBlack)) << "above the boxes";
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {117.5f, 125}), kBlack)) << "right of the last box";

    label->setString("1\n00");
    // The width is that of the longest line: two zeros advance 24 pixels, or 12 units, against 4.5
    // for the single 1. Two lines of 20 units give 40, and the line break itself makes no glyph.
    EXPECT_EQ(label->getContentSize(), (zen::Size{12, 40}));
    EXPECT_EQ(label->getGlyphs().size(), 3u);
    label->setString("0x1");
    EXPECT_EQ(label->getGlyphs().size(), 2u) << "a character the font lacks takes no room";
}

TEST_F(LabelTest, MissingFontFailsCleanly)
{
    zen::LogCapture log;
    EXPECT_FALSE(zen::BitmapLabel::create("1", "none.fnt"));
    // This font file can be read but its page image is missing, so creation fails at a later step
    // than for none.fnt, and the log has to name the image.
    testsupport::writeText(dir.str() + "nopage.fnt",
                           "common lineHeight=4 base=3\npage id=0 file=\"gone.png\"\n");
    EXPECT_FALSE(zen::BitmapLabel::create("1", "nopage.fnt"));
    EXPECT_TRUE(log.contains("none.fnt"));
    EXPECT_TRUE(log.contains("gone.png"));
}

TEST_F(LabelTest, SystemLabelInkSitsInsideItsBoxInItsColour)
{
    scene->addChild(zen::ColorLayer::create({255, 255, 255, 255}));
    zen::Ptr<zen::SystemLabel> label = zen::SystemLabel::create("HH", "Arial-BoldMT", 24);
    label->setColor({0, 0, 0});
    // The anchor puts the middle of the right edge at the position, so the box spans 200 - width
    // to 200 across and is centred on 300. The inside test below is built from this.
    label->setAnchorPoint({1, 0.5f});
    label->setPosition(200, 300);
    scene->addChild(label);
    zen::Size size = label->getContentSize();
    EXPECT_GT(size.width, 20);
    EXPECT_GT(size.height, 20);
    EXPECT_LT(size.height, 40);

    zen::Image shot = zen::renderStage(zen::Stage::instance());
    int dark = 0, darkOutside = 0;
    // Half a unit is one frame pixel, so the loop visits each pixel of the area once. The area
    // reaches past the box on both sides so that stray ink would be found.
    for (float x = 150; x < 250; x += 0.5f) {
        for (float y = 280; y < 320; y += 0.5f) {
            // The ground is white and the ink black, so a low red value alone marks a pixel as
            // ink.
            if (pixelAtDesign(shot, {x, y}).r < 100) {
                bool inside = x >= 200 - size.width && x <= 200 && y >= 300 - size.height / 2 &&
                              y <= 300 + size.height / 2;
                (inside ? dark : darkOutside)++;
            }
        }
    }
    EXPECT_GT(dark, 100);
    EXPECT_EQ(darkOutside, 0);

    float width = size.width;
    label->setString("HHHH");
    // A little under twice the width is allowed, since letter spacing need not make four letters
    // exactly double two.
    EXPECT_GT(label->getContentSize().width, width * 1.8f);
    label->setString("");
    EXPECT_EQ(label->getContentSize().width, 0);
}

TEST_F(LabelTest, SystemLabelTexelsAreStraightWhiteTextEdgeToEdgeAndBlendAsSuch)
{
    // One face with ascenders and descenders at both ends; two faces and two centred lines.
    for (const char* text : {"Wj|_gW", "AB\xE3\x81\x82y\nx"}) {
        // The second text mixes Latin letters with a Japanese one, which brings in another face,
        // and its lines differ in length.
        SCOPED_TRACE(text);
        zen::Ptr<zen::SystemLabel> label = zen::SystemLabel::create(text, "Arial-BoldMT", 15);
        ASSERT_TRUE(label->getTexture());
        zen::Image texels = label->getTexture()->toImage();
        // The same text through a picture in memory and the general upload.
        zen::Image picture = zen::renderSystemText("Arial-BoldMT", 30, text);
        zen::Image reference = zen::Texture::createFromImage(picture, zen::PixelFormat::RGBA8888)->toImage();
        ASSERT_EQ(texels.width(), reference.width());
        ASSERT_EQ(texels.height(), reference.height());
        // Edge to edge: as wide as the text measures, a whole line high per line.
        EXPECT_EQ(texels.width(), zen::systemTextWidth("Arial-BoldMT", 30, text));
        int lines = std::strchr(text, '\n') != nullptr ? 2 : 1;
        // The height follows from the line count and not from the ink, so a line without
        // descenders is just as tall.
        EXPECT_EQ(texels.height(), lines * zen::systemFontMetrics("Arial-BoldMT", 30).lineHeight);
        int partial = 0, mismatched = 0, tinted = 0;
        for (int y = 0; y < texels.height(); ++y) {
            for (int x = 0; x < texels.width(); ++x) {
                zen::Color4B t = texels.pixel(x, y);
                mismatched += !(t == reference.pixel(x, y));
                // White wherever there is ink, whatever its alpha, and nothing where there is none.
                tinted +=
                    t.a == 0 ? !(t == zen::Color4B{0, 0, 0, 0}) : (t.r != 255 || t.g != 255 || t.b != 255);
                partial += t.a > 0 && t.a < 255;
            }
        }
        EXPECT_EQ(mismatched, 0);
        EXPECT_EQ(tinted, 0);
        EXPECT_GT(partial, 50) << "smoothed edges";

        // Drawn at one texel a pixel, in a colour at part opacity, over a coloured ground: each
        // frame pixel is the ground blended with the colour by the texel's alpha, and the ground
        // shows all round.
        const zen::Color4B ground{20, 60, 200, 255};
        const zen::Color3B ink{250, 120, 10};
        const uint8_t opacity = 200;
        // Both texts share one scene, so the label and ground of the previous round have to go
        // first.
        scene->removeAllChildren();
        scene->addChild(zen::ColorLayer::create(ground));
        label->setAnchorPoint({0, 0});
        label->setPosition(50, 300);
        label->setColor(ink);
        label->setOpacity(opacity);
        scene->addChild(label);
        zen::Image shot = zen::renderStage(zen::Stage::instance());
        // With its anchor at the bottom left, the label's top edge is half its texel height above
        // y = 300. designToFrame turns that corner into frame pixels, which count downwards like
        // the texel rows.
        zen::Vec2 topLeft = zen::Stage::instance().getView()->designToFrame(
            {50, 300 + static_cast<float>(texels.height()) / 2});
        int left = static_cast<int>(std::lround(topLeft.x)), top = static_cast<int>(std::lround(topLeft.y));
        int wrong = 0;
        // The loop runs two pixels past each edge, where the bare ground is expected. That needs
        // Image::pixel to give an alpha of 0 for positions outside the picture.
        for (int y = -2; y < texels.height() + 2; ++y) {
            for (int x = -2; x < texels.width() + 2; ++x) {
                // Texel alpha and label opacity multiply. A solid texel gives 200 / 255, about
                // 0.784, so red becomes 20 + 230 * 0.784, about 200, and the whole pixel is near
                // (200, 107, 51).
                float a = static_cast<float>(texels.pixel(x, y).a) * opacity / (255.0f * 255.0f);
                auto mix = [a](uint8_t under, uint8_t over) {
                    return static_cast<uint8_t>(std::lround(under + (over - under) * a));
                };
                zen::Color4B want{mix(ground.r, ink.r), mix(ground.g, ink.g), mix(ground.b, ink.b), 255};
                // The tolerance of 3 leaves room for the renderer rounding at other steps than
                // this formula does.
                wrong += !colorNear(shot.pixel(left + x, top + y), want, 3);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
