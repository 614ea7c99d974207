// The texture cache's decoding ahead and its textures kept aside, on real PNG files.
#include "engine/Stage.h"
#include "engine/Texture.h"
#include "support/ResourceFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Gives each test a small PNG on disk and the process-wide cache to load it through. As the cache
// and the stage's default format outlive a test, whatever a test changes there has to be put back
// in TearDown().
class TextureCacheTest : public testsupport::ResourceFixture<> {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        zen::Image img(3, 2, {10, 20, 30, 255});
        // This pixel's red and green change when cut to 4 bits per channel, so its value tells
        // whether a texture really was converted.
        img.setPixel(2, 1, {200, 100, 17, 136});
        ASSERT_TRUE(img.savePng(dir.str() + "p.png"));
    }
    void TearDown() override
    {
        cache.setKeptAsideBudget(64u << 20);
        zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA8888);
        ResourceFixture::TearDown();
    }
    // Taking the file away shows where a texture comes from: a load that still succeeds cannot
    // have read the disk.
    void unlink() { std::filesystem::remove(dir.str() + "p.png"); }

    zen::TextureCache& cache = zen::TextureCache::instance();
};

TEST_F(TextureCacheTest, APrefetchedFileLoadsInTheFormatOfTheLoad)
{
    EXPECT_FALSE(cache.prefetch("missing.png"));
    // Asked for ahead in the format of the load, and in another one.
    for (zen::PixelFormat ahead : {zen::PixelFormat::RGBA4444, zen::PixelFormat::RGBA8888}) {
        SCOPED_TRACE(static_cast<int>(ahead));
        // Without this the second round would find the texture loaded in the first and never use
        // its own prefetch.
        cache.clear();
        zen::Stage::instance().setDefaultPixelFormat(ahead);
        ASSERT_TRUE(cache.prefetch("p.png"));
        EXPECT_TRUE(cache.prefetch("p.png")) << "asked twice, decoded once";
        // The format set at the time of the load decides. In the second round the file was asked
        // for ahead as RGBA8888 and must still come out as RGBA4444.
        zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA4444);

        zen::Ptr<zen::Texture> t = cache.load("p.png");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->pixelFormat(), zen::PixelFormat::RGBA4444);
        EXPECT_EQ(t->pixelsWide(), 3);
        // Four bits n widen back to n * 17: 200 becomes 12 * 17 = 204 and 100 becomes 6 * 17 =
        // 102, while 17 and 136 are exact multiples and stay.
        EXPECT_EQ(t->toImage().pixel(2, 1), (zen::Color4B{204, 102, 17, 136}));
        EXPECT_EQ(cache.load("p.png"), t);
    }
}

TEST_F(TextureCacheTest, WhatWasDecodedAheadIsOfferedForUploadUntilItIsLoaded)
{
    zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA4444);
    ASSERT_TRUE(cache.prefetch("p.png"));
    // The decode runs on the cache's thread; load() would wait for it, madeAhead() does not.
    std::vector<zen::Ptr<zen::Texture>> ready;
    // Polls for about five seconds at least before giving up, and stops at the first texture
    // offered, so a slow decode does not fail the test.
    for (int i = 0; i < 500 && ready.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ready = cache.madeAhead();
    }
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0]->key(), "p.png");

    // Offered only in the format it would be loaded in.
    zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA8888);
    // The other format only hides the texture and does not drop it: after switching back, the load
    // returns this same one.
    EXPECT_TRUE(cache.madeAhead().empty());
    zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA4444);

    EXPECT_EQ(cache.load("p.png"), ready[0]) << "the load hands over the texture made ahead";
    EXPECT_TRUE(cache.madeAhead().empty());
}

TEST_F(TextureCacheTest, ARemovedTextureIsKeptAsideWithinTheBudget)
{
    // Holding this pointer to the end keeps the texture's address from being reused, so the
    // equality below really means the same texture.
    zen::Ptr<zen::Texture> first = cache.load("p.png");
    ASSERT_TRUE(first);
    EXPECT_TRUE(cache.remove("p.png"));
    EXPECT_EQ(cache.find("p.png"), nullptr);
    // 3 x 2 pixels at four bytes each make 24 bytes.
    EXPECT_EQ(cache.keptAsideBytes(), 3u * 2u * 4u);
    unlink();
    EXPECT_EQ(cache.load("p.png"), first) << "shown again without reading the file";
    EXPECT_EQ(cache.keptAsideBytes(), 0u);

    // Nothing is kept over the budget, nor in another format than the one now asked for.
    ASSERT_TRUE(cache.remove("p.png"));
    // Lowering the budget also drops what is already kept aside. The file is gone by now, so the
    // load has nothing left to fall back on.
    cache.setKeptAsideBudget(0);
    EXPECT_FALSE(cache.load("p.png"));

    zen::Image img(1, 1, {1, 2, 3, 255});
    ASSERT_TRUE(img.savePng(dir.str() + "q.png"));
    cache.setKeptAsideBudget(1024);
    ASSERT_TRUE(cache.load("q.png"));
    ASSERT_TRUE(cache.remove("q.png"));
    // The kept texture no longer fits the format asked for, so the load has to go back to q.png,
    // which is still on disk.
    zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA4444);
    zen::Ptr<zen::Texture> again = cache.load("q.png");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixelFormat(), zen::PixelFormat::RGBA4444);
}

TEST_F(TextureCacheTest, ClearDropsWhatWasDecodedAheadOrKeptAside)
{
    ASSERT_TRUE(cache.prefetch("p.png"));
    cache.clear();
    // With the file gone, the load could succeed only from a decode that outlived clear().
    unlink();
    EXPECT_FALSE(cache.load("p.png"));

    zen::Image img(1, 1, {1, 2, 3, 255});
    ASSERT_TRUE(img.savePng(dir.str() + "q.png"));
    ASSERT_TRUE(cache.load("q.png"));
    ASSERT_TRUE(cache.remove("q.png"));
    cache.removeUnused();
    EXPECT_EQ(cache.keptAsideBytes(), 0u);
}

} // namespace
