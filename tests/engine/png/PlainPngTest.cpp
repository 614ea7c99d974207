/*
 * Holds the engine's plain PNG decoder to libpng, pixel for pixel. Encoded bytes come from the
 * shipped assets or from libpng's own writer fed with made-up pixels, then go through both
 * decoders, and the two pictures are compared. Kinds the plain decoder does not take, and damaged
 * files, must give no picture from it; decodeImage, the general entry, is then checked to read the
 * former and to refuse those damaged files that libpng refuses too.
 */
#include "backends/sdl/SdlTexture.h"
#include "engine/Image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// libpng's reading, the reference: straight RGBA bytes.
std::optional<zen::Image> libpngRead(const std::string& bytes)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        return std::nullopt;
    }
    // Set between the two reading steps: it asks libpng to convert whatever the file holds to
    // 8-bit RGBA, so one comparison serves all kinds.
    png.format = PNG_FORMAT_RGBA;
    zen::Image out(static_cast<int>(png.width), static_cast<int>(png.height));
    if (png_image_finish_read(&png, nullptr, out.data(), static_cast<png_int_32>(png.width * 4), nullptr) == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    return out;
}

std::string libpngWrite(const std::vector<uint8_t>& pixels, int width, int height, png_uint_32 format)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = format;
    png_alloc_size_t size = 0;
    // The first pass only measures, the second writes into a buffer of that size and puts the
    // length used in `size`. The row stride of 0 means rows lie packed without gaps.
    EXPECT_NE(png_image_write_get_memory_size(png, size, 0, pixels.data(), 0, nullptr), 0);
    std::string bytes(size, '\0');
    EXPECT_NE(png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr), 0);
    bytes.resize(size);
    return bytes;
}

// Noise over gradients over flat runs, so that the writer picks every kind of row filter.
std::vector<uint8_t> testPixels(int width, int height, int channels)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                uint8_t& v = pixels[(static_cast<size_t>(y) * width + x) * channels + c];
                // Bands of eight rows take turns: rows 0 to 7 are noise, 8 to 15 a gradient, 16 to
                // 23 flat runs, and row 24 is noise again. A picture needs at least 17 rows to
                // hold all three. Values past 255 wrap.
                switch (y / 8 % 3) {
                case 0: v = static_cast<uint8_t>(random()); break;
                case 1: v = static_cast<uint8_t>(x * 3 + y * 5 + c * 40); break;
                default: v = static_cast<uint8_t>(c * 60 + (x / 16) * 9); break;
                }
            }
        }
    }
    return pixels;
}

bool samePixels(const zen::Image& a, const zen::Image& b)
{
    // Sizes are compared first, as memcmp would otherwise read past the smaller picture.
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), static_cast<size_t>(a.width()) * a.height() * 4) == 0;
}

// A chunk's CRC made right again after its bytes were changed.
void fixCrc(std::string& png, size_t chunkAt)
{
    // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC over type
    // and data; `chunkAt` is where the length starts. For the header chunk at 8, with 13 bytes of
    // data, the CRC covers 17 bytes from 12 and is stored at 29.
    const auto* p = reinterpret_cast<const unsigned char*>(png.data());
    const uint32_t length = uint32_t{p[chunkAt]} << 24 | uint32_t{p[chunkAt + 1]} << 16 |
                            uint32_t{p[chunkAt + 2]} << 8 | uint32_t{p[chunkAt + 3]};
    const uLong crc = crc32(0, p + chunkAt + 4, length + 4);
    for (int i = 0; i < 4; ++i) {
        png[chunkAt + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
}

TEST(PlainPng, EveryPictureTheGameShipsReadsAsLibpngReadsIt)
{
    int read = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZINDREL_TEST_ASSET_DIR)) {
        if (entry.path().extension() != ".png") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::optional<zen::Image> plain = zen::sdl::decodePlainPng(bytes);
        std::optional<zen::Image> reference = libpngRead(bytes);
        // An asset saved as another kind, such as grey, fails here even though decodeImage could
        // still read it.
        ASSERT_TRUE(plain) << entry.path() << " is not read by the plain reader";
        ASSERT_TRUE(reference) << entry.path();
        EXPECT_TRUE(samePixels(*plain, *reference)) << entry.path();
        ++read;
    }
    // Without this count an empty directory would pass.
    EXPECT_GT(read, 10) << "the generated assets are missing";
}

TEST(PlainPng, RgbAndRgbaWithEveryRowFilterReadAsLibpngReadsThem)
{
    for (png_uint_32 format : {PNG_FORMAT_RGB, PNG_FORMAT_RGBA}) {
        const int channels = format == PNG_FORMAT_RGB ? 3 : 4;
        // 1x1 has no neighbours for a filter to use, 3x17 just reaches the third band of
        // testPixels, and 97x64 has rows of an odd width.
        for (auto [width, height] : {std::pair{1, 1}, std::pair{3, 17}, std::pair{97, 64}}) {
            const std::string bytes = libpngWrite(testPixels(width, height, channels), width, height, format);
            std::optional<zen::Image> plain = zen::sdl::decodePlainPng(bytes);
            std::optional<zen::Image> reference = libpngRead(bytes);
            ASSERT_TRUE(plain && reference) << channels << " channels, " << width << "x" << height;
            EXPECT_TRUE(samePixels(*plain, *reference)) << channels << " channels, " << width << "x" << height;
        }
    }
}

TEST(PlainPng, OtherKindsAreLeftToLibpngAndStillRead)
{
    // Grey, grey with alpha, 16-bit: decoded by libpng through the same entry.
    for (png_uint_32 format : {png_uint_32{PNG_FORMAT_GRAY}, png_uint_32{PNG_FORMAT_GA},
                               png_uint_32{PNG_FORMAT_LINEAR_RGB_ALPHA}}) {
        // Bytes per pixel, not channels alone: 1 for grey, 2 with alpha, and 4 channels of 2
        // bytes, so 8, for the 16-bit kind.
        const int channels = PNG_IMAGE_SAMPLE_CHANNELS(format) * PNG_IMAGE_SAMPLE_COMPONENT_SIZE(format);
        const std::string bytes = libpngWrite(testPixels(20, 30, channels), 20, 30, format);
        EXPECT_FALSE(zen::sdl::decodePlainPng(bytes)) << format;
        std::optional<zen::Image> image = zen::sdl::decodeImage(bytes);
        ASSERT_TRUE(image) << format;
        EXPECT_EQ(image->width(), 20);
        EXPECT_EQ(image->height(), 30);
    }
}

TEST(PlainPng, DamagedFilesAreRefusedWithoutAPicture)
{
    const std::string good = libpngWrite(testPixels(40, 40, 4), 40, 40, PNG_FORMAT_RGBA);
    // The name follows the chunk's 4-byte length, so the chunk starts four bytes before it.
    const size_t idat = good.find("IDAT") - 4;
    struct Case {
        const char* what;
        std::string bytes;
        bool libpngRefuses = true; // false where libpng reads on, past the fault
    };
    std::vector<Case> cases;
    cases.push_back({"cut short", good.substr(0, good.size() / 2)});
    std::string flipped = good;
    // Length and name take 8 bytes, so this flips one bit in byte 12 of the compressed data.
    flipped[idat + 20] = static_cast<char>(flipped[idat + 20] ^ 0x40);
    cases.push_back({"a changed byte (its chunk's CRC fails)", flipped});
    // The same flipped bit, but with a matching CRC, so the fault can only be found while
    // unpacking the stream.
    std::string stream = flipped;
    fixCrc(stream, idat);
    cases.push_back({"a broken stream under a right CRC", stream, false});
    std::string huge = good;
    // The width is at 16, after the 8-byte signature and the chunk's length and name, and the
    // height follows at 20. The explicit length of 8 keeps the zero bytes. As RGBA the picture
    // would take 14.4 billion bytes.
    huge.replace(16, 8, std::string("\x00\x00\xea\x60\x00\x00\xea\x60", 8)); // 60000 x 60000
    fixCrc(huge, 8);
    cases.push_back({"a header far larger than its stream", huge});
    // The end chunk holds no data, so it is 12 bytes: length, name and CRC.
    cases.push_back({"no IEND", good.substr(0, good.size() - 12), false});
    for (const Case& c : cases) {
        EXPECT_FALSE(zen::sdl::decodePlainPng(c.bytes)) << c.what;
        if (c.libpngRefuses) {
            EXPECT_FALSE(zen::sdl::decodeImage(c.bytes)) << c.what;
        }
    }
}

} // namespace
