// A database written by the service's first table layout opens in the current one with nothing
// lost: players, passwords, names, best scores, tie-break order and the counts behind the ranks.
#include "server/RankingServer.h"
#include "server/RankingStore.h"
#include "PostgresDatabase.h"
#include "RawSql.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using zsrv::Board;
using zsrv::RankingStore;

// The first layout and a small board in it, as that service left them: three players on mode 0
// (two sharing a score, the earlier one first), one of them on mode 1 too.
const char* kFirstLayout = R"sql(
CREATE TABLE players (uuid TEXT PRIMARY KEY, password TEXT NOT NULL, name TEXT NOT NULL);
CREATE TABLE scores (kvs TEXT NOT NULL, mode BIGINT NOT NULL, uuid TEXT NOT NULL, score BIGINT NOT NULL,
                     seq BIGINT NOT NULL, PRIMARY KEY (kvs, mode, uuid));
CREATE INDEX scores_order ON scores (kvs, mode, score, seq);
CREATE TABLE score_counts (kvs TEXT NOT NULL, mode BIGINT NOT NULL, score BIGINT NOT NULL, n BIGINT NOT NULL,
                           PRIMARY KEY (kvs, mode, score));
CREATE TABLE block_counts (kvs TEXT NOT NULL, mode BIGINT NOT NULL, block BIGINT NOT NULL, n BIGINT NOT NULL,
                           PRIMARY KEY (kvs, mode, block));
INSERT INTO players VALUES ('a', 'pa', 'Ann'), ('b', 'pb', 'Bo'), ('c', 'pc', 'Cy');
INSERT INTO scores VALUES ('Zindrel', 0, 'a', 3000, 1), ('Zindrel', 0, 'b', 2000, 2), ('Zindrel', 0, 'c', 3000, 3),
                          ('Zindrel', 1, 'a', 7000, 4);
INSERT INTO score_counts VALUES ('Zindrel', 0, 2000, 1), ('Zindrel', 0, 3000, 2), ('Zindrel', 1, 7000, 1);
INSERT INTO block_counts VALUES ('Zindrel', 0, 1, 1), ('Zindrel', 0, 2, 2), ('Zindrel', 1, 6, 1);
)sql";

enum class Kind { File, Postgres };

class StoreUpgradeTest : public ::testing::TestWithParam<Kind> {
protected:
    // Writes the first layout and answers the store's spec for it.
    std::string firstLayoutDatabase()
    {
        if (GetParam() == Kind::File) {
            const std::string path = m_dir.str() + "first.db";
            execOnSqliteFile(path, std::string(kFirstLayout) +
                                 "CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                                 "INSERT INTO counters VALUES ('seq', 4);");
            return path;
        }
        if (!postgresCluster().running()) {
            ADD_FAILURE() << postgresCluster().error();
            return "";
        }
        const std::string uri = freshPostgresDatabase();
        execOnPostgres(uri, std::string(kFirstLayout) + "CREATE SEQUENCE score_seq START 5;");
        return uri;
    }

    testsupport::TempDir m_dir;
};

TEST_P(StoreUpgradeTest, AFirstLayoutDatabaseKeepsItsPlayersNamesAndRanks)
{
    const std::string spec = firstLayoutDatabase();
    ASSERT_FALSE(spec.empty());
    const Board board = zsrv::gameBoards().front();
    Board other = board;
    other.mode = 1;
    // Opened twice: the second open finds the current layout and changes nothing.
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open == 0 ? "first open" : "second open");
        std::string error;
        auto store = RankingStore::open(spec, &error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(store->authenticate("a", "pa"), "Ann");
        auto top = store->top(board, "c", 100);
        ASSERT_EQ(top.size(), 3u);
        EXPECT_EQ((std::vector<std::string>{top[0].name, top[1].name, top[2].name}),
                  (std::vector<std::string>{"Bo", "Ann", "Cy"}));
        EXPECT_EQ((std::vector<int64_t>{top[0].rank, top[1].rank, top[2].rank}), (std::vector<int64_t>{1, 2, 2}));
        EXPECT_TRUE(top[2].mine);
        auto own = store->ownRank(board, "c");
        ASSERT_TRUE(own);
        EXPECT_EQ(own->rank, 2);
        EXPECT_EQ(own->entries, 3);
        auto elsewhere = store->top(other, "", 100);
        ASSERT_EQ(elsewhere.size(), 1u);
        EXPECT_EQ(elsewhere[0].name, "Ann");
        // The players are numbered for the public pages in the order of their identifiers.
        auto page = store->page(board, 0, 100);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->rows.size(), 3u);
        EXPECT_EQ((std::vector<int64_t>{page->rows[0].player, page->rows[1].player, page->rows[2].player}),
                  (std::vector<int64_t>{2, 1, 3}));
    }
    // Play goes on from the counts and tie-break numbers the upgrade kept: a new best, and a new
    // player who ties with an old one and so comes after them.
    auto store = RankingStore::open(spec);
    ASSERT_TRUE(store);
    auto best = store->submit(board, "c", 1000);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->rank, 1);
    ASSERT_TRUE(store->registerPlayer("d", "Di"));
    auto joined = store->submit(board, "d", 3000);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->rank, 3);
    EXPECT_EQ(joined->entries, 4);
    auto top = store->top(board, "", 100);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{top[0].name, top[1].name, top[2].name, top[3].name}),
              (std::vector<std::string>{"Cy", "Bo", "Ann", "Di"}));
    auto newcomer = store->publicPlayer(4, {board});
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(newcomer->name, "Di");
}

// A file of the second layout, whose players had no public numbers, gets them on opening, in the
// order of the identifiers, and keeps everything else.
TEST(StoreUpgradeSecondLayout, PlayersAreNumberedInTheOrderOfTheirIdentifiers)
{
    testsupport::TempDir dir;
    const std::string path = dir.str() + "second.db";
    const Board board = zsrv::gameBoards().front();
    {
        auto store = RankingStore::open(path);
        ASSERT_TRUE(store);
        for (const char* uuid : {"m", "z", "a"}) {
            ASSERT_TRUE(store->registerPlayer(uuid, std::string("n") + uuid));
            ASSERT_TRUE(store->submit(board, uuid, 5000));
        }
    }
    execOnSqliteFile(path, "DROP INDEX players_id; ALTER TABLE players DROP COLUMN id; PRAGMA user_version = 2;");

    auto store = RankingStore::open(path);
    ASSERT_TRUE(store);
    auto page = store->page(board, 0, 100);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->rows.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{page->rows[0].name, page->rows[1].name, page->rows[2].name}),
              (std::vector<std::string>{"nm", "nz", "na"}));
    EXPECT_EQ((std::vector<int64_t>{page->rows[0].player, page->rows[1].player, page->rows[2].player}),
              (std::vector<int64_t>{2, 3, 1}));
    ASSERT_TRUE(store->registerPlayer("b", "nb"));
    auto added = store->publicPlayer(4, {board});
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, "nb");
}

// A file of the third layout had no span counts: they are made from its block counts, and a
// board's size and its players' ranks read from them are those the scores say.
TEST(StoreUpgradeThirdLayout, SpanCountsAreMadeFromTheBlockCounts)
{
    testsupport::TempDir dir;
    const std::string path = dir.str() + "third.db";
    const Board board = zsrv::gameBoards().front();
    // Scores in three spans, two players in the middle one.
    const std::vector<std::pair<std::string, int64_t>> scores = {{"a", 70000}, {"b", 40000}, {"c", 5000}, {"d", 40000}};
    std::vector<std::string> passwords;
    {
        auto store = RankingStore::open(path);
        ASSERT_TRUE(store);
        for (const auto& [uuid, score] : scores) {
            auto password = store->registerPlayer(uuid, "n" + uuid);
            ASSERT_TRUE(password);
            passwords.push_back(*password);
            ASSERT_TRUE(store->submit(board, uuid, score));
        }
    }
    execOnSqliteFile(path, "DROP TABLE span_counts; PRAGMA user_version = 3;");

    auto store = RankingStore::open(path);
    ASSERT_TRUE(store);
    const std::vector<int64_t> ranks = {4, 2, 1, 2};
    for (size_t i = 0; i < scores.size(); ++i) {
        auto own = store->ownRank(board, scores[i].first);
        ASSERT_TRUE(own) << scores[i].first;
        EXPECT_EQ(own->rank, ranks[i]) << scores[i].first;
        EXPECT_EQ(own->entries, 4) << scores[i].first;
        bool matched = false;
        auto asked = store->authenticatedRank(board, scores[i].first, passwords[i], &matched);
        ASSERT_TRUE(asked) << scores[i].first;
        EXPECT_EQ(asked->rank, ranks[i]) << scores[i].first;
        EXPECT_EQ(asked->entries, 4) << scores[i].first;
    }
    auto recounted = store->recount();
    ASSERT_TRUE(recounted);
    for (const zsrv::Recount& r : *recounted) {
        EXPECT_EQ(r.corrected, 0) << r.kvs;
    }
    // Play goes on from them.
    auto moved = store->submit(board, "a", 1000);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->rank, 1);
    EXPECT_EQ(moved->entries, 4);
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoreUpgradeTest, testing::Values(Kind::File, Kind::Postgres),
                         [](const testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::File ? "SqliteFile" : "Postgres";
                         });

} // namespace
