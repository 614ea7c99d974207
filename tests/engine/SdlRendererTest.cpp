/*
 * Draws into a small offscreen SDL renderer and reads the pixels back to check batching, blending,
 * solid fills, uploads in bands, clipping and screenshots. The fixture begins a frame on black
 * before each test. Its helpers accept y-up coordinates and flip them for drawing, clipping and
 * sampling, so a test can use one coordinate system throughout. The tests issue their draws in
 * order, read the frame once and compare single pixels, mostly with a small tolerance for
 * rounding.
 */
#include "enginehost/sdl/SdlRenderer.h"
#include "engine/Image.h"
#include "engine/Texture.h"
#include "support/RenderCheck.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// The flip and the pixel lookup both depend on the height, so the target has to be created with
// exactly this size.
constexpr int kW = 64;
constexpr int kH = 48;

::testing::AssertionResult near(zen::Color4B got, zen::Color4B want, int tolerance = 2)
{
    return testsupport::colorNear(got, want, tolerance);
}

class SdlRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        renderer = zen::SdlRenderer::createOffscreen(kW, kH);
        ASSERT_TRUE(renderer);
        // Has to come before any drawing. The opaque black clear is why untouched pixels read as
        // 0, 0, 0, 255.
        renderer->beginFrame({kW, kH}, {0, 0, 0, 1});
    }
    // The tests think in y-up coordinates, as nodes do; pixels run down.
    const zen::AffineTransform flip{1, 0, 0, -1, 0, static_cast<float>(kH)};
    // pushClip takes no transform, so the rectangle is flipped here: y 0..24 becomes rows 24..48.
    void clip(zen::Rect r) { renderer->pushClip(flip.apply(r)); }
    // Pixel colour at world point (x, y).
    zen::Color4B at(const zen::Image& img, int x, int y) { return img.pixel(x, kH - 1 - y); }

    // With a texture, stretches the whole of it over r and tints it with c; with null, paints r in
    // the plain colour.
    void fill(const zen::Texture* tex, zen::Rect r, zen::Color4B c)
    {
        if (tex) {
            zen::TexturedQuad q;
            q.texture = tex;
            q.source = {0, 0, static_cast<float>(tex->pixelsWide()), static_cast<float>(tex->pixelsHigh())};
            q.dest = r;
            q.color = c;
            renderer->drawTexturedQuad(flip, q);
        } else {
            renderer->fillRect(flip, r, c);
        }
    }

    std::unique_ptr<zen::SdlRenderer> renderer;
};

TEST_F(SdlRendererTest, RunsOfOneTextureBecomeOneCall)
{
    zen::Image img(2, 2);
    img.setPixel(0, 0, {255, 0, 0, 255});
    img.setPixel(1, 0, {0, 255, 0, 255});
    img.setPixel(0, 1, {0, 0, 255, 255});
    img.setPixel(1, 1, {255, 255, 255, 255});
    auto a = zen::Texture::createFromImage(img, zen::PixelFormat::RGBA8888);
    auto b = zen::Texture::createFromImage(zen::Image(1, 1, {255, 255, 0, 255}), zen::PixelFormat::RGBA8888);
    ASSERT_TRUE(a && b);

    // The draws run a, a, b, a. Just the neighbouring pair can share a call, since merging the
    // last a with the first two would change the drawing order: 3 calls for 4 quads.
    fill(a, {0, 0, 16, 16}, {255, 255, 255, 255});
    fill(a, {20, 0, 16, 16}, {255, 255, 255, 255});
    fill(b, {40, 0, 8, 8}, {255, 255, 255, 255});
    fill(a, {0, 20, 8, 8}, {255, 255, 255, 255});
    // Read before the counts, as the pixels need the last run to have been drawn as well.
    zen::Image out = renderer->readPixels();
    EXPECT_EQ(renderer->frameStats().drawCalls, 3);
    EXPECT_EQ(renderer->frameStats().quads, 4);

    // Texture rows run down the picture: its first row is the quad's top.
    EXPECT_TRUE(near(at(out, 4, 12), {255, 0, 0, 255}));
    // Each texel covers 8 x 8 pixels, so (12, 12) lies in the top right one and (4, 4) in the
    // bottom left one.
    EXPECT_TRUE(near(at(out, 12, 12), {0, 255, 0, 255}));
    EXPECT_TRUE(near(at(out, 4, 4), {0, 0, 255, 255}));
    EXPECT_TRUE(near(at(out, 32, 4), {255, 255, 255, 255}));
    EXPECT_TRUE(near(at(out, 44, 4), {255, 255, 0, 255}));
    // This lies in the gap between the first two quads, x 16..20, which one joint call must not
    // fill.
    EXPECT_TRUE(near(at(out, 18, 8), {0, 0, 0, 255}));
}

TEST_F(SdlRendererTest, AnOpaqueQuadIsCopiedOnlyWithAnOpaqueColourAndBlendingResumesAfterIt)
{
    auto solid = zen::Texture::createFromImage(zen::Image(4, 4, {200, 40, 40, 255}), zen::PixelFormat::RGBA8888);
    ASSERT_TRUE(solid);
    fill(nullptr, {0, 0, kW, kH}, {0, 0, 255, 255});
    auto draw = [&](zen::Rect r, zen::Color4B c) {
        zen::TexturedQuad q;
        q.texture = solid.get();
        q.source = {0, 0, 4, 4};
        q.dest = r;
        q.color = c;
        // The flag speaks for the texture's pixels alone; the colour's alpha can still make the
        // quad translucent.
        q.opaque = true;
        renderer->drawTexturedQuad(flip, q);
    };
    draw({0, 0, 16, 16}, {255, 255, 255, 255});
    draw({20, 0, 16, 16}, {255, 255, 255, 128}); // a fading quad still blends
    fill(solid.get(), {40, 0, 16, 16}, {255, 255, 255, 128}); // and so does the next one
    zen::Image out = renderer->readPixels();
    EXPECT_TRUE(near(at(out, 8, 8), {200, 40, 40, 255}));
    // Half of 200, 40, 40 over half of blue: 200 * 128 / 255 is 100, 40 gives 20, and blue is 20 +
    // 127 = 147.
    EXPECT_TRUE(near(at(out, 28, 8), {100, 20, 147, 255}, 3));
    EXPECT_TRUE(near(at(out, 48, 8), {100, 20, 147, 255}, 3));
}

TEST_F(SdlRendererTest, TintAndOpacityModulateAndBlend)
{
    auto white =
        zen::Texture::createFromImage(zen::Image(4, 4, {255, 255, 255, 255}), zen::PixelFormat::RGBA8888);
    fill(nullptr, {0, 0, kW, kH}, {0, 0, 200, 255});
    fill(white, {0, 0, 20, 20}, {255, 128, 0, 255});    // tint only
    fill(white, {30, 0, 20, 20}, {255, 255, 255, 128}); // half opacity over blue
    fill(nullptr, {0, 30, 20, 10}, {255, 0, 0, 0});     // fully transparent
    zen::Image out = renderer->readPixels();
    EXPECT_TRUE(near(at(out, 10, 10), {255, 128, 0, 255}));
    // White at 128 / 255 adds 128 to each channel, and the background keeps 200 * 127 / 255, about
    // 100, in blue: 228.
    EXPECT_TRUE(near(at(out, 40, 10), {128, 128, 228, 255}, 3));
    EXPECT_TRUE(near(at(out, 10, 35), {0, 0, 200, 255}));
}

TEST_F(SdlRendererTest, SolidFillsCoverThePixelsOfTheirCentresAndKeepTheirPlaceAmongQuads)
{
    auto red = zen::Texture::createFromImage(zen::Image(4, 4, {255, 0, 0, 255}), zen::PixelFormat::RGBA8888);
    ASSERT_TRUE(red);
    fill(nullptr, {0, 0, kW, kH}, {0, 0, 255, 255});
    fill(red, {0, 0, 16, 16}, {255, 255, 255, 255});
    fill(red, {30, 0, 4, 4}, {255, 255, 255, 255});
    // Spans x 8..24, so its left half covers the red quad and its right half the blue background.
    fill(nullptr, {8, 0, 16, 16}, {255, 255, 255, 128}); // over the quad before it, blended
    fill(red, {20, 0, 4, 4}, {255, 255, 255, 255});      // the quad after it lies on top
    // A pixel is filled when its centre is inside. For x 30.4..40.6 that is columns 30 (centre
    // 30.5) to 40 (40.5), but not 41. For y 20.6..25.9 it is rows 21 to 25, as the centre of row
    // 20, 20.5, falls just short.
    fill(nullptr, {30.4f, 20.6f, 10.2f, 5.3f}, {0, 255, 0, 255});
    // A fill turned a quarter: x 56..60, y 0..8.
    renderer->fillRect(zen::AffineTransform{0, 1, -1, 0, 60, 0}.then(flip), {0, 0, 8, 4}, {255, 255, 0, 255});
    zen::Image out = renderer->readPixels();

    struct Case {
        const char* what;
        int x, y;
        zen::Color4B color;
    } cases[] = {
        {"the quad under the translucent fill", 4, 4, {255, 0, 0, 255}},
        {"half white over the quad", 12, 4, {255, 128, 128, 255}},
        {"half white over the background", 16, 12, {128, 128, 255, 255}},
        {"the quad drawn after the fill", 22, 2, {255, 0, 0, 255}},
        {"a quad drawn before an opaque fill elsewhere", 32, 2, {255, 0, 0, 255}},
        {"a fractional fill's first column and row", 30, 21, {0, 255, 0, 255}},
        {"its last column and row", 40, 25, {0, 255, 0, 255}},
        {"the column past its right edge", 41, 23, {0, 0, 255, 255}},
        {"the row below it", 35, 20, {0, 0, 255, 255}},
        {"the row above it", 35, 26, {0, 0, 255, 255}},
        {"the turned fill", 58, 6, {255, 255, 0, 255}},
        {"beside the turned fill", 58, 10, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(at(out, c.x, c.y), c.color, 3)) << c.what;
    }
}

TEST_F(SdlRendererTest, ATextureUploadedAheadInBandsDrawsAsOneUploadedOnFirstDraw)
{
    // Rows of their own colours, some half transparent, kept at 4 bits a channel.
    zen::Image img(16, 100);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // With y below 100 and x below 16, the values stay within 57..255 for green and at
            // most 198 and 240 for red and blue, so no cast wraps. Alpha 136 is 8 * 17, which 4
            // bits hold exactly.
            img.setPixel(x, y,
                         {static_cast<uint8_t>(y * 2), static_cast<uint8_t>(255 - y * 2),
                          static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y % 3 == 0 ? 136 : 255)});
        }
    }
    auto plain = zen::Texture::createFromImage(img, zen::PixelFormat::RGBA4444);
    auto ahead = zen::Texture::createFromImage(img, zen::PixelFormat::RGBA4444);
    // Prepares one of the twins; the other is left alone to be uploaded by its first draw.
    ahead->prepareUpload();

    // No time to spare: a band of the fewest rows each call, until the last row is up.
    int calls = 1;
    while (!renderer->uploadAhead(*ahead, 0)) {
        ASSERT_TRUE(renderer->needsUpload(*ahead));
        // Bounds the loop, so an upload that makes no progress fails the test and does not hang
        // it.
        ASSERT_LT(++calls, 100);
    }
    // At least three calls, which shows that the picture really went up in bands.
    EXPECT_GT(calls, 2);
    EXPECT_FALSE(renderer->needsUpload(*ahead));
    EXPECT_TRUE(renderer->needsUpload(*plain));
    EXPECT_TRUE(renderer->uploadAhead(*ahead, 0)) << "nothing left to upload";

    fill(nullptr, {0, 0, kW, kH}, {0, 0, 200, 255});
    fill(plain, {0, 0, 16, kH}, {255, 255, 255, 255});
    fill(ahead, {20, 0, 16, kH}, {255, 255, 255, 255});
    zen::Image out = renderer->readPixels();
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Exact, without tolerance: both quads have the same size, rows and background, so the
            // way of uploading must leave no trace.
            ASSERT_EQ(at(out, 20 + x, y), at(out, x, y)) << x << "," << y;
        }
    }
    // Guards against two equally blank quads passing the loop above.
    EXPECT_NE(at(out, 0, 0), at(out, 0, kH - 1));
}

TEST_F(SdlRendererTest, ClipsNestAndAnEmptyClipDrawsNothing)
{
    clip({0, 0, 32, kH});
    clip({16, 0, 40, 24}); // intersects to x 16..32, y 0..24
    // Asks for the whole target, but just the intersection, x 16..32 and y 0..24, may turn red.
    fill(nullptr, {0, 0, kW, kH}, {255, 0, 0, 255});
    // Brings back the outer clip, x 0..32, not an unclipped target.
    renderer->popClip();
    fill(nullptr, {0, 30, kW, 10}, {0, 255, 0, 255}); // outer clip only
    // Shares nothing with the outer clip. An empty clip has to block drawing, and must not be
    // taken for no clip at all.
    clip({100, 100, 10, 10});                         // outside everything
    fill(nullptr, {0, 0, kW, kH}, {255, 255, 255, 255});
    renderer->popClip();
    // The third pop for three pushes; after it the whole target can be drawn on again.
    renderer->popClip();
    fill(nullptr, {60, 40, 4, 4}, {0, 0, 255, 255}); // no clip left
    zen::Image out = renderer->readPixels();
    EXPECT_TRUE(near(at(out, 20, 10), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(out, 10, 10), {0, 0, 0, 255}));
    EXPECT_TRUE(near(at(out, 40, 10), {0, 0, 0, 255}));
    // Inside the outer clip but above the inner one, and below the green band that starts at y 30.
    EXPECT_TRUE(near(at(out, 20, 27), {0, 0, 0, 255}));
    EXPECT_TRUE(near(at(out, 10, 35), {0, 255, 0, 255}));
    EXPECT_TRUE(near(at(out, 40, 35), {0, 0, 0, 255}));
    EXPECT_TRUE(near(at(out, 62, 42), {0, 0, 255, 255}));
}

TEST_F(SdlRendererTest, ScreenshotIsTheFrameAsPng)
{
    testsupport::TempDir dir;
    fill(nullptr, {0, 0, 10, 10}, {10, 200, 30, 255});
    std::string path = dir.str() + "shot.png";
    ASSERT_TRUE(renderer->saveScreenshot(path));
    auto back = zen::Image::loadFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), kW);
    EXPECT_EQ(back->height(), kH);
    // Image rows run down, so row 43 is world y 4, inside the filled square. PNG is lossless,
    // hence the exact comparison.
    EXPECT_EQ(back->pixel(5, kH - 5), (zen::Color4B{10, 200, 30, 255}));
    EXPECT_EQ(back->pixel(30, 5), (zen::Color4B{0, 0, 0, 255}));
    // A missing directory makes the save report failure; it is not created.
    EXPECT_FALSE(renderer->saveScreenshot(dir.str() + "no/such/dir/shot.png"));
}

} // namespace
