// The operator's clean-up as the program runs it, "zindrel-ranking-server admin", against the
// database of a service that keeps running: each command says what it changed, and the service's
// next answers show it, on the game's top list and on the public leaderboard of every period. On a
// SQLite file and on PostgreSQL.
#include "server/RankingServer.h"
#include "PostgresDatabase.h"
#include "StoreClient.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <sys/wait.h>

namespace {

constexpr int32_t kAddend = 3;

struct AdminRun {
    int status = -1;
    std::string output; // standard output and error
};

AdminRun admin(const std::string& db, const std::string& command)
{
    AdminRun run;
    const std::string line = std::string(ZINDREL_SERVER_PATH) + " admin --db '" + db + "' " + command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) {
        return run;
    }
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        run.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class StoreAdminTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) {
            ASSERT_TRUE(postgresCluster().running()) << postgresCluster().error();
            m_db = freshPostgresDatabase();
            ASSERT_FALSE(m_db.empty());
        } else {
            m_db = m_dir.str() + "ranking.db";
        }
        zsrv::ServerOptions options;
        options.dbPath = m_db;
        // Every submission in the week and on the day the outputs name.
        options.clock = [] {
            return std::chrono::sys_days{std::chrono::year{2026} / 12 / 23} + std::chrono::hours(12);
        };
        options.submitKeyAddend = kAddend;
        m_server = std::make_unique<zsrv::RankingServer>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(&error)) << error;
    }

    // The names on the service's top list, in order, as an anonymous request sees it or, given
    // credentials, a player with no entry (who is sent the same shared reply).
    std::string names(const std::string& credentials = "")
    {
        storetest::Client client(m_server->port(), kAddend);
        const std::string body = client.post(zsrv::kTop100Path, "kvs=Zindrel&mode=0" + credentials).body;
        std::string out;
        for (size_t at = body.find("<name>"); at != std::string::npos; at = body.find("<name>", at + 1)) {
            out += (out.empty() ? "" : ",") + body.substr(at + 6, body.find('<', at + 6) - at - 6);
        }
        return out;
    }

    // The names on the public leaderboard of each period (all, week, day), each list in order;
    // the JSON top and the page are the same cached read.
    std::string boardNames()
    {
        httplib::Client http("127.0.0.1", m_server->port());
        std::string out;
        for (const char* period : {"all", "week", "day"}) {
            if (std::string(period) != "all") {
                out += '|';
            }
            auto res = http.Get(std::string("/api/v1/leaderboard?period=") + period);
            if (!res || res->status != 200) {
                return "no reply";
            }
            std::string names;
            const nlohmann::json reply = nlohmann::json::parse(res->body);
            for (const auto& entry : reply.at("entries")) {
                names += (names.empty() ? "" : ",") + entry.at("name").get<std::string>();
            }
            out += names;
        }
        return out;
    }

    testsupport::TempDir m_dir;
    std::string m_db;
    std::unique_ptr<zsrv::RankingServer> m_server;
};

TEST_P(StoreAdminTest, EachCommandSaysWhatItChangedAndTheRunningServiceShowsIt)
{
    storetest::Client client(m_server->port(), kAddend);
    std::map<std::string, std::string> pw;
    for (const auto& [uuid, name, score] : {std::tuple<const char*, const char*, int64_t>{"ann", "Ann", 17000},
                                            {"bo", "Bo", 99999},
                                            {"cy", "Cy", 99999},
                                            {"di", "Di", 20000}}) {
        pw[uuid] = client.join(uuid, name);
        ASSERT_EQ(client.submit(uuid, pw[uuid], score).status, 200);
    }
    const std::string watcher = "&uuid=eve&password=" + client.join("eve", "Eve");
    ASSERT_EQ(names(), "Ann,Di,Bo,Cy");
    ASSERT_EQ(names(watcher), "Ann,Di,Bo,Cy");
    ASSERT_EQ(boardNames(), "Ann,Di,Bo,Cy|Ann,Di,Bo,Cy|Ann,Di,Bo,Cy");

    AdminRun purged = admin(m_db, "purge-score 99999");
    EXPECT_EQ(purged.status, 0) << purged.output;
    EXPECT_EQ(purged.output, "removed the entry of bo on Zindrel mode 0: score 99999\n"
                             "removed the entry of bo on Zindrel day 2026-12-23 mode 0: score 99999\n"
                             "removed the entry of bo on Zindrel week 2026-W52 mode 0: score 99999\n"
                             "removed the entry of cy on Zindrel mode 0: score 99999\n"
                             "removed the entry of cy on Zindrel day 2026-12-23 mode 0: score 99999\n"
                             "removed the entry of cy on Zindrel week 2026-W52 mode 0: score 99999\n"
                             "6 entries removed\n");
    EXPECT_EQ(boardNames(), "Ann,Di|Ann,Di|Ann,Di");
    // The first request after each change is the one that shows whether a stale reply is sent:
    // one with credentials here, an anonymous one after the next change.
    EXPECT_EQ(names(watcher), "Ann,Di");
    EXPECT_EQ(names(), "Ann,Di");
    EXPECT_EQ(client.ownRank("bo", pw["bo"]).status, 400); // the game sends its best again
    EXPECT_EQ(client.ownRank("di", pw["di"]).text("entry"), "2");

    AdminRun reset = admin(m_db, "reset-score di");
    EXPECT_EQ(reset.status, 0) << reset.output;
    EXPECT_EQ(reset.output, "removed the entry of di on Zindrel mode 0: score 20000\n"
                            "removed the entry of di on Zindrel day 2026-12-23 mode 0: score 20000\n"
                            "removed the entry of di on Zindrel week 2026-W52 mode 0: score 20000\n"
                            "3 entries removed\n");
    EXPECT_EQ(boardNames(), "Ann|Ann|Ann");
    EXPECT_EQ(names(), "Ann");
    EXPECT_EQ(names(watcher), "Ann");
    EXPECT_EQ(client.login("di", pw["di"]).text("name"), "Di");

    AdminRun removed = admin(m_db, "remove-player ann");
    EXPECT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(removed.output, "removed the entry of ann on Zindrel mode 0: score 17000\n"
                              "removed the entry of ann on Zindrel day 2026-12-23 mode 0: score 17000\n"
                              "removed the entry of ann on Zindrel week 2026-W52 mode 0: score 17000\n"
                              "removed the player ann (Ann)\n");
    EXPECT_EQ(boardNames(), "||");
    EXPECT_EQ(names(), "");
    EXPECT_EQ(client.login("ann", pw["ann"]).status, 401);

    struct Case {
        const char* command;
        int status;
        const char* output;
    } cases[] = {
        {"remove-player ann", 1, "zindrel-ranking-server admin: no player ann\n"},
        {"reset-score di", 0, "nothing changed: di has no entry\n"},
        {"purge-score 99999", 0, "nothing changed: no entry has the score 99999\n"},
        {"recount", 0,
         "Zindrel mode 0: 0 entries, the counts were right\n"
         "Zindrel day 2026-12-23 mode 0: 0 entries, the counts were right\n"
         "Zindrel week 2026-W52 mode 0: 0 entries, the counts were right\n"},
        {"purge-score -5", 2, "zindrel-ranking-server admin: '-5' is not a score\n"},
    };
    for (const Case& c : cases) {
        AdminRun run = admin(m_db, c.command);
        EXPECT_EQ(run.status, c.status) << c.command;
        EXPECT_EQ(run.output, c.output) << c.command;
    }
    // The service goes on as before.
    EXPECT_EQ(client.submit("di", pw["di"], 18000).text("rank"), "1");
}

TEST(StoreAdminProgram, RefusesWhatItCannotDoWithoutTouchingAnything)
{
    testsupport::TempDir dir;
    const std::string missing = dir.str() + "missing.db";
    for (const auto& [command, status] : std::initializer_list<std::pair<const char*, int>>{
             {"recount", 1}, {"", 2}, {"frob", 2}, {"remove-player", 2}, {"recount extra", 2}}) {
        AdminRun run = admin(missing, command);
        EXPECT_EQ(run.status, status) << "'" << command << "': " << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "a mistyped file became a database";
    EXPECT_NE(admin(missing, "recount").output.find("no database at"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoreAdminTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Postgres" : "SqliteFile"; });

} // namespace
