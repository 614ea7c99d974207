// Players whose scores neighbour each other, improving at once through two service instances on
// one PostgreSQL database: their submissions lock the same counts, on the all-time board and on
// the week's and the day's. None may wait for another in
// a circle (a deadlock costs one of them a 503), and the counts stay exactly what the scores say.
#include "server/RankingServer.h"
#include "PostgresDatabase.h"
#include "StoreClient.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kAddend = 5;

// Count rows that differ from a recount of the scores, at the three levels; zeros count as none.
const char* kCountsAgainstScores = R"sql(
WITH
  s AS (SELECT kvs, mode, score FROM scores),
  want AS (SELECT 0 AS level, kvs, mode, score AS k, COUNT(*) AS n FROM s GROUP BY kvs, mode, score
           UNION ALL SELECT 1, kvs, mode, score / 32, COUNT(*) FROM s GROUP BY kvs, mode, score / 32
           UNION ALL SELECT 2, kvs, mode, score / 1024, COUNT(*) FROM s GROUP BY kvs, mode, score / 1024),
  have AS (SELECT 0 AS level, kvs, mode, score AS k, n FROM score_counts WHERE n <> 0
           UNION ALL SELECT 1, kvs, mode, grp, n FROM group_counts WHERE n <> 0
           UNION ALL SELECT 2, kvs, mode, block, n FROM block_counts WHERE n <> 0)
SELECT COUNT(*) FROM want FULL JOIN have USING (level, kvs, mode, k) WHERE want.n IS DISTINCT FROM have.n
)sql";

std::unique_ptr<zsrv::RankingServer> startService(const std::string& uri)
{
    zsrv::ServerOptions options;
    options.dbPath = uri;
    options.submitKeyAddend = kAddend;
    auto server = std::make_unique<zsrv::RankingServer>(options);
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

TEST(StoreContentionTest, NeighbouringPlayersImprovingOnTwoInstancesNeverDeadlock)
{
    ASSERT_TRUE(postgresCluster().running()) << postgresCluster().error();
    const std::string uri = freshPostgresDatabase();
    ASSERT_FALSE(uri.empty());
    std::unique_ptr<zsrv::RankingServer> instances[2] = {startService(uri), startService(uri)};

    // Sixteen players a millisecond apart, inside one group of 32 to begin with; each takes a
    // millisecond off their time with every submission, so they keep passing each other.
    constexpr int kClients = 16;
    constexpr int64_t kFirstScore = 50016;
    std::vector<std::string> passwords;
    for (int i = 0; i < kClients; ++i) {
        storetest::Client client(instances[i % 2]->port(), kAddend);
        passwords.push_back(client.join("p" + std::to_string(i), "p" + std::to_string(i)));
        ASSERT_FALSE(passwords.back().empty());
        ASSERT_EQ(client.submit("p" + std::to_string(i), passwords.back(), kFirstScore + i).status, 200);
    }
    std::atomic<int> acknowledged{0};
    std::mutex mutex;
    std::vector<std::string> refused; // under mutex
    std::vector<int64_t> lastScore(kClients);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            storetest::Client client(instances[i % 2]->port(), kAddend);
            const std::string uuid = "p" + std::to_string(i);
            int64_t score = kFirstScore + i;
            for (int n = 0; n < 20000 && std::chrono::steady_clock::now() < end; ++n) {
                storetest::Reply r = client.submit(uuid, passwords[static_cast<size_t>(i)], --score);
                if (r.status == 200 && r.text("score") == std::to_string(score)) {
                    ++acknowledged;
                    lastScore[static_cast<size_t>(i)] = score;
                } else {
                    std::lock_guard lock(mutex);
                    refused.push_back(uuid + " " + std::to_string(score) + ": " + std::to_string(r.status) + " " + r.body);
                    lastScore[static_cast<size_t>(i)] = score + 1;
                    ++score; // the game sends the same score again
                }
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_TRUE(refused.empty()) << refused.size() << " refused, the first: " << refused.front();
    EXPECT_GT(acknowledged.load(), kClients * 10);
    RecordProperty("acknowledged", acknowledged.load());

    // Every player's standing is their last acknowledged time, and the counts behind the ranks
    // are exactly what the scores say.
    for (int i = 0; i < kClients; ++i) {
        storetest::Client client(instances[0]->port(), kAddend);
        EXPECT_EQ(client.ownRank("p" + std::to_string(i), passwords[static_cast<size_t>(i)]).text("score"),
                  std::to_string(lastScore[static_cast<size_t>(i)]));
    }
    PGconn* db = PQconnectdb(uri.c_str());
    // The check covers the week's and the day's boards too (more of them if the run crossed a
    // day).
    PGresult* boards = PQexec(db, "SELECT COUNT(DISTINCT kvs) FROM scores");
    ASSERT_EQ(PQresultStatus(boards), PGRES_TUPLES_OK) << PQerrorMessage(db);
    EXPECT_GE(std::atoi(PQgetvalue(boards, 0, 0)), 3) << "boards with scores";
    PQclear(boards);
    PGresult* r = PQexec(db, kCountsAgainstScores);
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(db);
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "0") << "counts that differ from a recount";
    PQclear(r);
    PQfinish(db);
}

} // namespace
