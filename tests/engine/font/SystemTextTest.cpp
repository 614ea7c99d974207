#include "enginehost/sdl/SdlSystemFont.h"

#include "support/TestEnv.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What a line of text must hold: each run as SDL_ttf blends it in white, side by side, each face's
// baseline on the chain's; white with the run's alpha where it has ink, transparent black elsewhere.
class TtfOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TTF_Init(), 0);
        for (const char* file : {zen::kFontDejaVuSansBold, zen::kFontDroidFallback}) {
            fonts.push_back(TTF_OpenFont(file, kSize));
            ASSERT_NE(fonts.back(), nullptr) << file;
        }
    }
    void TearDown() override
    {
        for (TTF_Font* f : fonts) {
            TTF_CloseFont(f);
        }
        TTF_Quit();
    }

    struct Run {
        int face; // into fonts
        const char* text;
    };
    zen::Image expected(const std::vector<Run>& runs) const
    {
        int ascent = 0, descent = 0;
        for (TTF_Font* f : fonts) {
            ascent = std::max(ascent, TTF_FontAscent(f));
            descent = std::max(descent, -TTF_FontDescent(f));
        }
        std::vector<SDL_Surface*> parts;
        int width = 0;
        for (const Run& run : runs) {
            parts.push_back(TTF_RenderUTF8_Blended(fonts[run.face], run.text, SDL_Color{255, 255, 255, 255}));
            width += parts.back()->w;
        }
        zen::Image out(width, ascent + descent);
        int x0 = 0;
        for (size_t k = 0; k < parts.size(); ++k) {
            SDL_Surface* argb = SDL_ConvertSurfaceFormat(parts[k], SDL_PIXELFORMAT_ARGB8888, 0);
            int y0 = ascent - TTF_FontAscent(fonts[runs[k].face]);
            for (int y = 0; y < argb->h; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
                for (int x = 0; x < argb->w; ++x) {
                    if (auto a = static_cast<uint8_t>(row[x] >> 24)) {
                        out.setPixel(x0 + x, y0 + y, {255, 255, 255, a});
                    }
                }
            }
            x0 += argb->w;
            SDL_FreeSurface(argb);
            SDL_FreeSurface(parts[k]);
        }
        return out;
    }

    static constexpr int kSize = 30;
    std::vector<TTF_Font*> fonts;
};

// Pixels that differ, or -1 when the sizes do.
int differing(const zen::Image& got, const zen::Image& want)
{
    if (got.width() != want.width() || got.height() != want.height()) {
        return -1;
    }
    int n = 0;
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            n += !(got.pixel(x, y) == want.pixel(x, y));
        }
    }
    return n;
}

TEST_F(TtfOracle, TextPicturesAndTexturesHoldEveryRunWhereItsFaceDrawsIt)
{
    const struct {
        const char* text;
        std::vector<Run> runs;
    } cases[] = {
        {"Wj|_gW", {{0, "Wj|_gW"}}},
        {"Player07", {{0, "Player07"}}},
        {"f", {{0, "f"}}},
        {"Hi\xE3\x81\x82j", {{0, "Hi"}, {1, "\xE3\x81\x82"}, {0, "j"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        zen::Image want = expected(c.runs);
        EXPECT_EQ(differing(zen::renderSystemText("Arial-BoldMT", kSize, c.text), want), 0);
        zen::Ptr<zen::Texture> texture = zen::renderSystemTextTexture("Arial-BoldMT", kSize, c.text);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelFormat(), zen::PixelFormat::RGBA8888);
        EXPECT_EQ(differing(texture->toImage(), want), 0);
    }
    EXPECT_FALSE(zen::renderSystemTextTexture("Arial-BoldMT", kSize, ""));
}

// SDL_ttf is a module beside the engine's library, loaded with the first text. Run on the engine
// alone, text is measured as nothing and drawn as nothing, and the program goes on.
TEST(SystemText, WithoutItsModuleTextIsEmptyAndNothingFails)
{
    if (!testsupport::engineAlone()) {
        ASSERT_GT(zen::systemTextWidth("Arial-BoldMT", 20, "Hi"), 0); // the module is there here
        EXPECT_EQ(testsupport::rerunWithEngineAlone("SystemText.WithoutItsModuleTextIsEmptyAndNothingFails"), 0);
        return;
    }
    EXPECT_EQ(zen::systemTextWidth("Arial-BoldMT", 20, "Hi"), 0);
    EXPECT_EQ(zen::systemFontMetrics("Arial-BoldMT", 20).lineHeight, 0);
    EXPECT_EQ(zen::renderSystemText("Arial-BoldMT", 20, "Hi").width(), 0);
    EXPECT_FALSE(zen::renderSystemTextTexture("Arial-BoldMT", 20, "Hi"));
}

} // namespace
