// A database that does not answer holds no request past the store's time-out: the request is
// answered 503 and its worker is free for the next. Once the database answers again, so does the
// service.
#include "server/RankingServer.h"
#include "PostgresDatabase.h"
#include "StoreClient.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kAddend = 9;
constexpr int kTimeoutMs = 1500;

using Clock = std::chrono::steady_clock;

std::unique_ptr<zsrv::RankingServer> startService(const std::string& db)
{
    zsrv::ServerOptions options;
    options.dbPath = db;
    options.submitKeyAddend = kAddend;
    options.storeTimeoutMs = kTimeoutMs;
    auto server = std::make_unique<zsrv::RankingServer>(options);
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

int64_t millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Lets a frozen server go on whatever the test's outcome.
struct Thaw {
    ~Thaw() { postgresCluster().thaw(); }
};

// The whole server stopped where it stands: its connections stay open and nothing answers. More
// requests at once than the store has connections: each is answered 503 within the bound (with
// room for a wait for a worker), none hangs.
TEST(StoreTimeoutTest, AFrozenPostgresServerIsAnswered503InTimeThenServesAgain)
{
    ASSERT_TRUE(postgresCluster().running()) << postgresCluster().error();
    const std::string uri = freshPostgresDatabase();
    ASSERT_FALSE(uri.empty());
    auto server = startService(uri);
    storetest::Client setup(server->port(), kAddend);
    const std::string pw = setup.join("ann", "Ann");
    ASSERT_FALSE(pw.empty());
    ASSERT_EQ(setup.submit("ann", pw, 30000).status, 200);

    Thaw thaw;
    ASSERT_TRUE(postgresCluster().freeze());
    const std::vector<std::function<storetest::Reply(storetest::Client&)>> requests = {
        [&](storetest::Client& c) { return c.submit("ann", pw, 29000); },
        [&](storetest::Client& c) { return c.ownRank("ann", pw); },
        [&](storetest::Client& c) { return c.top(); },
        [&](storetest::Client& c) { return c.login("ann", pw); },
    };
    constexpr int kAtOnce = 12;
    std::vector<int> status(kAtOnce);
    std::vector<int64_t> took(kAtOnce);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) {
        threads.emplace_back([&, i] {
            storetest::Client client(server->port(), kAddend);
            const auto start = Clock::now();
            status[static_cast<size_t>(i)] = requests[static_cast<size_t>(i) % requests.size()](client).status;
            took[static_cast<size_t>(i)] = millisecondsSince(start);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int i = 0; i < kAtOnce; ++i) {
        EXPECT_EQ(status[static_cast<size_t>(i)], 503) << "request " << i;
        EXPECT_LT(took[static_cast<size_t>(i)], 2 * kTimeoutMs + 1500) << "request " << i;
    }
    RecordProperty("slowest_ms", static_cast<int>(*std::max_element(took.begin(), took.end())));

    ASSERT_TRUE(postgresCluster().thaw());
    storetest::Reply stored = setup.submit("ann", pw, 28000);
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.text("score"), "28000");
    EXPECT_EQ(setup.ownRank("ann", pw).text("score"), "28000");
}

// Another process holds the file's write lock: writes wait for it until the bound and are
// answered 503, reads go on, and once the lock is let go writes are stored again.
TEST(StoreTimeoutTest, ASqliteFileLockedByAnotherWriterIsAnswered503InTime)
{
    testsupport::TempDir dir;
    const std::string db = dir.str() + "ranking.db";
    auto server = startService(db);
    storetest::Client client(server->port(), kAddend);
    const std::string pw = client.join("ann", "Ann");
    ASSERT_FALSE(pw.empty());
    ASSERT_EQ(client.submit("ann", pw, 30000).status, 200);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* what : {"submit", "register"}) {
        SCOPED_TRACE(what);
        const auto start = Clock::now();
        const int answered = std::string(what) == "submit"
                                 ? client.submit("ann", pw, 29000).status
                                 : client.post(zsrv::kRegisterPath, "uuid=bo&name=Bo").status;
        const int64_t took = millisecondsSince(start);
        EXPECT_EQ(answered, 503);
        EXPECT_GE(took, kTimeoutMs - 100);
        EXPECT_LT(took, kTimeoutMs + 1500);
        RecordProperty(std::string(what) + "_ms", static_cast<int>(took));
    }
    EXPECT_EQ(client.ownRank("ann", pw).text("score"), "30000");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(client.submit("ann", pw, 29000).text("score"), "29000");
}

} // namespace
