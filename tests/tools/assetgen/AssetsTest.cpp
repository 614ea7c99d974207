/*
 * Checks that the art, font and sound files match the asset list and that the game's source names
 * nothing the list lacks. The list is read once into a static member that the tests share, and
 * each test runs with the resource root set to the asset directory. Some tests load files through
 * the engine and compare sizes, pixels or glyphs with the list. The last test scans the game's C++
 * files as text: small helpers pull out the string literals, pick those that look like asset names
 * or sheet arguments, and look them up in sets built from the list.
 */
#include "AssetList.h"
#include "engine/BitmapFont.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#if ZINDREL_ENGINE_HAS_SDL_AUDIO
#include "engine/backends/sdl/SdlAudio.h"
#endif
#include "support/ResourceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// One string literal with its place in the source, so that isLoadCall can look at the code around
// it and between two of them.
struct Literal {
    std::string text;
    size_t begin; // offset of the opening quote
    size_t end;   // offset just past the closing quote
};

// The string literals of C++ source, skipping comments and character literals.
std::vector<Literal> stringLiterals(const std::string& code)
{
    // A single pass in which each branch leaves i on the last character it used up, and the loop's
    // own ++i then steps past it. Comments are tested before quotes, so an apostrophe or quote
    // inside a comment does not open a literal.
    std::vector<Literal> out;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code.compare(i, 2, "//") == 0) {
            // Leaves i on the newline. A comment that ends the file without one gives npos, and
            // the scan stops there.
            i = code.find('\n', i);
            if (i == std::string::npos) {
                break;
            }
        } else if (code.compare(i, 2, "/*") == 0) {
            i = code.find("*/", i);
            if (i == std::string::npos) {
                break;
            }
            // find stopped on the star, so this moves to the slash and the loop steps past it.
            ++i;
        } else if (code[i] == '\'') {
            for (++i; i < code.size() && code[i] != '\''; ++i) {
                // A backslash takes the next character with it, so an escaped apostrophe does not
                // end the literal early.
                i += code[i] == '\\' ? 1 : 0;
            }
        } else if (code[i] == '"') {
            Literal lit{{}, i, 0};
            for (++i; i < code.size() && code[i] != '"'; ++i) {
                if (code[i] == '\\' && i + 1 < code.size()) {
                    // The character after a backslash is kept as it is, not translated: an escaped
                    // quote adds a quote, and \n adds the letter n. That is enough for asset
                    // names, which hold no escapes.
                    lit.text += code[++i];
                } else {
                    lit.text += code[i];
                }
            }
            // i is on the closing quote here, so the end is one further.
            lit.end = i + 1;
            out.push_back(lit);
        }
    }
    return out;
}

// Decides by the extension and the character set whether a literal is meant as a file name.
// "shot_left%d.png" passes; "cannot read a.png" fails on its spaces, so messages that mention a
// file are not taken for names.
bool isAssetName(const std::string& s)
{
    const size_t dot = s.rfind('.');
    // A dot at position 0 means a bare extension such as ".png", which code may append to a name
    // built elsewhere.
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    const std::string ext = s.substr(dot);
    if (ext != ".png" && ext != ".wav" && ext != ".mp3" && ext != ".fnt") {
        return false;
    }
    for (char c : s) {
        // The percent sign is allowed for numbered patterns, the at sign for the @2x suffix and
        // the slash for paths. The cast is needed because isalnum is undefined for negative char
        // values.
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string("_%@/.").find(c) == std::string::npos) {
            return false;
        }
    }
    return true;
}

// `first` and `second` are the first two arguments of a Load( or LoadManual( call.
bool isLoadCall(const std::string& code, const Literal& first, const Literal& second)
{
    // Returns the index just past the last character before i that is not white space, or 0 if
    // there is none.
    auto skipBack = [&](size_t i) {
        while (i > 0 && std::isspace(static_cast<unsigned char>(code[i - 1]))) {
            --i;
        }
        return i;
    };
    // Walks backwards from the first literal: an opening bracket must come right before it, and
    // the function's name before that, with white space allowed at both places.
    size_t i = skipBack(first.begin);
    if (i == 0 || code[i - 1] != '(') {
        return false;
    }
    i = skipBack(i - 1);
    // Only the end of the name is compared, so a longer name that ends in Load matches too. The
    // checks on i keep the subtraction from running below zero.
    const bool named = (i >= 4 && code.compare(i - 4, 4, "Load") == 0) ||
                       (i >= 10 && code.compare(i - 10, 10, "LoadManual") == 0);
    if (!named) {
        return false;
    }
    // Just commas and white space may lie between the two literals. In Load("a", x, "b") the x
    // makes this fail, since "b" is not the second argument there.
    for (size_t j = first.end; j < second.begin; ++j) {
        if (!std::isspace(static_cast<unsigned char>(code[j])) && code[j] != ',') {
            return false;
        }
    }
    return true;
}

// "shot_left%d.png" against "shot_left1.png": each %d stands for one or more digits.
bool matchesNumbered(const std::string& pattern, const std::string& name)
{
    // p walks the pattern and n the name. Each %d takes the longest run of digits with no stepping
    // back: for "shot_left%d.png" and "shot_left12.png" it takes "12", and both go on at ".png".
    size_t p = 0, n = 0;
    while (p < pattern.size()) {
        if (pattern.compare(p, 2, "%d") == 0) {
            const size_t start = n;
            while (n < name.size() && std::isdigit(static_cast<unsigned char>(name[n]))) {
                ++n;
            }
            // No digit was taken, so "shot_left.png" does not match.
            if (n == start) {
                return false;
            }
            p += 2;
        } else if (n < name.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else {
            return false;
        }
    }
    // The pattern is used up; characters left over in the name, as in "shot_left1.png.bak", mean
    // no match.
    return n == name.size();
}

// Fixture that shares one parsed asset list between its tests. The list is only read after the
// suite's set-up; SizesFitTheLayouts keeps pointers into it.
class GeneratedAssets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        // Runs once before the first test of the suite; the parser's own message is shown if the
        // list can't be read.
        ASSERT_TRUE(assetgen::readAssetList(ZINDREL_ASSET_LIST, s_list, error)) << error;
    }

    void SetUp() override { testsupport::useResourceRoot(std::string(ZINDREL_ASSET_DIR) + "/"); }
    void TearDown() override { testsupport::useResourceRoot(""); }

    static assetgen::AssetList s_list;
};

assetgen::AssetList GeneratedAssets::s_list;

TEST_F(GeneratedAssets, EverySheetLoadsWithItsFramesDrawn)
{
    ASSERT_FALSE(s_list.sheets.empty());
    zen::SpriteFrameCache& cache = zen::SpriteFrameCache::instance();
    for (const assetgen::SheetEntry& sheet : s_list.sheets) {
        const std::string base = "Image/" + sheet.path + "@2x";
        // The frame cache is a shared instance that may already hold frames from elsewhere, so
        // only the growth caused by this sheet is compared.
        const size_t before = cache.size();
        ASSERT_TRUE(cache.addFrames(base + ".plist", base + ".png")) << base;
        // An equal count together with the lookup of each listed name below shows that sheet and
        // list agree in both directions: no frame extra, none lacking.
        EXPECT_EQ(cache.size() - before, sheet.frames.size()) << base << ": frames not in the list";
        zen::Texture* texture = zen::TextureCache::instance().find(base + ".png");
        ASSERT_NE(texture, nullptr) << base;
        // The pixels are fetched once per sheet and used for all of its frames.
        const zen::Image pixels = texture->toImage();
        for (const assetgen::FrameEntry& f : sheet.frames) {
            const zen::SpriteFrame* frame = cache.frame(f.name);
            ASSERT_NE(frame, nullptr) << base << " lacks " << f.name;
            // Guards against two sheets holding the same frame name, where the lookup could return
            // the other sheet's frame.
            EXPECT_EQ(frame->texture(), texture) << f.name;
            EXPECT_EQ(frame->rect().size.width, f.width) << f.name;
            EXPECT_EQ(frame->rect().size.height, f.height) << f.name;
            // Something is drawn in every frame (but the blank ones), and it lies inside the frame.
            const int x0 = static_cast<int>(frame->rect().origin.x);
            const int y0 = static_cast<int>(frame->rect().origin.y);
            // These two are ASSERTs because the loop below reads pixels up to these edges.
            ASSERT_LE(x0 + f.width, texture->pixelsWide()) << f.name;
            ASSERT_LE(y0 + f.height, texture->pixelsHigh()) << f.name;
            int inked = 0;
            // Looks at every second pixel of every second row, a quarter of the frame: 64 by 64
            // gives 1024 samples. Art made only of lone pixels could slip between them.
            for (int y = y0; y < y0 + f.height; y += 2) {
                for (int x = x0; x < x0 + f.width; x += 2) {
                    inked += pixels.pixel(x, y).a > 0 ? 1 : 0;
                }
            }
            // Only a frame listed as blank may be empty, and it must be.
            if (f.style == "blank") {
                EXPECT_EQ(inked, 0) << f.name << " is listed as blank";
            } else {
                EXPECT_GT(inked, 0) << f.name << " is blank";
            }
        }
    }
}

// Left is blue with its arrow at the left edge, right is orange with its arrow at the right edge,
// for the targets and for the shoot buttons in all their frames.
TEST_F(GeneratedAssets, LeftAndRightArtIsPlainlySided)
{
    zen::SpriteFrameCache& cache = zen::SpriteFrameCache::instance();
    ASSERT_TRUE(cache.addFrames("Image/game/game2@2x.plist", "Image/game/game2@2x.png"));
    // The sheet was just added, and find is used without a null check on the strength of that.
    const zen::Image pixels = zen::TextureCache::instance().find("Image/game/game2@2x.png")->toImage();
    const char* frames[] = {"target_left.png", "target_right.png", "shotbtn_left.png", "shotbtn_right.png",
                            "shot_left0.png",  "shot_left1.png",   "shot_right0.png",  "shot_right1.png"};
    for (const char* name : frames) {
        // The side comes from the file name, so each name in the array must contain "left" or else
        // count as right.
        const bool left = std::string(name).find("left") != std::string::npos;
        const zen::SpriteFrame* frame = cache.frame(name);
        ASSERT_NE(frame, nullptr) << name;
        const int x0 = static_cast<int>(frame->rect().origin.x),
                  y0 = static_cast<int>(frame->rect().origin.y);
        const int w = static_cast<int>(frame->rect().size.width),
                  h = static_cast<int>(frame->rect().size.height);
        // Sums over the whole frame: red against blue tells the side's colour, and the white
        // counts tell where the arrow is.
        long red = 0, blue = 0;
        int whiteLeft = 0, whiteRight = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                const zen::Color4B c = pixels.pixel(x, y);
                // Leaves out see-through and soft edge pixels, whose colour says little about the
                // art.
                if (c.a < 250) {
                    continue;
                }
                const bool white = c.r > 245 && c.g > 245 && c.b > 245;
                // White adds the same to both sums, so it is kept out of them and counted by place
                // instead.
                if (!white) {
                    red += c.r;
                    blue += c.b;
                } else if (x < x0 + w / 4) {
                    ++whiteLeft;
                } else if (x >= x0 + w * 3 / 4) {
                    ++whiteRight;
                }
            }
        }
        // Compares two truth values, so a left frame needs more blue than red and a right frame
        // must not have it.
        EXPECT_EQ(left, blue > red) << name << ": left is blue, right is orange";
        // Only the targets have their arrow out at the edge; Art.cpp draws the one on a shoot
        // button near the middle.
        if (std::string(name).starts_with("target")) {
            // The arrow sits at the edge of its side; the other edge has no white at all.
            EXPECT_GT(left ? whiteLeft : whiteRight, 50) << name;
            EXPECT_EQ(left ? whiteRight : whiteLeft, 0) << name;
        }
    }
}

// Texture pixels are two per design unit at scale 1, so a frame shown at scale s covers
// pixels * s / 2 units. Backgrounds must span the 320-unit width; the play pieces must fit
// their slots (targets 60 units apart, columns 118 apart, shoot buttons 148 apart).
TEST_F(GeneratedAssets, SizesFitTheLayouts)
{
    // Points into s_list, which outlives the test and isn't changed. If a name occurs twice, the
    // later sheet's entry wins.
    std::map<std::string, const assetgen::FrameEntry*> byName;
    for (const auto& sheet : s_list.sheets) {
        for (const auto& f : sheet.frames) {
            byName[f.name] = &f;
        }
    }
    struct Span {
        const char* frame;
        float scale;
    };
    // At scale 1.25 a width of 512 pixels gives 512 * 1.25 / 2 = 320 units; at 1.2515 it gives
    // 320.4, within the tolerance of 1; at scale 1 the frame must be about 640 pixels wide.
    const Span spans[] = {
        {"bg_game_0.png", 1.25f},      {"bg_game_1.png", 1.25f},      {"bg_gameover_0.png", 1.25f},
        {"bg_gameover_1.png", 1.25f},  {"bg_title_0.png", 1.2515f},   {"bg_title_1.png", 1.2515f},
        {"bg_ranking_0.png", 1.2515f}, {"bg_ranking_1.png", 1.2515f}, {"howto1_0.png", 1.2515f},
        {"howto2_1.png", 1.2515f},     {"howto3_0.png", 1.0f},        {"howto4_1.png", 1.0f},
    };
    for (const Span& s : spans) {
        // Stops before the lookup below, which would insert a null pointer for an unknown name.
        ASSERT_TRUE(byName.count(s.frame)) << s.frame;
        EXPECT_NEAR(byName[s.frame]->width * s.scale / 2, 320.0f, 1.0f) << s.frame;
    }
    for (const char* t : {"target_left.png", "target_right.png"}) {
        // Halving turns pixels into units, so 60 units allow a target 120 pixels high.
        EXPECT_LE(byName.at(t)->height / 2, 60) << t;
        EXPECT_LE(byName.at(t)->width / 2, 118) << t;
    }
    for (const char* b : {"shotbtn_left.png", "shotbtn_right.png", "shot_left0.png", "shot_right1.png"}) {
        EXPECT_LE(byName.at(b)->width / 2, 148) << b;
        // A quarter of the pixel height is half the height in units, the reach from a button's
        // centre downwards. With the centre at 539 in a layout 640 high, 101 units are left.
        EXPECT_LE(byName.at(b)->height / 4, 640 - 539) << b << " reaches below the layout";
    }
}

TEST_F(GeneratedAssets, ScoreFontHasWhatTheLabelsShow)
{
    // The list must hold exactly this one font; adding another means changing this test.
    ASSERT_EQ(s_list.fonts, std::vector<std::string>{"Image/font/score.fnt"});
    zen::Ptr<zen::BitmapFont> font = zen::BitmapFont::load("Image/font/score.fnt");
    ASSERT_TRUE(font);
    ASSERT_NE(font->page(0), nullptr);
    // The space is in the set on purpose: it needs a glyph with a positive advance, though it has
    // nothing to draw.
    for (char c : std::string("0123456789.-,:/ ")) {
        auto it = font->info().glyphs.find(static_cast<uint32_t>(c));
        ASSERT_NE(it, font->info().glyphs.end()) << "no glyph '" << c << "'";
        EXPECT_GT(it->second.xAdvance, 0) << c;
    }
    // Digits share one advance so that a running clock does not jitter.
    const float zero = font->info().glyphs.at('0').xAdvance;
    for (char c = '1'; c <= '9'; ++c) {
        EXPECT_EQ(font->info().glyphs.at(c).xAdvance, zero) << c;
    }
    // Later tests should not start with what this one left in the font cache.
    zen::BitmapFont::purgeCache();
}

TEST_F(GeneratedAssets, LonePicturesHaveTheirListedSizes)
{
    ASSERT_FALSE(s_list.images.empty());
    // The order of the list matters here: the logo has to be its first picture.
    EXPECT_EQ(s_list.images[0].name, "logo@2x.png");
    for (const assetgen::FrameEntry& entry : s_list.images) {
        SCOPED_TRACE(entry.name);
        auto image = zen::Image::loadFile(zen::FileUtils::instance().fullPathForFilename(entry.name));
        // An ASSERT, because the size checks below use the loaded image.
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width(), entry.width);
        EXPECT_EQ(image->height(), entry.height);
    }
}

TEST_F(GeneratedAssets, EverySoundDecodes)
{
#if !ZINDREL_ENGINE_HAS_SDL_AUDIO
    GTEST_SKIP() << "the engine is built without its sound device backend";
#else
    // Must come before the player is created. The last argument 0 keeps a driver already set in
    // the environment, so the dummy one is only the default on machines without sound.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::unique_ptr<zen::AudioPlayer> player = zen::createSdlAudioPlayer();
    ASSERT_TRUE(player) << "no audio device, not even the dummy one";
    // A fixed count: adding or removing a sound in the list means changing this number as well.
    ASSERT_EQ(s_list.sounds.size(), 10u);
    for (const assetgen::SoundEntry& sound : s_list.sounds) {
        // Every sound can be an effect or the tune (kachi.mp3 is both).
        EXPECT_TRUE(player->preloadEffect(sound.path)) << sound.path;
        EXPECT_TRUE(player->preloadMusic(sound.path)) << sound.path;
        std::ifstream in(std::string(ZINDREL_ASSET_DIR) + "/" + sound.path, std::ios::binary);
        // Starts as zeros, so a file that is missing or shorter than four bytes fails the checks
        // below instead of comparing stray memory.
        char magic[4] = {};
        in.read(magic, 4);
        if (sound.path.ends_with(".wav")) {
            EXPECT_EQ(std::string(magic, 4), "RIFF") << sound.path;
        } else {
            // An MP3 file may open with an ID3 tag or directly with a frame, whose first 11 bits
            // are all set: 0xFF, then a byte such as 0xFB, where 0xFB & 0xE0 is 0xE0. The casts
            // matter where char is signed, as 0xFF would read as -1.
            const bool id3 = std::string(magic, 3) == "ID3";
            const bool sync = static_cast<unsigned char>(magic[0]) == 0xFF &&
                              (static_cast<unsigned char>(magic[1]) & 0xE0) == 0xE0;
            EXPECT_TRUE(id3 || sync) << sound.path << " is not MP3";
        }
    }
#endif
}

// Every frame, font, picture, sound and sheet that the game's code names must have its asset.
TEST_F(GeneratedAssets, EveryNameInTheGameCodeIsListed)
{
    // Three separate sets, because frames are named without a path, sheets as "group/sheet", and
    // fonts, pictures and sounds by their listed file name.
    std::set<std::string> frames, sheets, files;
    for (const auto& sheet : s_list.sheets) {
        sheets.insert(sheet.path);
        for (const auto& f : sheet.frames) {
            frames.insert(f.name);
        }
    }
    for (const auto& f : s_list.fonts) {
        files.insert(f);
    }
    for (const auto& i : s_list.images) {
        files.insert(i.name);
    }
    for (const auto& s : s_list.sounds) {
        files.insert(s.path);
    }
    // A name with %d stands for its numbered frames; at least one of them must exist.
    auto known = [](const std::set<std::string>& names, const std::string& used) {
        if (used.find('%') == std::string::npos) {
            return names.count(used) > 0;
        }
        for (const std::string& n : names) {
            if (matchesNumbered(used, n)) {
                return true;
            }
        }
        return false;
    };
    int scanned = 0;
    // Collects the misses of all files, so one run reports the full set rather than the first.
    std::vector<std::string> missing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZINDREL_GAME_DIR)) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") {
            continue;
        }
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string code = text.str();
        ++scanned;
        const std::vector<Literal> literals = stringLiterals(code);
        for (size_t i = 0; i < literals.size(); ++i) {
            const std::string& name = literals[i].text;
            if (isAssetName(name)) {
                // A .png without a slash is looked up as a frame; the logo is the exception, being
                // a picture of its own. Names with a slash and the other extensions go to the
                // files set.
                const bool frame =
                    name.find('/') == std::string::npos && name.ends_with(".png") && name != "logo@2x.png";
                if (!(frame ? known(frames, name) : known(files, name))) {
                    missing.push_back(entry.path().filename().string() + ": " + name);
                }
            }
            // Load("group", "sheet", ...) and LoadManual("group", "sheet", ...).
            if (i + 1 < literals.size() && isLoadCall(code, literals[i], literals[i + 1])) {
                // Load("game", "game2") gives "game/game2", the form in which the list holds sheet
                // paths.
                const std::string sheet = name + "/" + literals[i + 1].text;
                if (!known(sheets, sheet)) {
                    missing.push_back(entry.path().filename().string() + ": sheet " + sheet);
                }
            }
        }
    }
    // Without this, a game directory with no sources in it would pass with nothing checked.
    EXPECT_GT(scanned, 0);
    EXPECT_TRUE(missing.empty()) << "names without an asset in assets.list:\n"
                                 << [&] {
                                        // The lambda runs only when the check fails, as gtest
                                        // evaluates the streamed message just then.
                                        std::string all;
                                        for (const auto& m : missing) {
                                            all += "  " + m + "\n";
                                        }
                                        return all;
                                    }();
}

} // namespace
