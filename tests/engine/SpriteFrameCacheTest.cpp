/*
 * Writes small sheets and pictures into the fixture's directory, loads them by bare name through
 * the sprite frame cache and the texture cache, and checks what the two then hold. A list goes in
 * through addFrames, which takes its picture from the texture cache and files the frames by name;
 * removeFrames takes them out again. Both caches are singletons, so the size checks count on
 * starting from empty caches.
 */
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SpriteFrame.h"
#include "engine/Stage.h"
#include "engine/Texture.h"
#include "support/ResourceFixture.h"
#include "support/SheetFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

using testsupport::SheetFrame;

class SpriteFrameCacheTest : public testsupport::ResourceFixture<> {
protected:
    // The size matters more than the colour: frames must lie within 32 x 16, and outside.plist
    // below is built to miss it.
    zen::Image picture{32, 16, {10, 20, 30, 255}};
};

TEST_F(SpriteFrameCacheTest, ReadsFormatsTwoAndThree)
{
    // The turned frame states its upright size, and rect() must report that same 6 x 4. The
    // trimmed one is a 4 x 6 piece of a 10 x 12 picture.
    const std::vector<SheetFrame> frames = {
        {"plain.png", 0, 0, 8, 8},
        {"turned.png", 8, 0, 6, 4, true},
        {"trimmed.png", 16, 0, 4, 6, false, 1.5f, -2.0f, 10, 12},
    };
    // Both passes use the same frame names. On the second the names are still cached from sheet2,
    // so the texture check at the end of the loop holds only if sheet3's frames have replaced
    // them.
    for (int format : {2, 3}) {
        SCOPED_TRACE(format);
        std::string name = "sheet" + std::to_string(format);
        testsupport::writeSheet(dir.str(), name, picture, frames, format);
        auto& cache = zen::SpriteFrameCache::instance();
        ASSERT_TRUE(cache.addFrames(name + ".plist"));
        EXPECT_TRUE(cache.isLoaded(name + ".plist"));

        zen::SpriteFrame* turned = cache.frame("turned.png");
        ASSERT_NE(turned, nullptr);
        EXPECT_TRUE(turned->rotated());
        EXPECT_EQ(turned->rect(), (zen::Rect{8, 0, 6, 4}));
        EXPECT_EQ(turned->texture()->pixelsWide(), 32);

        zen::SpriteFrame* trimmed = cache.frame("trimmed.png");
        ASSERT_NE(trimmed, nullptr);
        EXPECT_FALSE(trimmed->rotated());
        EXPECT_EQ(trimmed->offset(), (zen::Vec2{1.5f, -2.0f}));
        EXPECT_EQ(trimmed->originalSize(), (zen::Size{10, 12}));
        EXPECT_EQ(cache.frame("plain.png")->originalSize(), (zen::Size{8, 8}));
        // The picture comes from the metadata's file name and is shared through the texture cache.
        EXPECT_EQ(zen::TextureCache::instance().find(name + ".png"), turned->texture());
    }
}

TEST_F(SpriteFrameCacheTest, RemovesOnlyTheFramesOfItsOwnList)
{
    testsupport::writeSheet(dir.str(), "a", picture,
                            {{"shared.png", 0, 0, 4, 4}, {"only_a.png", 4, 0, 4, 4}});
    testsupport::writeSheet(dir.str(), "b", picture, {{"shared.png", 8, 0, 4, 4}});
    auto& cache = zen::SpriteFrameCache::instance();
    ASSERT_TRUE(cache.addFrames("a.plist"));
    ASSERT_TRUE(cache.addFrames("b.plist", "a.png")); // an explicit picture overrides the metadata
    EXPECT_EQ(cache.frame("shared.png")->rect().origin.x, 8);
    EXPECT_EQ(zen::TextureCache::instance().size(), 1u);

    // Both lists name shared.png, but b was added later and now owns it. Removing by name alone
    // would delete b's frame too.
    cache.removeFrames("a.plist");
    EXPECT_FALSE(cache.isLoaded("a.plist"));
    EXPECT_EQ(cache.frame("only_a.png"), nullptr);
    ASSERT_NE(cache.frame("shared.png"), nullptr) << "b's frame under the same name stays";
    cache.removeFrames("b.plist");
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(SpriteFrameCacheTest, BadListsFailWithALogLineAndAddNothing)
{
    testsupport::writeSheet(dir.str(), "good", picture, {{"x.png", 0, 0, 4, 4}});
    testsupport::writeText(dir.str() + "notxml.plist", "<plist><dict>");
    testsupport::writeText(dir.str() + "noframes.plist",
                           "<plist><dict><key>metadata</key><dict/></dict></plist>");
    // bad.png has one number for its size in place of two; ok.png before it shows whether frames
    // read ahead of the error are kept.
    testsupport::writeText(
        dir.str() + "badrect.plist",
        "<plist><dict><key>frames</key><dict>"
        "<key>ok.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string></dict>"
        "<key>bad.png</key><dict><key>frame</key><string>{{0,0},{4}}</string></dict>"
        "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>");
    // The frame spans x 30 to 38 on a picture 32 wide.
    testsupport::writeText(
        dir.str() + "outside.plist",
        "<plist><dict><key>frames</key><dict>"
        "<key>big.png</key><dict><key>frame</key><string>{{30,0},{8,8}}</string></dict>"
        "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>");
    testsupport::writeText(dir.str() + "nopicture.plist",
                           "<plist><dict><key>frames</key><dict/><key>metadata</key><dict>"
                           "<key>textureFileName</key><string>absent.png</string></dict></dict></plist>");
    struct Case {
        const char* plist;
        const char* texture;
        const char* logged;
    };
    // Where a written list is at fault, good.png is passed so that a missing picture cannot be the
    // reason. The last row is the reverse: a sound list whose explicit picture is absent must
    // fail, not fall back to the metadata's.
    const Case cases[] = {
        {"missing.plist", nullptr, "not found"},     {"notxml.plist", "good.png", "malformed"},
        {"noframes.plist", "good.png", "no frames"}, {"badrect.plist", "good.png", "bad.png"},
        {"outside.plist", "good.png", "outside"},    {"nopicture.plist", nullptr, "absent.png"},
        {"good.plist", "absent.png", "absent.png"},
    };
    auto& cache = zen::SpriteFrameCache::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plist);
        zen::LogCapture log;
        bool ok = c.texture ? cache.addFrames(c.plist, c.texture) : cache.addFrames(c.plist);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(cache.isLoaded(c.plist));
        EXPECT_TRUE(log.contains(c.logged));
    }
    EXPECT_EQ(cache.frame("ok.png"), nullptr) << "a list with one bad frame adds none of them";
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(SpriteFrameCacheTest, TextureCacheHonoursTheDefaultPixelFormat)
{
    zen::Image img(2, 1);
    img.setPixel(0, 0, {200, 100, 17, 255});
    // Alpha 136 is 0x88: four bits keep 0x8, which widens to 8 x 17 = 136, so this pixel comes
    // back unchanged.
    img.setPixel(1, 0, {255, 0, 0, 136});
    ASSERT_TRUE(img.savePng(dir.str() + "c.png"));
    auto& textures = zen::TextureCache::instance();

    zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA4444);
    zen::Ptr<zen::Texture> reduced = textures.load("c.png");
    // Put back before the second load below, which shows that a cached texture keeps its format
    // when the default has changed since.
    zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA8888);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->pixelFormat(), zen::PixelFormat::RGBA4444);
    // Four bits a channel: 200 -> 0xC -> 204, 100 -> 0x6 -> 102, 17 -> 0x1 -> 17.
    EXPECT_EQ(reduced->toImage().pixel(0, 0), (zen::Color4B{204, 102, 17, 255}));
    EXPECT_EQ(reduced->toImage().pixel(1, 0), (zen::Color4B{255, 0, 0, 136}));
    EXPECT_EQ(textures.load("c.png"), reduced) << "a second load is the cached texture";

    // Without this removal the next load would return the reduced texture again.
    EXPECT_TRUE(textures.remove("c.png"));
    EXPECT_FALSE(textures.remove("c.png"));
    zen::Ptr<zen::Texture> full = textures.load("c.png");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->toImage().pixel(0, 0), (zen::Color4B{200, 100, 17, 255}));
    EXPECT_FALSE(textures.load("nothing.png"));
}

} // namespace
