// The public leaderboard over real HTTP on 127.0.0.1: the JSON API, the pages and their cache,
// against SQLite in memory and against PostgreSQL.
#include "server/RankingServer.h"
#include "server/SubmitKeyCheck.h"

#include "PostgresDatabase.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Seeded scores with ties: every tenth player shares a score with the one before.
int64_t tiedScore(int i) { return 20000 + (i - i / 10) * 7; }

// Each test gets its own server and store, so the ids, counts and cache it asserts depend on
// nothing another test did. The bool parameter picks the store: false leaves dbPath at its
// default, true points it at a fresh PostgreSQL database.
class LeaderboardTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        zsrv::ServerOptions options;
        if (GetParam()) {
            // A fatal failure in SetUp keeps the test body from running, so the tests can use
            // m_server and m_client without checking them.
            ASSERT_TRUE(postgresCluster().running()) << postgresCluster().error();
            options.dbPath = freshPostgresDatabase();
        }
        // The clock stands still at noon UTC on Friday 2026-12-25, which lets the tests spell out
        // period bounds. The current day is then 2026-12-25 and the current week runs from Monday
        // the 21st, ISO week 2026-W52.
        options.clock = [] { return std::chrono::sys_days{std::chrono::year{2026} / 12 / 25} + std::chrono::hours(12); };
        m_server = std::make_unique<zsrv::RankingServer>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(&error)) << error;
        // The port is asked of the server only after start() has succeeded, as the options name
        // none.
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
        m_client->set_read_timeout(10, 0);
    }

    zsrv::RankingStore& store() { return m_server->store(); }
    const zsrv::Board& board() const { return m_board; }

    httplib::Result get(const std::string& path, const httplib::Headers& headers = {})
    {
        return m_client->Get(path, headers);
    }
    // Checks the status and the content type with EXPECT, so a mismatch is recorded and the body
    // still comes back. With no response the result is a null value. A body that is not JSON gives
    // a discarded value instead of an exception, so callers that doubt the body test is_object()
    // first.
    json getJson(const std::string& path, int expectStatus = 200)
    {
        auto res = get(path);
        EXPECT_TRUE(res);
        if (!res) {
            return {};
        }
        EXPECT_EQ(res->status, expectStatus) << path << ": " << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
        return json::parse(res->body, nullptr, false);
    }

    // A player registered straight in the store, with a best time.
    void player(const std::string& uuid, const std::string& name, int64_t score)
    {
        // An ASSERT here leaves only this helper. The test that called it goes on, with the
        // failure recorded.
        ASSERT_TRUE(store().registerPlayer(uuid, name));
        ASSERT_TRUE(store().submit(board(), uuid, score));
    }

    zsrv::Board m_board = zsrv::gameBoards().front();
    // Declared before m_client, so that the client and its connection are destroyed before the
    // server.
    std::unique_ptr<zsrv::RankingServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
};

TEST_P(LeaderboardTest, PagesFromAnyPlaceMatchTheWholeBoard)
{
    // Enough players that the places cross groups of 32 and blocks of 1024 scores, with ties.
    constexpr int kPlayers = 3000;
    ASSERT_TRUE(store().seed(board(), kPlayers, tiedScore));
    // One page as long as the whole board serves as the reference for the short pages below.
    auto whole = store().page(board(), 0, kPlayers);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->entrants, kPlayers);
    ASSERT_EQ(whole->rows.size(), static_cast<size_t>(kPlayers));
    for (size_t i = 1; i < whole->rows.size(); ++i) {
        const auto& a = whole->rows[i - 1];
        const auto& b = whole->rows[i];
        // Tied rows share the rank of the first of them, and the next different score takes its
        // own position. If the rows at indexes 9 and 10 tie, both have rank 10 and the row at
        // index 11 has rank 12.
        ASSERT_EQ(b.rank, b.score == a.score ? a.rank : static_cast<int64_t>(i) + 1) << i;
    }
    // The offsets sit on both sides of 32 and 1024 and near a tie. A page may begin on the second
    // of two tied rows, whose rank must still be that of the first, which is not on the page.
    for (int64_t offset : {1, 9, 10, 31, 32, 33, 1023, 1024, 1500, 2990, 2999}) {
        auto page = store().page(board(), offset, 20);
        ASSERT_TRUE(page) << offset;
        // Near the end a page is cut short: offset 2990 leaves 10 rows and offset 2999 leaves 1.
        // Each offset is below kPlayers, so the difference stays positive when it becomes a
        // size_t.
        const size_t expected = std::min<size_t>(20, kPlayers - offset);
        ASSERT_EQ(page->rows.size(), expected) << offset;
        for (size_t i = 0; i < expected; ++i) {
            const auto& want = whole->rows[offset + i];
            EXPECT_EQ(page->rows[i].rank, want.rank) << offset << "+" << i;
            EXPECT_EQ(page->rows[i].player, want.player) << offset << "+" << i;
            EXPECT_EQ(page->rows[i].score, want.score) << offset << "+" << i;
        }
    }
    // An offset just past the last row is not an error: the page is empty but still tells how many
    // entrants there are.
    auto past = store().page(board(), kPlayers, 20);
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->rows.empty());
    EXPECT_EQ(past->entrants, kPlayers);
}

TEST_P(LeaderboardTest, ApiListsThePlayersByPublicIdAndNeverTheirSecrets)
{
    player("uid7q-ann", "Ann", 12345);
    player("uid7q-bob", "Bob", 12345);
    player("uid7q-cy", "Cy", 9000);
    auto password = store().registerPlayer("uid7q-dee", "Dee"); // registered, no time
    ASSERT_TRUE(password);

    json top = getJson("/api/v1/leaderboard");
    EXPECT_EQ(top["period"], "all");
    EXPECT_TRUE(top["start"].is_null());
    EXPECT_EQ(top["entrants"], 3);
    ASSERT_EQ(top["entries"].size(), 3u);
    EXPECT_EQ(top["entries"][0]["name"], "Cy");
    EXPECT_EQ(top["entries"][0]["score_ms"], 9000);
    // The lowest time leads: Cy with 9000 is first, and Ann and Bob with 12345 share rank 2. Dee
    // has no time and is not among the 3 entrants.
    const std::vector<int> ranks = {top["entries"][0]["rank"], top["entries"][1]["rank"], top["entries"][2]["rank"]};
    EXPECT_EQ(ranks, (std::vector<int>{1, 2, 2}));

    // A player's public id is their number in the order they first registered.
    for (const auto& entry : top["entries"]) {
        // The ids are matched by name because the order of the tied Ann and Bob is not fixed by
        // this test.
        EXPECT_EQ(entry["player_id"], entry["name"] == "Ann" ? 1 : entry["name"] == "Bob" ? 2 : 3) << entry;
    }
    const int64_t annId = 1;
    json ann = getJson("/api/v1/players/" + std::to_string(annId));
    EXPECT_EQ(ann["name"], "Ann");
    EXPECT_EQ(ann["periods"]["all"]["best_ms"], 12345);
    EXPECT_EQ(ann["periods"]["all"]["rank"], 2);
    EXPECT_EQ(ann["periods"]["all"]["entrants"], 3);

    for (const std::string& path : {std::string("/api/v1/leaderboard"), "/api/v1/players/" + std::to_string(annId),
                                    std::string("/leaderboard"), "/leaderboard/players/" + std::to_string(annId)}) {
        auto res = get(path);
        ASSERT_TRUE(res);
        // All four uuids begin with uid7q and no name contains it, so one search covers them all.
        // The password is Dee's.
        for (const char* secret : {"uid7q", password->c_str()}) {
            EXPECT_EQ(res->body.find(secret), std::string::npos) << path << " shows " << secret;
        }
    }

    // A registered player without a time has no standing anywhere; an unknown id is not found.
    json dee = getJson("/api/v1/players/4");
    // Dee was the fourth to register, hence id 4.
    EXPECT_EQ(dee["name"], "Dee");
    for (const char* period : {"all", "week", "day"}) {
        // contains() has to come first: indexing a mutable json object with an absent key inserts
        // a null, so is_null() alone would also pass for a missing period.
        EXPECT_TRUE(dee["periods"].contains(period) && dee["periods"][period].is_null()) << period;
    }
    json missing = getJson("/api/v1/players/999999", 404);
    EXPECT_TRUE(missing["error"].is_string());
}

TEST_P(LeaderboardTest, ApiRefusesBadQueriesWithAJsonError)
{
    // Refused are values out of range (a limit outside 1 to 100, an id below 1), text that is no
    // number, unknown or repeated parameters, a broken percent escape, a month 13, and "at"
    // without a day or week period to place it in.
    const char* bad[] = {
        "/api/v1/leaderboard?period=month",   "/api/v1/leaderboard?limit=0",      "/api/v1/leaderboard?limit=101",
        "/api/v1/leaderboard?limit=ten",      "/api/v1/leaderboard?offset=-1",    "/api/v1/leaderboard?sort=asc",
        "/api/v1/leaderboard?limit=5&limit=6", "/api/v1/leaderboard?period=%zz",  "/api/v1/players/0",
        "/api/v1/players/abc",                "/api/v1/players/7?period=all",     "/api/v1/players/-3",
        "/api/v1/leaderboard?at=2026-12-01",  "/api/v1/leaderboard?period=day&at=2026-13-01",
        "/api/v1/leaderboard?period=week&at=2621-02-25", // past the clock's reach
    };
    for (const char* path : bad) {
        json body = getJson(path, 400);
        EXPECT_TRUE(body.is_object() && body["error"].is_string()) << path;
    }
    getJson("/api/v1/nothing-here", 404);
    // An offset beyond the end of an empty board is a valid query, as are the limits 1 here and
    // 100 below.
    json edge = getJson("/api/v1/leaderboard?period=day&offset=5&limit=1");
    EXPECT_EQ(edge["period"], "day");
    EXPECT_EQ(edge["start"], "2026-12-25T00:00:00Z");
    EXPECT_EQ(edge["end"], "2026-12-26T00:00:00Z");
    json week = getJson("/api/v1/leaderboard?period=week&limit=100");
    EXPECT_EQ(week["start"], "2026-12-21T00:00:00Z");
    EXPECT_EQ(week["end"], "2026-12-28T00:00:00Z");
    // 2026-12-20 is a Sunday, the last day of the week that began on Monday the 14th.
    json ended = getJson("/api/v1/leaderboard?period=week&at=2026-12-20");
    EXPECT_EQ(ended["start"], "2026-12-14T00:00:00Z");
}

TEST_P(LeaderboardTest, PageShowsTheTopWithNamesAsTextInTheChosenLanguage)
{
    ASSERT_TRUE(store().seed(board(), 150, tiedScore));
    // The seeded scores start at 20000, so 1500 and 1600 take the first two places and put both
    // awkward names on the page.
    player("device-x", "<script>", 1500);
    player("device-rtl", "שלום&", 1600);

    auto res = get("/leaderboard");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& html = res->body;
    const std::regex row("<tr(?: class=\"top\")?><td class=\"rank\"><span class=\"plate\">(\\d+)</span>");
    std::vector<int> ranks;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row); it != std::sregex_iterator(); ++it) {
        ranks.push_back(std::stoi((*it)[1]));
    }
    // The page stops at 100 rows, although the board has 150 seeded players and 2 more.
    ASSERT_EQ(ranks.size(), 100u);
    EXPECT_EQ(ranks.front(), 1);
    EXPECT_EQ(ranks[1], 2);
    // Names are escaped, and the bdi element keeps a right-to-left name from reordering the text
    // around it.
    EXPECT_NE(html.find("<bdi>&lt;script&gt;</bdi>"), std::string::npos);
    EXPECT_NE(html.find("<bdi>שלום&amp;</bdi>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find(">1.500<"), std::string::npos); // seconds with three decimals
    EXPECT_NE(html.find("152 players"), std::string::npos);

    // The lang parameter wins over the Accept-Language header. In the header, languages without a
    // translation are passed over in order of preference: "fr, zh-TW;q=0.8, en;q=0.3" gives
    // traditional Chinese, and "de" alone falls back to English. The last case looks for the link
    // to the day before, with its ampersands escaped.
    struct Case {
        std::string path;
        std::string acceptLanguage;
        const char* text;
    } cases[] = {
        {"/leaderboard", "ja-JP,ja;q=0.9,en;q=0.5", "参加者 152 人"},
        {"/leaderboard", "fr, zh-TW;q=0.8, en;q=0.3", "參與者 152 人"},
        {"/leaderboard", "zh-CN", "参与者 152 人"},
        {"/leaderboard", "de", "152 players"},
        {"/leaderboard?lang=zh_tw", "ja", "參與者 152 人"},
        {"/leaderboard?period=week&lang=en", "", "Personal bests set this week (2026-W52, UTC)."},
        {"/leaderboard?period=day&lang=ja", "", "今日（2026-12-25、UTC）に出した自己ベスト。"},
        {"/leaderboard?period=week&at=2026-12-14&lang=en", "", "Personal bests set in the week 2026-W51 (UTC)."},
        {"/leaderboard?period=day&lang=en", "", "href=\"/leaderboard?period=day&amp;at=2026-12-24&amp;lang=en\""},
    };
    for (const Case& c : cases) {
        auto page = get(c.path, {{"Accept-Language", c.acceptLanguage}});
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200) << c.path;
        EXPECT_NE(page->body.find(c.text), std::string::npos) << c.path << " for " << c.acceptLanguage;
    }
    // An unknown language is an error in the query, while in the header it is merely skipped. "at"
    // does not go with the period "all", and February has no 30th.
    for (const char* path : {"/leaderboard?period=year", "/leaderboard?lang=fr", "/leaderboard?period=all&at=2026-12-01",
                             "/leaderboard?period=day&at=2026-02-30"}) {
        auto page = get(path);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 400) << path;
    }
    auto noPlayer = get("/leaderboard/players/999999?lang=en");
    ASSERT_TRUE(noPlayer);
    EXPECT_EQ(noPlayer->status, 404);
    EXPECT_NE(noPlayer->body.find("There is no such player."), std::string::npos);
}

TEST_P(LeaderboardTest, TopIsServedFromItsCacheUntilASubmissionEntersIt)
{
    // 200 players fill the 100 rows of the page, so a slow time has a place on the board but none
    // on the page.
    ASSERT_TRUE(store().seed(board(), 200, tiedScore));
    auto password = store().registerPlayer("device-new", "Newcomer");
    ASSERT_TRUE(password);

    auto first = get("/leaderboard?lang=en");
    auto firstWeek = get("/leaderboard?period=week&lang=en");
    ASSERT_TRUE(first && firstWeek);
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(first->get_header_value("Cache-Control"), "public, max-age=10");
    // A client that sends back the ETag it holds gets a 304 without a body as long as the page is
    // the same.
    auto again = get("/leaderboard?lang=en", {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());

    // A time that does not reach the top leaves the rendered page as it was, and one that does
    // is shown at once: the first time of the week enters the week's top but not the all-time
    // one. Submissions go through the game's request, which tells the cache.
    auto submit = [&](int64_t score) {
        // The server checks "point" against a key made from the uuid, the password, the score and
        // an addend. The addend is 0 here because this fixture leaves the server's at its default.
        const std::string body = "kvs=Zindrel&mode=0&uuid=device-new&password=" + *password +
                                 "&score=" + std::to_string(score) + "&point=" +
                                 zsrv::expectedSubmitKey("device-new", *password, score, 0);
        auto res = m_client->Post(zsrv::kScorePath, body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
    };
    // The slowest seeded score is below 22000, so 99000 comes last and the all-time page must keep
    // its ETag.
    submit(99000);
    auto unchanged = get("/leaderboard?lang=en");
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->get_header_value("ETag"), etag);
    EXPECT_EQ(unchanged->body.find("Newcomer"), std::string::npos);
    // The old ETag of the week's page must no longer match. The count of 1 player shows that the
    // seeded scores do not belong to the current week.
    auto week = get("/leaderboard?period=week&lang=en", {{"If-None-Match", firstWeek->get_header_value("ETag")}});
    ASSERT_TRUE(week);
    EXPECT_EQ(week->status, 200);
    EXPECT_NE(week->body.find("<bdi>Newcomer</bdi>"), std::string::npos);
    EXPECT_NE(week->body.find(">1 player<"), std::string::npos);

    // 1000 beats each seeded score, so the newcomer leads the all-time board, on the page and in
    // the API alike.
    submit(1000);
    auto changed = get("/leaderboard?lang=en", {{"If-None-Match", etag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_NE(changed->get_header_value("ETag"), etag);
    EXPECT_NE(changed->body.find("<bdi>Newcomer</bdi>"), std::string::npos);
    json api = getJson("/api/v1/leaderboard");
    EXPECT_EQ(api["entries"][0]["name"], "Newcomer");
}

// On a file, the service learns of a change without reading the store at every request: an
// operator's clean-up through another store on the file shows at the very next request, however
// often the top was read just before it.
TEST(LeaderboardFileTest, AnOperatorsChangeOnTheFileShowsAtTheNextRequest)
{
    // Declared first, so the directory outlives the server and the second store that have the file
    // open in it.
    testsupport::TempDir dir;
    zsrv::ServerOptions options;
    options.dbPath = dir.str() + "ranking.db";
    zsrv::RankingServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const zsrv::Board board = zsrv::gameBoards().front();
    // The 20 scores are all different, from 5000 to 5190, so purging the best one always leaves a
    // higher one in front.
    for (int i = 0; i < 20; ++i) {
        const std::string uuid = "device-" + std::to_string(i);
        ASSERT_TRUE(server.store().registerPlayer(uuid, "P" + std::to_string(i)));
        ASSERT_TRUE(server.store().submit(board, uuid, 5000 + 10 * i));
    }
    // A second store on the same file, whose changes do not pass through the server.
    auto operatorStore = zsrv::RankingStore::open(options.dbPath, &error);
    ASSERT_TRUE(operatorStore) << error;
    httplib::Client client("127.0.0.1", server.port());
    auto first = [&](const std::string& path) {
        auto res = client.Get(path);
        EXPECT_TRUE(res && res->status == 200);
        const json top = res ? json::parse(res->body, nullptr, false) : json();
        // A failed, unreadable or empty answer gives -1, which is below any real score and so
        // fails the EXPECT_GT checks.
        return top.is_object() && !top["entries"].empty() ? top["entries"][0]["score_ms"].get<int64_t>() : -1;
    };
    for (int round = 0; round < 5; ++round) {
        const int64_t best = first("/api/v1/leaderboard");
        // Repeated reads make sure the top is cached before the change, so an outdated cache would
        // show below.
        for (int again = 0; again < 3; ++again) {
            ASSERT_EQ(first("/api/v1/leaderboard"), best) << round;
        }
        auto purged = operatorStore->purgeScore(best);
        ASSERT_TRUE(purged && !purged->entries.empty()) << round;
        // In round 0 the best goes from 5000 to 5010, and each later round moves it up by another
        // 10. The day's top has to follow too.
        EXPECT_GT(first("/api/v1/leaderboard"), best) << round;
        EXPECT_GT(first("/api/v1/leaderboard?period=day"), best) << round;
    }
}

// Runs each TEST_P once for every store, with Sqlite or Postgres at the end of its name instead of
// an index.
INSTANTIATE_TEST_SUITE_P(Stores, LeaderboardTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgres" : "Sqlite"; });

} // namespace
