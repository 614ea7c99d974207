/*
 * Feeds text in the BMFont format to parseBitmapFont and checks both outcomes. A good file must
 * yield its metrics, pages, glyphs and kerning pairs, and a broken one must yield no result and an
 * error that names the cause or the line.
 */
#include "engine/BitmapFont.h"

#include <gtest/gtest.h>

namespace {

// Character codes 48 and 49 are '0' and '1'. The first char line is padded with runs of spaces and
// the second is not, and the face name has a space inside its quotes, so the parser can't simply
// split at single spaces.
const char* kFnt =
    R"(info face="Score Font" size=32 bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1
common lineHeight=40 base=30 scaleW=64 scaleH=32 pages=1 packed=0
page id=0 file="score_0.png"
chars count=2
char id=48   x=0     y=0     width=10    height=20    xoffset=1     yoffset=5     xadvance=12    page=0  chnl=15
char id=49 x=10 y=0 width=8 height=20 xoffset=-1 yoffset=5 xadvance=9 page=0 chnl=15
kernings count=1
kerning first=48  second=49  amount=-2
)";

TEST(BitmapFont, ParsesEveryLineKind)
{
    std::string error;
    auto info = zen::parseBitmapFont(kFnt, &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->face, "Score Font");
    EXPECT_EQ(info->size, 32);
    EXPECT_EQ(info->lineHeight, 40);
    EXPECT_EQ(info->base, 30);
    EXPECT_EQ(info->scaleW, 64);
    EXPECT_EQ(info->pages.at(0), "score_0.png");
    ASSERT_EQ(info->glyphs.size(), 2u);
    const zen::BitmapGlyph& one = info->glyphs.at('1');
    EXPECT_EQ(one.rect, (zen::Rect{10, 0, 8, 20}));
    EXPECT_EQ(one.xOffset, -1);
    EXPECT_EQ(one.yOffset, 5);
    EXPECT_EQ(one.xAdvance, 9);
    EXPECT_EQ(info->kerningBetween('0', '1'), -2);
    // Kerning belongs to an ordered pair: only 0 followed by 1 is listed, and the reverse order
    // gives 0 rather than an error.
    EXPECT_EQ(info->kerningBetween('1', '0'), 0);
}

TEST(BitmapFont, RejectsBrokenFiles)
{
    const std::string common = "common lineHeight=40 base=30\n";
    const std::string page = "page id=0 file=\"p.png\"\n";
    struct Case {
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {page + "char id=48 x=0 y=0 width=1 height=1 xadvance=1\n", "no common"},
        {common + "char id=48 x=0 y=0 width=1 height=1 xadvance=1\n", "no page"},
        {common + page + "char id=48 x=0 y=zero width=1 height=1 xadvance=1\n", "line 3"},
        {common + page + "char id=48 x=0 y=0 width=1 height=1\n", "line 3"},
        {common + page + "char id=48 x=0 y=0 width=-4 height=1 xadvance=1\n", "negative"},
        {common + page + "char id=48 x=0 y=0 width=1 height=1 xadvance=1 page=2\n", "missing page"},
        {common + "page id=0 file=\"p.png\n", "line 2"},
        {common + page + "kerning first=1 second=2\n", "line 3"},
        {"common lineHeight=forty base=30\n" + page, "line 1"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(zen::parseBitmapFont(c.text, &error)) << c.text;
        // Only a fragment of the message is compared, so its wording may change as long as the
        // cause or line number stays in it.
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
    }
}

} // namespace
