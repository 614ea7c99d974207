/*
 * Checks how texts are looked up by key and language, and how language ids relate to names and to
 * the device's locale. The dictionaries take their language from the shared system record, so a
 * test selects it with useLanguage() before calling Find. That choice and the device language are
 * process-wide and outlast a test, so each test sets what it needs first. Language ids index the
 * texts: 0 English, 1 Japanese, 2 Simplified Chinese and 3 Traditional Chinese.
 */
#include "data/DataSystemManager.h"
#include "engine/DeviceLanguage.h"
#include "localize/DictDravik.h"
#include "localize/DictSystem.h"
#include "localize/LangData.h"

#include <gtest/gtest.h>

namespace {

// Makes `id` the system record's language, the one the dictionaries answer in.
void useLanguage(int id)
{
    DataSystemManager::getInstance()->getData().SetLang(id);
    // Reads the id back, so a language that was not taken over shows up here and not as a puzzling
    // text mismatch later.
    ASSERT_EQ(DataSystemManager::getInstance()->getData().GetLang(), id);
}

using Localize = ::testing::Test;

TEST_F(Localize, DictionaryTextsByLanguage)
{
    struct Case {
        bool dravik;
        const char* key;
        int lang;
        const char* text;
    };
    // Some keys exist in both dictionaries with different texts, such as LogoSceneCompleted, so
    // the first member of a row selects which one is asked.
    const Case cases[] = {
        {true, "RankingSceneError", 3, "通訊失敗"},
        {true, "RankingSceneError", 2, "通讯失败"},
        {true, "RankingSceneError", 1, "通信失敗しました"},
        {true, "RankingSceneError", 0, "Network Error"},
        // Ideographic space and katakana middle dots, byte for byte.
        {true, "LogoSceneConnect1", 1, "\u3000\u901a\u4fe1\u4e2d\u30fb\u30fb"},
        {true, "LogoSceneConnect3", 0, "Connecting"},
        {true, "TitleSceneScoreSubmit4", 1, "\u901a\u4fe1\u4e2d\u30fb"},
        {true, "Top100RankingRecv", 0, "Receiving top100 ranking(%d)"},
        {true, "Top100RankingRecv", 2, "获取Top100排名榜中"},
        {true, "OnlyRankRecv", 3, "接收您的排名(%d)中"},
        {true, "LogoSceneCompleted", 2, "通讯已结束"},
        {true, "RegisterSceneCompleted", 2, "通信已结束"},
        {false, "LogoSceneCompleted", 1, "準備完了"},
        {false, "RegisterScenePlaceHolder", 0, "Touch Input"},
        {false, "RegisterScenePlaceHolder", 3, "觸摸輸入"},
        {false, "LogoSceneLoad4", 1, "ロード中\u30fb"},
    };
    for (const Case& c : cases) {
        useLanguage(c.lang);
        // The casts give both branches the common base type; pointers to two different derived
        // classes cannot be mixed in a conditional expression.
        DictDataBase* dict = c.dravik ? static_cast<DictDataBase*>(DictDravik::getInstance())
                                      : static_cast<DictDataBase*>(DictSystem::getInstance());
        EXPECT_EQ(dict->Find(c.key), c.text) << c.key << " lang " << c.lang;
    }
}

TEST_F(Localize, MissingKeyIsEmptyInEveryLanguage)
{
    // LANG_MAX is an exclusive bound, one past the last id.
    for (int lang = 0; lang < LangData::LANG_MAX; ++lang) {
        useLanguage(lang);
        EXPECT_EQ(DictDravik::getInstance()->Find("NoSuchKey"), "");
        EXPECT_EQ(DictSystem::getInstance()->Find("Register"), "") << "keys are per dictionary";
    }
}

TEST_F(Localize, LanguageFallbackOrder)
{
    const LocalizeString jaOnly({LocalizeString::LocalizeStringParam{1, "ja"}});
    const LocalizeString zhOnly({LocalizeString::LocalizeStringParam{2, "zh"}});
    const LocalizeString enJa({LocalizeString::LocalizeStringParam{0, "en"}, {1, "ja"}});
    struct Case {
        const LocalizeString* texts;
        const char* byLang[4];
    };
    // The rows fix the search order: the requested language, then 0, then 1, then an empty string.
    // With en and ja present, language 2 gets "en"; with ja alone it gets "ja". Chinese is never a
    // fallback, so zh alone answers language 2 and no other.
    const Case cases[] = {
        {&jaOnly, {"ja", "ja", "ja", "ja"}},
        {&zhOnly, {"", "", "zh", ""}},
        {&enJa, {"en", "ja", "en", "en"}},
    };
    for (const Case& c : cases) {
        for (int lang = 0; lang < 4; ++lang) {
            EXPECT_EQ(DictDataBase::find(*c.texts, lang), c.byLang[lang]) << "lang " << lang;
            // The overload without a language argument reads the current one, and must agree with
            // the explicit lookup above.
            useLanguage(lang);
            EXPECT_EQ(DictDataBase::find(*c.texts), c.byLang[lang]) << "current lang " << lang;
        }
    }
}

TEST(LocalizeStringTest, FindLeavesOutputAloneWhenMissing)
{
    // Plain strings get their ids by position, "a" as 0 and "b" as 1, so id 2 has no text. This
    // Find reports that with false and applies no fallback.
    LocalizeString texts{"a", "b"};
    std::string out = "kept";
    EXPECT_FALSE(texts.Find(2, out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(texts.Find(1, out));
    EXPECT_EQ(out, "b");
}

TEST(DictTest, RegisterReplacesAndFindCopies)
{
    Dict dict;
    dict.Register("k", LocalizeString{"one"});
    dict.Register("k", LocalizeString{"two"});
    std::string out;
    EXPECT_TRUE(dict.Find("k").Find(0, out));
    EXPECT_EQ(out, "two");
    // An unknown key yields an empty set of texts, so callers can chain a lookup on the result
    // without a null check.
    EXPECT_TRUE(dict.Find("absent").empty());
}

TEST(LangDataTest, NamesAndIds)
{
    LangData* data = LangData::getInstance();
    // Ids outside 0 to 3 give a null pointer, so a caller must check the result before
    // dereferencing it.
    EXPECT_EQ(data->GetInfo(4), nullptr);
    EXPECT_EQ(data->GetInfo(-1), nullptr);
    ASSERT_NE(data->GetInfo(2), nullptr);
    EXPECT_EQ(*data->GetInfo(2), "zh_cn");
    EXPECT_EQ(LangData::IdFromName("zh_tw"), 3);
    EXPECT_EQ(LangData::IdFromName("fr"), -1);
}

TEST(LangDataTest, SystemLanguageFromDevice)
{
    struct Case {
        const char* device;
        int id;
    };
    // Traditional Chinese is only ever an explicit choice; from the device any Chinese is 2.
    const Case cases[] = {
        {"ja_JP.UTF-8", 1}, {"zh_CN", 2}, {"zh-Hant-TW", 2}, {"zh_HK", 2}, {"zh_tw", 3},
        {"en_US", 0},       {"fr_FR", 0}, {"jav", 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(zen::setDeviceLanguage(c.device)) << c.device;
        EXPECT_EQ(LangData::getInstance()->GetSystemLanguage(), c.id) << c.device;
    }
    // Replaces the last row's language, which would otherwise stay in force for later tests.
    zen::setDeviceLanguage("");
}

} // namespace
