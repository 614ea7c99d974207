/*
 * Checks how texture sheets are shared through reference counts and how their paths are chosen. A
 * TextureLoadHelper remembers which sheets it holds, while the one TLHelperLoader keeps a count
 * for each sheet across the holders; the first load brings a sheet into the engine's frame and
 * texture caches, and the release that brings the count to zero takes it out again. The tests
 * write real sheets to a temporary folder and look at the counts, the caches and the log together.
 * Since loader, caches and system record outlive a test, each test must give back what it loaded
 * or changed.
 */
#include "resources/TextureLoadHelper.h"
#include "data/DataSystemManager.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "resources/TextureConfig.h"
#include "support/ResourceFixture.h"
#include "support/SheetFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

// Real sheets in a temporary resource root, read through the engine's caches.
class TextureLoad : public testsupport::ResourceFixture<> {
protected:
    // Writes base.plist / base.png holding one 8x8 frame named `frame`.
    void writeSheet(const std::string& base, const std::string& frame)
    {
        // The base carries its folders, as in "Image/common/common1@2x", so they are created first
        // and the path is then split into folder and file name for the writer. A failing ASSERT
        // here leaves only this function; the calling test goes on.
        const std::filesystem::path file = dir.path() / base;
        std::filesystem::create_directories(file.parent_path());
        zen::Image picture(8, 8, {200, 30, 30, 255});
        ASSERT_FALSE(testsupport::writeSheet(file.parent_path().string() + "/", file.filename().string(),
                                             picture, {{frame, 0, 0, 8, 8}})
                         .empty());
    }

    static bool hasFrame(const std::string& name)
    {
        // Asks the engine's cache and not the helper, so it shows whether the sheet is really
        // there, whatever a holder believes.
        return zen::SpriteFrameCache::instance().frame(name) != nullptr;
    }
    static int count(const std::string& base) { return TLHelperLoader::getInstance()->Count(base); }
};

TEST_F(TextureLoad, TwoHoldersShareOneSheet)
{
    writeSheet("Image/common/common1@2x", "btn_back.png");
    const std::string base = "Image/common/common1@2x";
    zen::LogCapture log;
    // Held in an optional so that the test can destroy each holder at a chosen moment; the
    // destructor is what gives the holder's count back.
    std::optional<TextureLoadHelper> first(std::in_place);
    std::optional<TextureLoadHelper> second(std::in_place);
    ASSERT_TRUE(first->Load("common", "common1", false, false));
    ASSERT_TRUE(second->Load("common", "common1", false, false));
    EXPECT_EQ(log.count("TLHelperLoader Load:Image/common/common1@2x"), 1) << "read from disk once";
    EXPECT_TRUE(log.contains("TLHelperLoader CntUpImage/common/common1@2x => 1"));
    EXPECT_TRUE(log.contains("TLHelperLoader CntUpImage/common/common1@2x => 2"));

    // The count goes from 2 to 1, so the frame and its texture must survive for the second holder.
    first.reset();
    EXPECT_EQ(count(base), 1);
    EXPECT_TRUE(hasFrame("btn_back.png"));
    EXPECT_NE(zen::TextureCache::instance().find(base + ".png"), nullptr);

    // From 1 to 0: now the frames, the texture and the cache's note that the property list is
    // loaded all have to go.
    second.reset();
    EXPECT_EQ(count(base), 0);
    EXPECT_FALSE(hasFrame("btn_back.png"));
    EXPECT_EQ(zen::TextureCache::instance().find(base + ".png"), nullptr);
    EXPECT_FALSE(zen::SpriteFrameCache::instance().isLoaded(base + ".plist"));
    EXPECT_TRUE(log.contains("TLHelperLoader DebugPrint START++++++"));
}

TEST_F(TextureLoad, OneHolderCountsASheetOnce)
{
    writeSheet("Image/game/game1@2x", "bg_game_0.png");
    const std::string base = "Image/game/game1@2x";
    TextureLoadHelper holder;
    ASSERT_TRUE(holder.Load(base));
    // Folder and sheet name resolve to the same base as the full path above. The holder already
    // has it, so the shared count stays at 1 and the single Release below is enough to reach zero.
    ASSERT_TRUE(holder.Load("game", "game1", false, false));
    EXPECT_EQ(count(base), 1);
    EXPECT_TRUE(holder.Release(base));
    EXPECT_EQ(count(base), 0);
    EXPECT_FALSE(hasFrame("bg_game_0.png"));
    EXPECT_FALSE(holder.Holds(base));
}

TEST_F(TextureLoad, ReleaseThroughAHolderThatDoesNotHoldIt)
{
    writeSheet("Image/title/title1@2x", "btn_gamestart.png");
    const std::string base = "Image/title/title1@2x";
    TextureLoadHelper owner;
    TextureLoadHelper stranger;
    ASSERT_TRUE(owner.Load(base));
    // The repeated load does not count again, which is why one release by the other holder is
    // enough to bring the count to zero.
    ASSERT_TRUE(owner.Load(base));
    // The shared count still goes down, and at zero the sheet leaves the engine, although the
    // owner still believes it holds it.
    EXPECT_TRUE(stranger.Release(base));
    EXPECT_EQ(count(base), 0);
    EXPECT_FALSE(hasFrame("btn_gamestart.png"));
    EXPECT_TRUE(owner.Holds(base));
}

TEST_F(TextureLoad, AdoptsASheetAlreadyInTheCache)
{
    writeSheet("Image/result/result1@2x", "bg_result.png");
    const std::string base = "Image/result/result1@2x";
    // Put into the engine's cache behind the loader's back, so the sheet is present with no count.
    // The holder's load takes it over at count 1, and the holder's end then removes it although
    // the loader never read it.
    ASSERT_TRUE(zen::SpriteFrameCache::instance().addFrames(base + ".plist"));
    zen::LogCapture log;
    {
        TextureLoadHelper holder;
        ASSERT_TRUE(holder.Load(base));
        EXPECT_FALSE(log.contains("TLHelperLoader Load:")) << "no second read";
        EXPECT_EQ(count(base), 1);
    }
    EXPECT_FALSE(hasFrame("bg_result.png"));
    EXPECT_EQ(zen::TextureCache::instance().find(base + ".png"), nullptr);
}

TEST_F(TextureLoad, MissingSheetIsNeitherCountedNorHeld)
{
    TextureLoadHelper holder;
    zen::LogCapture log;
    EXPECT_FALSE(holder.Load("ranking", "ranking9", false, false));
    // The load line is logged for a failed attempt too, so it tells what was tried, not what was
    // loaded.
    EXPECT_TRUE(log.contains("TLHelperLoader Load:Image/ranking/ranking9@2x"));
    EXPECT_FALSE(holder.Holds("Image/ranking/ranking9@2x"));
    EXPECT_EQ(count("Image/ranking/ranking9@2x"), 0);
    // Never counted and no property list: nothing to release.
    EXPECT_FALSE(holder.Release("Image/ranking/ranking9@2x"));
    EXPECT_FALSE(log.contains("CntDown"));
}

TEST_F(TextureLoad, ReleaseOfAnUncountedSheetRemovesIt)
{
    writeSheet("Image/sound/sound1@2x", "bg_sound.png");
    const std::string base = "Image/sound/sound1@2x";
    ASSERT_TRUE(zen::SpriteFrameCache::instance().addFrames(base + ".plist"));
    TextureLoadHelper holder;
    // No count and no holder, yet the release succeeds because the property list is in the cache.
    // Without that, as for the missing sheet above, it returns false.
    EXPECT_TRUE(holder.Release(base));
    EXPECT_FALSE(hasFrame("bg_sound.png"));
}

TEST_F(TextureLoad, LanguageFallbackOrder)
{
    struct Case {
        int lang;
        std::vector<const char*> present; // language folders that have the sheet
        const char* loaded;               // folder expected to be held, or null
        std::vector<const char*> tried;   // in order
    };
    // The requested language comes first, then English, then Japanese, and the search ends at the
    // first folder that has the sheet. Language 3 with only "ja" present tries zh_tw, en and ja;
    // with "en" present it never gets to ja. Language 1 with only "zh_cn" tries ja and en and then
    // fails, as Chinese does not stand in for another language.
    const Case cases[] = {
        {3, {"en", "ja"}, "en", {"zh_tw", "en"}}, {3, {"ja"}, "ja", {"zh_tw", "en", "ja"}},
        {2, {"zh_cn", "en"}, "zh_cn", {"zh_cn"}}, {1, {"en"}, "en", {"ja", "en"}},
        {1, {"zh_cn"}, nullptr, {"ja", "en"}},    {0, {"ja"}, "ja", {"en", "ja"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh sheet name per case keeps the cases apart in the shared caches.
        const std::string sheet = "howto" + std::to_string(++n);
        for (const char* folder : c.present) {
            // The folder is part of the frame name, for example "howto1_en.png", so the frame
            // check after the release is about the very sheet that was loaded.
            writeSheet("Image/localize/howto/basic/" + std::string(folder) + "/" + sheet + "@2x",
                       sheet + "_" + folder + ".png");
        }
        TextureLoadHelper holder;
        zen::LogCapture log;
        EXPECT_EQ(holder.LoadManual("howto", sheet, c.lang, 1), c.loaded != nullptr) << sheet;
        std::vector<std::string> tried;
        for (const std::string& line : log.lines()) {
            const std::string prefix = "TLHelperLoader Load:Image/localize/howto/basic/";
            if (line.rfind(prefix, 0) == 0) {
                // Cuts out the folder between the prefix and the next slash: "zh_tw" from a line
                // ending in "basic/zh_tw/howto1@2x". Failed attempts are logged as well, so the
                // list holds the whole search in order.
                tried.push_back(line.substr(prefix.size(), line.find('/', prefix.size()) - prefix.size()));
            }
        }
        EXPECT_EQ(tried, std::vector<std::string>(c.tried.begin(), c.tried.end())) << sheet;
        if (c.loaded != nullptr) {
            EXPECT_TRUE(
                holder.Holds("Image/localize/howto/basic/" + std::string(c.loaded) + "/" + sheet + "@2x"));
            // The release is given the requested language, not the one found. In the first case
            // that is 3 while the "en" sheet is held, so it has to arrive at the fallback folder
            // as well.
            EXPECT_TRUE(holder.ReleaseManual("howto", sheet, c.lang, 1));
            EXPECT_FALSE(hasFrame(sheet + "_" + c.loaded + ".png"));
        }
    }
}

TEST_F(TextureLoad, FlagsTakeLanguageAndKindFromTheSystemRecord)
{
    writeSheet("Image/localize/title/basic/zh_cn/title1@2x", "title_zh.png");
    DataSystem& record = DataSystemManager::getInstance()->getData();
    const int lang = record.GetLang();
    record.SetLang(2);
    TextureLoadHelper holder;
    EXPECT_TRUE(holder.Load("title", "title1", true, true));
    EXPECT_TRUE(holder.Holds("Image/localize/title/basic/zh_cn/title1@2x"));
    // This name follows the record's language too, but has neither the "basic" folder nor the
    // "@2x" suffix, so it differs from the path the holder loaded.
    EXPECT_EQ(LocalizeConfig::GetTextureAtlasPlistName("title", "title1"),
              "Image/localize/title/zh_cn/title1.plist");
    // The flags are resolved again from the record, so the language may be restored only after
    // this call; otherwise the release would look for another path.
    EXPECT_TRUE(holder.Release("title", "title1", true, true));
    EXPECT_FALSE(hasFrame("title_zh.png"));
    record.SetLang(lang);
}

TEST(TextureConfigTest, Paths)
{
    struct Case {
        int lang, kind;
        const char* path;
    };
    // A value of -1 leaves its folder out. A language adds "localize" at the front and its own
    // folder just before the sheet; the kinds 0, 1 and 7 all give "basic". So {-1, 1} has "basic"
    // but no "localize", and {3, -1} the reverse.
    const Case cases[] = {
        {-1, -1, "Image/title/title1@2x"},
        {1, 0, "Image/localize/title/basic/ja/title1@2x"},
        {3, -1, "Image/localize/title/zh_tw/title1@2x"},
        {-1, 1, "Image/title/basic/title1@2x"},
        {2, 7, "Image/localize/title/basic/zh_cn/title1@2x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextureConfig::getInstance()->GetPath("title", "title1", c.lang, c.kind), c.path);
    }
}

TEST(TextureConfigTest, DebugPrintListsEveryCount)
{
    testsupport::TempDir dir;
    // There is no fixture here, so the test sets the search path itself and has to undo it at the
    // end.
    zen::FileUtils::instance().setSearchPaths({dir.str()});
    testsupport::writeSheet(dir.str(), "a", zen::Image(4, 4, {1, 2, 3, 255}), {{"a.png", 0, 0, 4, 4}});
    ASSERT_TRUE(TLHelperLoader::getInstance()->Load("a"));
    ASSERT_TRUE(TLHelperLoader::getInstance()->Load("a"));
    {
        zen::LogCapture log;
        TLHelperLoader::getInstance()->DebugPrint();
        // The whole log is compared, so a count left behind by an earlier test would add a line
        // and fail this one.
        const std::vector<std::string> expected = {"TLHelperLoader DebugPrint START++++++", "a => 2",
                                                   "TLHelperLoader DebugPrint END++++++"};
        EXPECT_EQ(log.lines(), expected);
    }
    // The loads went straight to the loader, with no holder to give them back, so each of the two
    // needs its own release.
    EXPECT_TRUE(TLHelperLoader::getInstance()->Release("a"));
    EXPECT_TRUE(TLHelperLoader::getInstance()->Release("a"));
    zen::SpriteFrameCache::instance().clear();
    zen::TextureCache::instance().clear();
    zen::FileUtils::instance().setSearchPaths({});
}

} // namespace
