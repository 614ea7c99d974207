// What only a store in a SQLite file does: its log is copied into the database as it grows,
// and a file a later service wrote is refused rather than read wrongly.
#include "server/RankingServer.h"
#include "server/RankingStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using zsrv::RankingStore;

// The first column of the first row that `sql` answers, as a number; -1 without a row.
int firstNumber(sqlite3* db, const char* sql)
{
    int out = -1;
    sqlite3_exec(
        db, sql,
        [](void* first, int, char** values, char**) {
            *static_cast<int*>(first) = std::atoi(values[0]);
            return 1; // the first row is all
        },
        &out, nullptr);
    return out;
}

// Every submission writes a few pages to the log. Unless they are copied into the database and
// the log starts over, it grows by megabytes every thousand submissions (to 900 MB here).
TEST(SqliteFileTest, TheLogStaysSmallWhilePlayersSubmit)
{
    testsupport::TempDir dir;
    const std::string path = dir.str() + "ranking.db";
    auto store = RankingStore::open(path, nullptr, false);
    ASSERT_TRUE(store);
    const zsrv::Board board = zsrv::gameBoards().front();
    constexpr int kPlayers = 4000, kSubmissions = 24000;
    ASSERT_TRUE(store->seed(board, kPlayers, [](int i) { return int64_t(10000 + (i * 7919) % 90000); }));
    auto player = [](int i) { return "seed-" + std::to_string((i * 613) % kPlayers); };
    uintmax_t largest = 0;
    // Each a new best, one straight after another.
    for (int i = 0; i < kSubmissions; ++i) {
        ASSERT_TRUE(store->submit(board, player(i), 9999 - i));
        largest = std::max(largest, std::filesystem::file_size(path + "-wal"));
    }
    // The log is copied from 1,000 pages of 4 KiB on, and starts over by 2,000 once a copy is
    // done: about 16 MB on a quiet machine. A copy that a busy machine slows down lets the log
    // grow meanwhile (90 MB seen under the sanitizers with the whole suite beside it); one that
    // never starts over passes 900 MB here.
    EXPECT_LT(largest, 256u << 20) << "the log grew to " << largest << " bytes";
    EXPECT_EQ(store->ownRank(board, player(kSubmissions - 1))->rank, 1);
}

// Own ranks keep a read transaction open on their connections from one to the next. Once a commit
// has made those snapshots stale, the idle connections must let them go, or no checkpoint could
// ever start the log over while they sit in the pool.
TEST(SqliteFileTest, AfterOwnRanksOnManyConnectionsACommitStillLetsTheLogStartOver)
{
    testsupport::TempDir dir;
    const std::string path = dir.str() + "ranking.db";
    auto store = RankingStore::open(path, nullptr, false);
    ASSERT_TRUE(store);
    const zsrv::Board board = zsrv::gameBoards().front();
    ASSERT_TRUE(store->seed(board, 100, [](int i) { return int64_t(10000 + i); }));
    // Several threads at once, so that the reads are spread over several connections.
    std::atomic<int> ready{0}, ranked{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t) {
        readers.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 6) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 50; ++i) {
                bool matched = false;
                const std::string n = std::to_string((t * 50 + i) % 100);
                ranked += store->authenticatedRank(board, "seed-" + n, "pw" + n, &matched).has_value();
            }
        });
    }
    for (std::thread& r : readers) {
        r.join();
    }
    ASSERT_EQ(ranked.load(), 300);
    ASSERT_TRUE(store->submit(board, "seed-3", 5));

    // A checkpoint that copies the whole log and empties it succeeds only when no connection
    // reads an older snapshot.
    sqlite3* outside = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &outside), SQLITE_OK);
    int blocked = -1;
    for (int attempt = 0; attempt < 100 && blocked != 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        blocked = firstNumber(outside, "PRAGMA wal_checkpoint(TRUNCATE)");
    }
    sqlite3_close(outside);
    EXPECT_EQ(blocked, 0) << "idle connections still read a snapshot from before the commit";
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    bool matched = false;
    EXPECT_EQ(store->authenticatedRank(board, "seed-3", "pw3", &matched)->rank, 1);
}

// A file a later service wrote is left as it is, with a reason, rather than read wrongly.
TEST(SqliteFileTest, AFileOfALaterLayoutIsRefusedAndLeftAlone)
{
    testsupport::TempDir dir;
    const std::string path = dir.str() + "later.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE scores (x); PRAGMA user_version = 9", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    std::string error;
    EXPECT_FALSE(RankingStore::open(path, &error));
    EXPECT_NE(error.find("newer service"), std::string::npos) << error;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const int tables = firstNumber(db, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table'");
    sqlite3_close(db);
    EXPECT_EQ(tables, 1);
}

} // namespace
