/*
 * Checks that pictures and textures are decoded, stored and saved by whichever backend set is
 * installed. A custom set counts its calls and keeps pixels unrounded, so both the counters and
 * the colours read back show which set did the work. The same PNG is then loaded under a set whose
 * makers are all empty, where the headless behaviour must appear. Each set is installed for one
 * inner scope only.
 */
#include "engine/Backends.h"
#include "engine/Image.h"
#include "engine/Texture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Pixels kept as they come, so that a texture read back shows whose store it went through.
struct PlainStore : zen::TextureStore {
    explicit PlainStore(zen::Image pixels) : m_pixels(std::move(pixels)) {}
    [[nodiscard]] zen::Image toImage() const override { return m_pixels; }
    zen::Image m_pixels;
};

// Installs a set for the length of a scope and puts the former one back in the destructor, so the
// restore also happens when a failed ASSERT leaves the test early. The lambdas in the test hold
// references to local counters, so their set must not stay installed after the test ends.
struct InstalledSet {
    explicit InstalledSet(zen::Backends set) : previous(zen::installBackends(std::move(set))) {}
    ~InstalledSet() { zen::installBackends(std::move(previous)); }
    zen::Backends previous;
};

TEST(BackendPictures, TexturesAndFilesGoThroughTheInstalledSetAndEmptyMakersFallBackToTheHeadlessOnes)
{
    testsupport::TempDir dir;
    const std::string png = dir.str() + "2x1.png";
    zen::Image source(2, 1, {200, 10, 30, 255});
    source.setPixel(1, 0, {0, 0, 255, 128});
    // Written before the custom set is installed, so it does not count towards saved.
    ASSERT_TRUE(source.savePng(png)) << "the headless set writes PNGs";

    int stored = 0, decoded = 0, saved = 0;
    zen::Backends own;
    own.textureStore = [&](const zen::Image& image, zen::PixelFormat) {
        ++stored;
        return std::make_unique<PlainStore>(image);
    };
    own.decodeImage = [&](std::string_view bytes) {
        ++decoded;
        return zen::headlessBackends().decodeImage(bytes);
    };
    // Counts the call and then reports failure, so the false that savePng returns below must have
    // come from this maker.
    own.savePng = [&](const zen::Image&, const std::string&) { return ++saved, false; };
    {
        InstalledSet installed(own);
        // RGBA4444 would round the colours in SDL's store; this one keeps them.
        zen::Ptr<zen::Texture> texture = zen::Texture::createFromFile(png, zen::PixelFormat::RGBA4444);
        ASSERT_TRUE(texture);
        EXPECT_NE(dynamic_cast<PlainStore*>(texture->store()), nullptr);
        EXPECT_EQ(texture->toImage().pixel(0, 0), (zen::Color4B{200, 10, 30, 255}));
        EXPECT_EQ(texture->pixelsWide(), 2);
        EXPECT_EQ(texture->key(), png);
        EXPECT_FALSE(source.savePng(png + ".again"));
        // Read before the two failing loads below, which may call the makers again. Loading one
        // file takes one decode and one store, and the refused save adds one.
        EXPECT_EQ((std::array{stored, decoded, saved}), (std::array{1, 1, 1}));
        EXPECT_FALSE(zen::Texture::createFromImage(zen::Image{}, zen::PixelFormat::RGBA8888)) << "an empty image";
        EXPECT_FALSE(zen::Texture::createFromFile(png + ".missing", zen::PixelFormat::RGBA8888));
    }
    {
        InstalledSet installed(zen::Backends{}); // every maker empty: the headless set's
        zen::Ptr<zen::Texture> texture = zen::Texture::createFromFile(png, zen::PixelFormat::RGBA4444);
        ASSERT_TRUE(texture);
        EXPECT_EQ(dynamic_cast<PlainStore*>(texture->store()), nullptr);
        // Each channel keeps its top 4 bits, which are then spread over 8 by multiplying by 17:
        // 200 becomes 12 and then 204, 10 becomes 0, 30 becomes 1 and then 17, and 255 stays 255.
        // Rounding to the nearest step would have turned 10 into 17.
        EXPECT_EQ(texture->toImage().pixel(0, 0), (zen::Color4B{204, 0, 17, 255})) << "4 bits a channel";
        EXPECT_FALSE(zen::Image::decode("not a picture"));
    }
}

} // namespace
