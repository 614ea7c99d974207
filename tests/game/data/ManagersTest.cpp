/*
 * Checks the managers that hold the system, player and ranking records. Their data comes from the
 * writable directory, from the legacy directory if that file is absent or bad, and otherwise from
 * defaults, and it goes back to disk on an explicit Save. Tests therefore prepare the files, the
 * device language or the login first and construct the manager afterwards, often a second one to
 * see what really reached the disk. Kinds out of range fall back to the main record for reading
 * but are refused for saving.
 */
#include "SaveFixture.h"

#include "data/DB_Login.h"
#include "data/DataDravikManager.h"
#include "data/DataPlayerManager.h"
#include "data/DataRankingManager.h"
#include "data/DataSystemManager.h"
#include "data/MD5.h"
#include "engine/DeviceLanguage.h"

#include <zindrel/Settings.h>

#include <filesystem>

namespace {

// Sets the device language for the life of the object.
class DeviceLanguage {
public:
    explicit DeviceLanguage(const char* tag) { EXPECT_TRUE(zen::setDeviceLanguage(tag)) << tag; }
    // Sets an empty tag and does not put back an earlier one, so two of these objects should not
    // overlap.
    ~DeviceLanguage() { zen::setDeviceLanguage(""); }
};

} // namespace

using Managers = SaveFixture;

TEST_F(Managers, SystemLanguageFollowsTheDeviceUnlessSavedLanguageIsKept)
{
    DeviceLanguage chinese("zh_CN");
    DataSystem saved;
    saved.lang = 1;
    saved.bgmVolume = 0.5f;
    saved.useSavedLang = 0;
    ASSERT_TRUE(MessagepackUtil<DataSystem>::Save(saved, path("System")));
    {
        DataSystemManager manager;
        // The saved id 1 gives way to the device's 2 because useSavedLang is 0, while the other
        // fields, such as the volume, are kept.
        EXPECT_EQ(manager.getData().lang, 2);
        EXPECT_EQ(manager.getData().bgmVolume, 0.5f);
    }
    saved.useSavedLang = 1;
    ASSERT_TRUE(MessagepackUtil<DataSystem>::Save(saved, path("System")));
    {
        DataSystemManager manager;
        EXPECT_EQ(manager.getData().lang, 1);
    }
    // An invalid saved id kept "as saved" is replaced by the device language when read.
    saved.lang = 7;
    ASSERT_TRUE(MessagepackUtil<DataSystem>::Save(saved, path("System")));
    DataSystemManager manager;
    EXPECT_EQ(manager.getData().GetLang(), 2);
    manager.getData().SetLang(-1);
    manager.getData().SetLang(4);
    // The invalid 7 has been replaced by 2 in the field itself, and SetLang ignored both -1 and 4.
    // The 3 set next is accepted.
    EXPECT_EQ(manager.getData().lang, 2);
    manager.getData().SetLang(3);
    EXPECT_EQ(manager.getData().GetLang(), 3);
}

TEST_F(Managers, DeviceLanguageChoosesTheId)
{
    const std::pair<const char*, int> cases[] = {
        {"ja_JP", 1}, {"zh_HK", 2}, {"zh", 2}, {"en_GB", 0}, {"fr_FR", 0}};
    for (const auto& [device, id] : cases) {
        // Has to exist before the DataSystem below, whose default language is taken from the
        // device when it is constructed. It ends with the loop pass, before the next one is made.
        DeviceLanguage language(device);
        EXPECT_EQ(DataSystem().lang, id) << device;
    }
}

TEST_F(Managers, ShortSystemRecordKeepsTheDefaultsOfTheRest)
{
    DeviceLanguage japanese("ja");
    writeRecordBytes(path("System"),
                     {0x97, 0x00, 0xca, 0x3f, 0x00, 0x00, 0x00, 0xca, 0, 0, 0, 0, 0x03, 0x00, 0x00, 0x09});
    DataSystemManager manager;
    const DataSystem& data = manager.getData();
    EXPECT_EQ(data.seVolume, 0.5f);
    EXPECT_EQ(data.bgmVolume, 0.0f);
    EXPECT_EQ(data.reviewCount, 3);
    EXPECT_EQ(data.howtoFlag, 0);
    EXPECT_EQ(data.playCount, 9);
    // The short record does not reach lang or useSavedLang, so both keep their defaults; for lang
    // that is 1, from the Japanese device.
    EXPECT_EQ(data.lang, 1);
    EXPECT_EQ(data.useSavedLang, 0);
}

TEST_F(Managers, LegacyDirectoryIsReadWhenTheWritableOneFailsAndNeverWritten)
{
    testsupport::TempDir legacy;
    SaveDirectory::SetLegacy(legacy.str());
    DataPlayer old;
    old.bestTime = 30500;
    ASSERT_TRUE(MessagepackUtil<DataPlayer>::Save(old, legacy.str() + "PlayLayer_0"));
    // Kept to show later that saving did not alter the legacy file.
    const std::vector<uint8_t> legacyBytes = readFile(legacy.str() + "PlayLayer_0");

    {
        DataPlayerManager manager; // nothing in the writable directory
        EXPECT_EQ(manager.getData(DataPlayer::DATA_KIND_MAIN).bestTime, 30500);
        manager.getData(DataPlayer::DATA_KIND_MAIN).bestTime = 29000;
        // The data came from the legacy directory, but the save goes to the writable one.
        ASSERT_TRUE(manager.Save(DataPlayer::DATA_KIND_MAIN));
    }
    EXPECT_EQ(readFile(legacy.str() + "PlayLayer_0"), legacyBytes);
    {
        DataPlayerManager manager; // the writable copy wins now
        EXPECT_EQ(manager.getData(DataPlayer::DATA_KIND_MAIN).bestTime, 29000);
    }
    // A damaged writable file falls back too.
    writeFile(path("PlayLayer_0"), {1, 2, 3, 4, 5});
    DataPlayerManager manager;
    EXPECT_EQ(manager.getData(DataPlayer::DATA_KIND_MAIN).bestTime, 30500);
}

// A bad score element fails the writable file after assigning the fields before it; the legacy
// file is then read over them.
TEST_F(Managers, RankingWithBadScoreFallsBackToLegacy)
{
    testsupport::TempDir legacy;
    SaveDirectory::SetLegacy(legacy.str());
    writeRecordBytes(path("RankingData_0"), {0x96, 0x00, 0x05, 0x06, 0x07, 0xd3, 0xff, 0xff, 0xff, 0xff, 0x7f,
                                             0xff, 0xff, 0xff, 0xa1, 'k'});
    writeRecordBytes(legacy.str() + "RankingData_0", {0x93, 0x01, 0x20, 0x21});
    DataRankingManager manager;
    const DataRanking& data = manager.getData(DataRankingManager::RANKING_KIND_MAIN);
    // The record is a mix: the first three values come from the legacy file, the 7 remains from
    // the failed writable file because the legacy record is too short to replace it, and the score
    // is still the default because the bad element was not assigned.
    EXPECT_EQ(data.needSubmit, 1);
    EXPECT_EQ(data.lastInformedRank, 32);
    EXPECT_EQ(data.loadTime, 33);
    EXPECT_EQ(data.lastInformedScore, 7);
    EXPECT_EQ(data.score, 99999);
}

TEST_F(Managers, SubmitKeyIsMadeAtLoadOnlyForTheDefaultScoreWithoutKey)
{
    // The key made at load uses the shared login object, so its values must be in place before the
    // manager is constructed.
    DB_Login::getInstance()->SetUUID("abcdef123");
    DB_Login::getInstance()->SetPassword("pw");
    std::string expected;
    ASSERT_TRUE(DataRankingManager::CreateSubmitKey(DataRankingManager::RANKING_KIND_MAIN, 99999, expected,
                                                    "abcdef123", "pw"));

    {
        DataRankingManager manager; // no file: defaults
        EXPECT_EQ(manager.getData(DataRankingManager::RANKING_KIND_MAIN).submitKey, expected);
        EXPECT_FALSE(std::filesystem::exists(path("RankingData_0"))) << "the key is not saved at load";
    }
    DataRanking stored;
    // The score is still the default here, so the existing key is the one thing that stops a new
    // one from being made.
    stored.submitKey = "kept";
    ASSERT_TRUE(MessagepackUtil<DataRanking>::Save(stored, path("RankingData_0")));
    {
        DataRankingManager manager;
        EXPECT_EQ(manager.getData(DataRankingManager::RANKING_KIND_MAIN).submitKey, "kept");
    }
    stored.submitKey.clear();
    // Now the key is empty but the score is not the default, and again no key is made.
    stored.score = 40000;
    ASSERT_TRUE(MessagepackUtil<DataRanking>::Save(stored, path("RankingData_0")));
    DataRankingManager manager;
    EXPECT_EQ(manager.getData(DataRankingManager::RANKING_KIND_MAIN).submitKey, "");
    // The login object outlives this test, so its values are cleared for the tests that follow.
    DB_Login::getInstance()->SetUUID("");
    DB_Login::getInstance()->SetPassword("");
}

TEST(SubmitKey, Vectors)
{
    if (settings::kSubmitKeyAddend != 73519) {
        GTEST_SKIP() << "vectors are for the default addend";
    }
    using K = DataRankingManager;
    struct Case {
        int score;
        const char* uuid;
        const char* password;
        const char* key;
    };
    // The addend is added to the score, 12345 + 73519 = 85864, and the password follows it in the
    // hashed text. The first two digits of the hash then give way to characters 3 and 4 of the
    // identifier, counted from 0: "abcdef123" turns a3 into de. A shorter identifier supplies
    // fewer, so "abcd" gives a key of 31 characters and "abc" one of 30.
    const Case cases[] = {
        // MD5("85864pw") = a3ccd390d945d9661a460bb7969312fb
        {12345, "abcdef123", "pw", "deccd390d945d9661a460bb7969312fb"},
        {12345, "abcd", "pw", "dccd390d945d9661a460bb7969312fb"},
        {12345, "abc", "pw", "ccd390d945d9661a460bb7969312fb"},
        // The sum wraps in 32 bits: MD5("-2147410130secret") = 688c61c9ae5cf22396aa38dbdb8c0d20
        {2147483647, "0123456789", "secret", "34e32f942a2b3f8004b42337a5337e2d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid);
        std::string key = "old";
        ASSERT_TRUE(K::CreateSubmitKey(K::RANKING_KIND_MAIN, c.score, key, c.uuid, c.password));
        EXPECT_EQ(key, c.key);
    }
}

TEST(SubmitKey, FailsWithoutIdentifierOrValidKind)
{
    using K = DataRankingManager;
    std::string key = "untouched";
    // An empty identifier is an error, unlike the short ones above, which merely shorten the key.
    // On failure the caller's string is left alone.
    EXPECT_FALSE(K::CreateSubmitKey(K::RANKING_KIND_MAIN, 1, key, "", "pw"));
    EXPECT_FALSE(K::CreateSubmitKey(K::RANKING_KIND_MAX, 1, key, "abcdef", "pw"));
    EXPECT_EQ(key, "untouched");
}

TEST_F(Managers, RankingTableQueries)
{
    using K = DataRankingManager;
    EXPECT_STREQ(K::GetRankingInfo(K::RANKING_KIND_MAIN).name, "Zindrel");
    // Comparing addresses shows that an out-of-range kind gets the main entry itself and not a
    // copy.
    EXPECT_EQ(&K::GetRankingInfo(K::RANKING_KIND_MAX), &K::GetRankingInfo(K::RANKING_KIND_MAIN));
    EXPECT_EQ(K::GetRankingInfo(K::RANKING_KIND_MAIN).submitAddend, settings::kSubmitKeyAddend);
    EXPECT_FALSE(K::GetRankingSort(K::RANKING_KIND_MAIN));
    EXPECT_EQ(K::GetDefaultScore(K::RANKING_KIND_MAIN), 99999);

    K::Kind kind = K::RANKING_KIND_MAX;
    EXPECT_TRUE(K::GetRankingKind("Zindrel", 0, kind));
    EXPECT_EQ(kind, K::RANKING_KIND_MAIN);
    kind = K::RANKING_KIND_MAX;
    // A match needs the exact name and number: another number, other capitals or a trailing space
    // all fail, and kind keeps the value put back just before.
    EXPECT_FALSE(K::GetRankingKind("Zindrel", 1, kind));
    EXPECT_FALSE(K::GetRankingKind("zindrel", 0, kind));
    EXPECT_FALSE(K::GetRankingKind("Zindrel ", 0, kind));
    EXPECT_EQ(kind, K::RANKING_KIND_MAX);

    DataRankingManager manager;
    // getData returns a reference, so this changes the manager's own record, which GetSubmitScore
    // reads below.
    manager.getData(K::RANKING_KIND_MAIN).score = 45678;
    manager.getData(K::RANKING_KIND_MAIN).submitKey = "sk";
    int64_t score = 0;
    std::string key = "unchanged";
    // Here an out-of-range kind is refused and does not fall back to the main one, so no score is
    // handed out under a wrong kind.
    EXPECT_FALSE(manager.GetSubmitScore(K::RANKING_KIND_MAX, score, key));
    EXPECT_EQ(key, "unchanged");
    EXPECT_TRUE(manager.GetSubmitScore(K::RANKING_KIND_MAIN, score, key));
    EXPECT_EQ(score, 45678);
    EXPECT_EQ(key, "sk");
    EXPECT_FALSE(manager.Save(K::RANKING_KIND_MAX));
}

TEST_F(Managers, PlayerKindsBeyondTheLastUseKindZero)
{
    DataPlayerManager manager;
    DataPlayer& main = manager.getData(DataPlayer::DATA_KIND_MAIN);
    EXPECT_EQ(&manager.getData(DataPlayer::DATA_KIND_MAX), &main);
    // The ranking kind is a different type with its own overload, and it follows the same
    // fallback.
    EXPECT_EQ(&manager.getData(DataRankingManager::RANKING_KIND_MAX), &main);
    main.bestTime = 12000;
    // Unlike reading, saving does not fall back: neither the main file nor one for the extra kind
    // may appear.
    EXPECT_FALSE(manager.Save(DataPlayer::DATA_KIND_MAX));
    EXPECT_FALSE(manager.Save(DataRankingManager::RANKING_KIND_MAX));
    EXPECT_FALSE(std::filesystem::exists(path("PlayLayer_0")));
    EXPECT_FALSE(std::filesystem::exists(path("PlayLayer_1")));
    EXPECT_TRUE(manager.Save(DataRankingManager::RANKING_KIND_MAIN));
    // A new manager has to read the file, so this proves that the value was written and not just
    // held in memory.
    EXPECT_EQ(DataPlayerManager().getData(DataPlayer::DATA_KIND_MAIN).bestTime, 12000);
    EXPECT_EQ(DataPlayerManager::getRankingKindFromPlayerKind(DataPlayer::DATA_KIND_MAX),
              DataRankingManager::RANKING_KIND_MAX);
}

TEST_F(Managers, NothingIsSavedWithoutSave)
{
    {
        DataSystemManager system;
        system.getData().howtoFlag = 0;
        DataDravikManager dravik;
        dravik.getData().name = "x";
    }
    // Checked after both managers are destroyed, so a write from a destructor would be noticed as
    // well.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
}
