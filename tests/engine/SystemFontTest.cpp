/*
 * Checks how a font name turns into a list of font files and how text drawn with that list comes
 * out as an image. The results are judged by measuring the images, not by comparing them with
 * stored pictures. One helper counts the clearly opaque pixels, the other tells whether two images
 * match in size and in every pixel.
 */
#include "enginehost/sdl/SdlSystemFont.h"

#include <gtest/gtest.h>

namespace {

int inkPixels(const zen::Image& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // The comparison adds 0 or 1, so an alpha of 129 counts and one of 128 does not.
            n += img.pixel(x, y).a > 128;
        }
    }
    return n;
}

bool samePixels(const zen::Image& a, const zen::Image& b)
{
    // The sizes must match first, because the loops run over the bounds of a and would otherwise
    // read outside a smaller b.
    if (a.width() != b.width() || a.height() != b.height()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!(a.pixel(x, y) == b.pixel(x, y))) {
                return false;
            }
        }
    }
    return true;
}

TEST(SystemFont, NamesMapOntoInstalledFilesWithTheCjkFallbackLast)
{
    auto chain = zen::systemFontChain("Arial-BoldMT");
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain.front(), zen::kFontDejaVuSansBold);
    EXPECT_EQ(chain.back(), zen::kFontDroidFallback);
    auto unknown = zen::systemFontChain("NoSuchFont");
    EXPECT_EQ(unknown.front(), zen::kFontDejaVuSansBold);
    EXPECT_EQ(unknown.back(), zen::kFontDroidFallback);
}

TEST(SystemFont, JapaneseAndChineseGlyphsComeFromTheFallback)
{
    // Without the fallback both would be the same missing-glyph box.
    zen::Image a = zen::renderSystemText("Arial-BoldMT", 32, "\xE3\x81\x82");   // あ
    zen::Image i = zen::renderSystemText("Arial-BoldMT", 32, "\xE3\x81\x84");   // い
    zen::Image han = zen::renderSystemText("Arial-BoldMT", 32, "\xE6\xB1\x89"); // 汉
    ASSERT_FALSE(a.empty());
    EXPECT_GT(inkPixels(a), 20);
    EXPECT_GT(inkPixels(han), 20);
    EXPECT_FALSE(samePixels(a, i));

    zen::Image mixed = zen::renderSystemText("Arial-BoldMT", 32, "AB\xE3\x81\x82");
    zen::Image latin = zen::renderSystemText("Arial-BoldMT", 32, "AB");
    EXPECT_GT(mixed.width(), latin.width());
    EXPECT_EQ(mixed.height(), a.height()) << "one line, one line height";
    // A newline adds exactly one line height, with no extra gap between the lines.
    EXPECT_EQ(zen::renderSystemText("Arial-BoldMT", 32, "A\nB").height(), 2 * latin.height());
    EXPECT_TRUE(zen::renderSystemText("Arial-BoldMT", 32, "").empty());
}

} // namespace
