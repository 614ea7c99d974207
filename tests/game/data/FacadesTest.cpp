/*
 * Covers the login and player classes that work on a store of saved records, and the in-memory
 * ranking caches. DB_Login and DB_Player take the store by reference, so a value set through them
 * reaches the disk when the matching Save call runs. To prove that, a test lets the first store go
 * out of scope and reads through a second one. The caches keep rows per ranking kind, and their
 * rows can be filled before the loaded flag is set but not read until then.
 */
#include "SaveFixture.h"

#include "data/DB_Login.h"
#include "data/DB_MyRanking.h"
#include "data/DB_Player.h"
#include "data/DB_Ranking.h"
#include "data/DataDravikManager.h"
#include "engine/Log.h"

using K = DataRankingManager;
using Facades = SaveFixture;

TEST_F(Facades, LoginFirstLaunchThenNextLaunch)
{
    zen::LogCapture log;
    {
        // This block plays the first launch. Store and login end with it, so the store made below
        // has to load what was saved here.
        DataDravikManager store;
        DB_Login login(store);
        std::string value = "untouched";
        EXPECT_FALSE(login.GetPassword(value));
        // The desktop host has no identifier to give: nothing is stored and the host is asked
        // again next time.
        EXPECT_FALSE(login.GetUUID(value));
        EXPECT_EQ(value, "untouched");
        EXPECT_TRUE(log.contains("uuid = "));

        login.SetUUID("device-0001");
        login.SetPassword("s3cret");
        EXPECT_TRUE(login.SavePassword());
        EXPECT_TRUE(login.SaveUUID());
    }
    // The capture has been open since before SetPassword, so this covers setting and saving the
    // password.
    EXPECT_FALSE(log.contains("s3cret"));
    // Drops the first launch's "uuid = " line, which would otherwise make the check at the end
    // fail.
    log.clear();

    DataDravikManager store;
    DB_Login login(store);
    std::string uuid;
    std::string password;
    EXPECT_TRUE(login.GetUUID(uuid));
    EXPECT_TRUE(login.GetPassword(password));
    EXPECT_EQ(uuid, "device-0001");
    EXPECT_EQ(password, "s3cret");
    EXPECT_FALSE(log.contains("uuid = ")) << "the host is not asked when the record has one";
}

TEST_F(Facades, PlayerNameAndRank)
{
    {
        DataDravikManager store;
        DB_Player player(store);
        std::string name = "untouched";
        EXPECT_FALSE(player.GetPlayerName(name));
        player.SetPlayerName("Mio");
        EXPECT_TRUE(player.SavePlayerName());
    }
    DataDravikManager store;
    DB_Player player(store);
    std::string name;
    EXPECT_TRUE(player.GetPlayerName(name));
    EXPECT_EQ(name, "Mio");

    int64_t rank = 0;
    int64_t score = 0;
    int64_t entries = 0;
    // Until a ranking has been set there is nothing to return, and the call says so with false.
    EXPECT_FALSE(player.GetPlayerRanking(rank, score, entries, K::RANKING_KIND_MAIN));
    player.SetPlayerRanking(3, 25000, 250, K::RANKING_KIND_MAIN);
    player.SetPlayerRanking(2, 24000, -1, K::RANKING_KIND_MAIN);
    player.SetPlayerRanking(1, 1, 1, K::RANKING_KIND_MAX); // ignored
    ASSERT_TRUE(player.GetPlayerRanking(rank, score, entries, K::RANKING_KIND_MAIN));
    // Rank and score come from the second call, but its entry count of -1 left the earlier 250 in
    // place. The call with RANKING_KIND_MAX changed nothing.
    EXPECT_EQ(rank, 2);
    EXPECT_EQ(score, 24000);
    EXPECT_EQ(entries, 250);
    player.SetPlayerRanking(4, 26000, 0, K::RANKING_KIND_MAIN);
    // This overload leaves out the entry count.
    ASSERT_TRUE(player.GetPlayerRanking(rank, score, K::RANKING_KIND_MAIN));
    EXPECT_EQ(rank, 4);
    EXPECT_FALSE(player.GetPlayerRanking(rank, score, K::RANKING_KIND_MAX));
}

TEST(RankingCache, RowsCountAndLoadedFlag)
{
    DB_Ranking cache;
    DB_Ranking::_tDB_Ranking row;
    EXPECT_EQ(cache.GetRankingNr(K::RANKING_KIND_MAIN), 0);
    EXPECT_TRUE(cache.SetRanking(0, 1, 20000, "first", K::RANKING_KIND_MAIN));
    EXPECT_TRUE(cache.SetRanking(5, 6, 25000, "sixth", K::RANKING_KIND_MAIN));
    // The count is the highest index set plus one, so setting rows 0 and 5 gives 6 although rows 1
    // to 4 are still empty.
    EXPECT_EQ(cache.GetRankingNr(K::RANKING_KIND_MAIN), 6);
    EXPECT_FALSE(cache.GetRanking(0, row, K::RANKING_KIND_MAIN)) << "not loaded yet";

    cache.SetLoadRanking(true, K::RANKING_KIND_MAIN);
    ASSERT_TRUE(cache.GetRanking(3, row, K::RANKING_KIND_MAIN));
    // A true result means that the row may be read, not that it was filled; a caller has to look
    // at isSet as well.
    EXPECT_FALSE(row.isSet);
    ASSERT_TRUE(cache.GetRanking(5, row, K::RANKING_KIND_MAIN));
    EXPECT_TRUE(row.isSet);
    EXPECT_EQ(row.rank, 6);
    EXPECT_EQ(row.name, "sixth");

    // Valid indexes run from 0 to 99, so 100 is the first one refused at the upper end.
    for (int index : {-1, 100, 1000}) {
        EXPECT_FALSE(cache.SetRanking(index, 1, 1, "x", K::RANKING_KIND_MAIN)) << index;
        EXPECT_FALSE(cache.GetRanking(index, row, K::RANKING_KIND_MAIN)) << index;
    }
    EXPECT_TRUE(cache.SetRanking(99, 100, 99000, "last", K::RANKING_KIND_MAIN));
    EXPECT_EQ(cache.GetRankingNr(K::RANKING_KIND_MAIN), 100);
    EXPECT_TRUE(cache.SetRanking(2, 3, 22000, "third", K::RANKING_KIND_MAIN));
    EXPECT_EQ(cache.GetRankingNr(K::RANKING_KIND_MAIN), 100) << "count never shrinks on a lower index";

    cache.SetMyIndex(5, K::RANKING_KIND_MAIN);
    cache.FreeRanking(K::RANKING_KIND_MAIN);
    EXPECT_EQ(cache.GetRankingNr(K::RANKING_KIND_MAIN), 0);
    EXPECT_FALSE(cache.IsLoadRanking(K::RANKING_KIND_MAIN));
    // FreeRanking cleared the flag. Without setting it again the next read would fail for that
    // reason and would not show that the row was emptied.
    cache.SetLoadRanking(true, K::RANKING_KIND_MAIN);
    // Succeeds for row 5 while the count is 0, so the read is not limited by the count.
    ASSERT_TRUE(cache.GetRanking(5, row, K::RANKING_KIND_MAIN));
    EXPECT_FALSE(row.isSet);
    int index = 0;
    EXPECT_FALSE(cache.GetMyIndex(index, K::RANKING_KIND_MAIN)) << "FreeRanking resets the index";

    // A flag of its own: it is still false here although the list was marked as loaded above.
    EXPECT_FALSE(cache.GetNeedLoadRanking(K::RANKING_KIND_MAIN));
    cache.SetNeedLoadRanking(true, K::RANKING_KIND_MAIN);
    EXPECT_TRUE(cache.GetNeedLoadRanking(K::RANKING_KIND_MAIN));
}

TEST(RankingCache, MyIndexAndMyScore)
{
    DB_MyRanking cache;
    int index = -5;
    int64_t score = -5;
    cache.SetMyIndex(7, K::RANKING_KIND_MAIN);
    EXPECT_FALSE(cache.GetMyIndex(index, K::RANKING_KIND_MAIN)) << "before the list is loaded";
    cache.SetLoadRanking(true, K::RANKING_KIND_MAIN);
    ASSERT_TRUE(cache.GetMyIndex(index, K::RANKING_KIND_MAIN));
    EXPECT_EQ(index, 7);
    // The index is valid, but the score is taken from the row it points to, and that row has not
    // been filled yet.
    EXPECT_FALSE(cache.GetMyScore(score, K::RANKING_KIND_MAIN)) << "row 7 is not set";
    ASSERT_TRUE(cache.SetRanking(7, 8, 31000, "me", K::RANKING_KIND_MAIN));
    ASSERT_TRUE(cache.GetMyScore(score, K::RANKING_KIND_MAIN));
    EXPECT_EQ(score, 31000);
    for (int bad : {-1, 100}) {
        // SetMyIndex reports no error for a bad index. It shows up in the getters, which return
        // false and leave the caller's 42 alone.
        cache.SetMyIndex(bad, K::RANKING_KIND_MAIN);
        index = 42;
        EXPECT_FALSE(cache.GetMyIndex(index, K::RANKING_KIND_MAIN));
        EXPECT_FALSE(cache.GetMyScore(score, K::RANKING_KIND_MAIN));
        EXPECT_EQ(index, 42);
    }
    // The two classes are related by inheritance but keep separate instances, so filling one list
    // does not overwrite the other.
    EXPECT_NE(static_cast<DB_Ranking*>(DB_MyRanking::getInstance()), DB_Ranking::getInstance());
}
