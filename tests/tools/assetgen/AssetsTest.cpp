#include "AssetList.h"
#include "engine/Audio.h"
#include "engine/BitmapFont.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

class GeneratedAssets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(assetgen::readAssetList(ZINDREL_ASSET_LIST, s_list, error)) << error;
    }

    void SetUp() override
    {
        zen::FileUtils::instance().setSearchPaths({std::string(ZINDREL_ASSET_DIR) + "/"});
        zen::SpriteFrameCache::instance().clear();
        zen::TextureCache::instance().clear();
    }
    void TearDown() override
    {
        zen::SpriteFrameCache::instance().clear();
        zen::TextureCache::instance().clear();
        zen::FileUtils::instance().setSearchPaths({});
    }

    static assetgen::AssetList s_list;
};

assetgen::AssetList GeneratedAssets::s_list;

TEST_F(GeneratedAssets, EverySheetLoadsWithItsFramesDrawn)
{
    ASSERT_FALSE(s_list.sheets.empty());
    zen::SpriteFrameCache& cache = zen::SpriteFrameCache::instance();
    for (const assetgen::SheetEntry& sheet : s_list.sheets) {
        const std::string base = "Image/" + sheet.path + "@2x";
        const size_t before = cache.size();
        ASSERT_TRUE(cache.addFrames(base + ".plist", base + ".png")) << base;
        EXPECT_EQ(cache.size() - before, sheet.frames.size()) << base << ": frames not in the list";
        zen::Texture* texture = zen::TextureCache::instance().find(base + ".png");
        ASSERT_NE(texture, nullptr) << base;
        const zen::Image pixels = texture->toImage();
        for (const assetgen::FrameEntry& f : sheet.frames) {
            const zen::SpriteFrame* frame = cache.frame(f.name);
            ASSERT_NE(frame, nullptr) << base << " lacks " << f.name;
            EXPECT_EQ(frame->texture(), texture) << f.name;
            EXPECT_EQ(frame->rect().size.width, f.width) << f.name;
            EXPECT_EQ(frame->rect().size.height, f.height) << f.name;
            // Something is drawn in every frame, and it lies inside the frame.
            const int x0 = static_cast<int>(frame->rect().origin.x);
            const int y0 = static_cast<int>(frame->rect().origin.y);
            ASSERT_LE(x0 + f.width, texture->pixelsWide()) << f.name;
            ASSERT_LE(y0 + f.height, texture->pixelsHigh()) << f.name;
            int inked = 0;
            for (int y = y0; y < y0 + f.height; y += 2) {
                for (int x = x0; x < x0 + f.width; x += 2) {
                    inked += pixels.pixel(x, y).a > 0 ? 1 : 0;
                }
            }
            EXPECT_GT(inked, 0) << f.name << " is blank";
        }
    }
}

TEST_F(GeneratedAssets, ScoreFontHasWhatTheLabelsShow)
{
    ASSERT_EQ(s_list.fonts, std::vector<std::string>{"Image/font/score.fnt"});
    zen::Ptr<zen::BitmapFont> font = zen::BitmapFont::load("Image/font/score.fnt");
    ASSERT_TRUE(font);
    ASSERT_NE(font->page(0), nullptr);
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
    zen::BitmapFont::purgeCache();
}

TEST_F(GeneratedAssets, LogoIsAPictureOfItsListedSize)
{
    ASSERT_EQ(s_list.images.size(), 1u);
    const assetgen::FrameEntry& logo = s_list.images[0];
    EXPECT_EQ(logo.name, "logo@2x.png");
    auto image = zen::Image::loadFile(zen::FileUtils::instance().fullPathForFilename(logo.name));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width(), logo.width);
    EXPECT_EQ(image->height(), logo.height);
}

TEST_F(GeneratedAssets, EverySoundDecodes)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::unique_ptr<zen::AudioPlayer> player = zen::createSdlAudioPlayer();
    ASSERT_TRUE(player) << "no audio device, not even the dummy one";
    ASSERT_EQ(s_list.sounds.size(), 10u);
    for (const assetgen::SoundEntry& sound : s_list.sounds) {
        // Every sound can be an effect or the tune (kachi.mp3 is both).
        EXPECT_TRUE(player->preloadEffect(sound.path)) << sound.path;
        EXPECT_TRUE(player->preloadMusic(sound.path)) << sound.path;
        std::ifstream in(std::string(ZINDREL_ASSET_DIR) + "/" + sound.path, std::ios::binary);
        char magic[4] = {};
        in.read(magic, 4);
        if (sound.path.ends_with(".wav")) {
            EXPECT_EQ(std::string(magic, 4), "RIFF") << sound.path;
        } else {
            const bool id3 = std::string(magic, 3) == "ID3";
            const bool sync = static_cast<unsigned char>(magic[0]) == 0xFF &&
                              (static_cast<unsigned char>(magic[1]) & 0xE0) == 0xE0;
            EXPECT_TRUE(id3 || sync) << sound.path << " is not MP3";
        }
    }
}

// Every frame, font, picture, sound and sheet that the game's code names must have its asset.
TEST_F(GeneratedAssets, EveryNameInTheGameCodeIsListed)
{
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
        std::string pattern;
        for (size_t i = 0; i < used.size(); ++i) {
            if (used.compare(i, 2, "%d") == 0) {
                pattern += "[0-9]+";
                ++i;
            } else if (std::isalnum(static_cast<unsigned char>(used[i])) || used[i] == '_') {
                pattern += used[i];
            } else {
                pattern += std::string("\\") + used[i];
            }
        }
        const std::regex re(pattern);
        for (const std::string& n : names) {
            if (std::regex_match(n, re)) {
                return true;
            }
        }
        return false;
    };
    const std::regex asset(R"re("([A-Za-z0-9_%@/.]+\.(png|wav|mp3|fnt))")re");
    const std::regex load(R"re(Load(?:Manual)?\(\s*"([A-Za-z0-9_]+)"\s*,\s*"([A-Za-z0-9_%]+)")re");
    int scanned = 0;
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
        for (std::sregex_iterator it(code.begin(), code.end(), asset), end; it != end; ++it) {
            const std::string name = (*it)[1];
            const bool ok = name.find('/') == std::string::npos && name.ends_with(".png") && name != "logo@2x.png"
                                ? known(frames, name)
                                : known(files, name);
            if (!ok) {
                missing.push_back(entry.path().filename().string() + ": " + name);
            }
        }
        for (std::sregex_iterator it(code.begin(), code.end(), load), end; it != end; ++it) {
            const std::string sheet = std::string((*it)[1]) + "/" + std::string((*it)[2]);
            if (!known(sheets, sheet)) {
                missing.push_back(entry.path().filename().string() + ": sheet " + sheet);
            }
        }
    }
    EXPECT_GT(scanned, 0);
    EXPECT_TRUE(missing.empty()) << "names without an asset in assets.list:\n" << [&] {
        std::string all;
        for (const auto& m : missing) {
            all += "  " + m + "\n";
        }
        return all;
    }();
}

} // namespace
