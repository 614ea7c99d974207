// The reference service over real HTTP on 127.0.0.1.
#include "server/FormCodec.h"
#include "server/RankingServer.h"
#include "server/SubmitKeyCheck.h"

#include "PostgresDatabase.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <tinyxml2.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int32_t kAddend = 73519;

struct Reply {
    int status = 0; // 0: no HTTP reply at all
    std::string body;

    // Text of the first element of that name under the root ("" when missing).
    [[nodiscard]] std::string text(const char* name) const
    {
        // A body that is not XML, a missing element and an empty one, for which GetText() gives
        // null, all come out as "". The name of the root is not looked at.
        tinyxml2::XMLDocument doc;
        if (doc.Parse(body.c_str()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) {
            return {};
        }
        auto* e = doc.RootElement()->FirstChildElement(name);
        return e && e->GetText() ? e->GetText() : "";
    }

    // One item of a list, with "" for an element that is missing or empty. The field me is filled
    // on the asking player's row alone and holds that row's zero-based place in the list, not its
    // rank.
    struct Row {
        std::string rank, name, score, me;
    };
    // A body that does not parse gives the same empty vector as a list without items, so a test
    // that expects no rows has to check the status to tell the two apart.
    [[nodiscard]] std::vector<Row> rows() const
    {
        std::vector<Row> out;
        tinyxml2::XMLDocument doc;
        if (doc.Parse(body.c_str()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) {
            return out;
        }
        for (auto* item = doc.RootElement()->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
            auto get = [&](const char* n) {
                auto* e = item->FirstChildElement(n);
                return e && e->GetText() ? std::string(e->GetText()) : std::string();
            };
            out.push_back({get("rank"), get("name"), get("score"), get("me")});
        }
        return out;
    }
};

// Every case runs against SQLite in memory and against PostgreSQL.
class RankingServerTest : public ::testing::TestWithParam<bool> {
protected:
    // A failed ASSERT ends SetUp early, and GoogleTest then skips the test body, so no test runs
    // with a null m_client.
    void SetUp() override
    {
        zsrv::ServerOptions options;
        options.submitKeyAddend = kAddend;
        // True puts the URI of a new PostgreSQL database in dbPath, false leaves the default. As
        // each test starts on an empty database, names such as device-1 can be used again in
        // several tests.
        if (GetParam()) {
            ASSERT_TRUE(postgresCluster().running()) << postgresCluster().error();
            options.dbPath = freshPostgresDatabase();
        }
        m_server = std::make_unique<zsrv::RankingServer>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(&error)) << error;
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
        m_client->set_read_timeout(10, 0);
    }

    // Sends the body as it stands, so callers encode the values themselves. Without a response
    // from httplib the result is a default Reply, whose status is 0.
    Reply post(const char* path, const std::string& body)
    {
        auto res = m_client->Post(path, body, "application/x-www-form-urlencoded");
        return res ? Reply{res->status, res->body} : Reply{};
    }

    // Registers and answers the password issued.
    std::string join(const std::string& uuid, const std::string& name)
    {
        // Only the name is encoded, since tests put Japanese text and quotes in it. The uuid goes
        // in raw and must hold nothing with a meaning in a form, such as & or %.
        Reply r = post(zsrv::kRegisterPath, "uuid=" + uuid + "&name=" + zsrv::formEncode(name));
        EXPECT_EQ(r.status, 200);
        return r.text("power");
    }

    // Posts a score to Zindrel, mode 0, with a key that fits it, so that a refusal must have
    // another cause. The text in extra brings its own leading & and has no part in the key.
    Reply submit(const std::string& uuid, const std::string& password, int64_t score, const std::string& extra = "")
    {
        std::string key = zsrv::expectedSubmitKey(uuid, password, score, kAddend);
        return post(zsrv::kScorePath, "kvs=Zindrel&uuid=" + uuid + "&password=" + password +
                                          "&score=" + std::to_string(score) + "&mode=0&point=" + key + extra);
    }

    std::unique_ptr<zsrv::RankingServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
};

TEST_P(RankingServerTest, RegisteredPlayerLogsInAndOthersAreRejected)
{
    // Eight characters but 24 bytes in UTF-8. Together with the nine-character names refused in
    // RefusesBadInput this shows that the limit counts characters, not bytes.
    std::string password = join("device-1", "あいうえおかきく");
    ASSERT_GE(password.size(), 16u);

    Reply ok = post(zsrv::kLoginPath, "uuid=device-1&password=" + password);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.text("name"), "あいうえおかきく");

    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=device-1&password=wrong").status, 401);
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=device-2&password=" + password).status, 401);
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=device-1&password=").status, 401);

    // Registering again issues a new password and retires the old one.
    std::string second = join("device-1", "Bob");
    EXPECT_NE(second, password);
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=device-1&password=" + password).status, 401);
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=device-1&password=" + second).text("name"), "Bob");
}

TEST_P(RankingServerTest, RefusesBadInput)
{
    // The last three rows need d to be unknown, which holds because each registration of d above
    // them is refused. The score row also carries a bad key, yet expects 401 and not 403:
    // credentials are judged before the key.
    struct Case {
        const char* path;
        std::string body;
        int status;
    } cases[] = {
        {zsrv::kRegisterPath, "uuid=d&name=", 400},
        {zsrv::kRegisterPath, "uuid=d&name=123456789", 400},          // nine characters
        {zsrv::kRegisterPath, "uuid=d&name=" + zsrv::formEncode("あいうえおかきくけ"), 400},
        {zsrv::kRegisterPath, "uuid=d&name=%C3%28", 400},             // not UTF-8
        {zsrv::kRegisterPath, "uuid=d&name=%ED%A0%80", 400},          // a surrogate
        {zsrv::kRegisterPath, "uuid=d&name=a%0Ab", 400},              // a control character
        {zsrv::kRegisterPath, "uuid=d&name=%20%20%20", 400},          // nothing to see
        {zsrv::kRegisterPath, "uuid=d&name=a%C2%85", 400},            // a C1 control (next line)
        {zsrv::kRegisterPath, "uuid=d&name=%E2%80%AEab", 400},        // turns the row around
        {zsrv::kRegisterPath, "uuid=d&name=%E2%80%8B", 400},          // a lone zero-width space
        {zsrv::kRegisterPath, "uuid=&name=Bob", 400},
        {zsrv::kRegisterPath, "uuid=d&name=Bob&name=Eve", 400},       // a field twice
        {zsrv::kRegisterPath, "uuid=d&name=%4", 400},                 // a cut escape
        {zsrv::kRegisterPath, "uuid=d&name=" + std::string(5000, 'a'), 413},
        {zsrv::kTop100Path, "mode=0", 400},                           // no ranking name
        {zsrv::kTop100Path, "kvs=Zindrel&mode=x", 400},
        {zsrv::kMyTop100Path, "kvs=Zindrel&uuid=d&password=p&mode=0", 401},
        {zsrv::kOnlyRankPath, "kvs=Zindrel&uuid=d&password=p&mode=0", 401},
        {zsrv::kScorePath, "kvs=Zindrel&uuid=d&password=p&score=1&mode=0&point=x", 401},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(post(c.path, c.body).status, c.status) << c.path << " " << c.body.substr(0, 60);
    }
    // Quotes and SQL in a name are just text.
    std::string pw = join("device-q", "x'); --");
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=device-q&password=" + pw).text("name"), "x'); --");
}

TEST_P(RankingServerTest, SubmissionNeedsTheRightKeyAndKeepsTheBest)
{
    std::string pw = join("device-1", "Ann");

    // All but the addend is right here, so the 403 means a known player with a wrong key, as
    // opposed to the 401 for credentials that do not match.
    std::string wrongKey = zsrv::expectedSubmitKey("device-1", pw, 5000, kAddend + 1);
    Reply refused = post(zsrv::kScorePath, "kvs=Zindrel&uuid=device-1&password=" + pw +
                                               "&score=5000&mode=0&point=" + wrongKey);
    EXPECT_EQ(refused.status, 403);
    // A player without a stored score has no rank, and this page answers 400. A 200 would mean
    // that the refused score had got in.
    EXPECT_EQ(post(zsrv::kOnlyRankPath, "kvs=Zindrel&uuid=device-1&password=" + pw + "&mode=0").status, 400);

    // A lower score is better on this board. The reply gives the standing after the submission:
    // the rank, the player's best score rather than the one just sent, and in entry the number of
    // players on the board.
    Reply first = submit("device-1", pw, 30000);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.text("rank"), "1");
    EXPECT_EQ(first.text("score"), "30000");
    EXPECT_EQ(first.text("entry"), "1");

    // A worse time leaves the best in place; a better one replaces it.
    EXPECT_EQ(submit("device-1", pw, 40000).text("score"), "30000");
    EXPECT_EQ(submit("device-1", pw, 20000).text("score"), "20000");

    Reply own = post(zsrv::kOnlyRankPath, "kvs=Zindrel&uuid=device-1&password=" + pw + "&mode=0");
    EXPECT_EQ(own.status, 200);
    EXPECT_EQ(own.text("score"), "20000");
    EXPECT_EQ(own.text("entry"), "1");

    // The board keeps its own order: asking for the reverse one does not let a worse time in.
    EXPECT_EQ(submit("device-1", pw, 25000, "&reverse=1").text("score"), "20000");
    EXPECT_EQ(post(zsrv::kOnlyRankPath, "kvs=Zindrel&uuid=device-1&password=" + pw + "&mode=0&reverse=1").text("score"),
              "20000");
}

// Scores the game cannot produce are refused and nothing is stored: a negative one would take
// first place, and one past 32 bits would pass with the key of the score it wraps to.
TEST_P(RankingServerTest, ImpossibleScoresAndUnknownBoardsAreRefused)
{
    std::string pw = join("device-s", "Sam");
    ASSERT_EQ(submit("device-s", pw, 30000).status, 200);
    struct Case {
        std::string body;
        int status;
    } cases[] = {
        {"score=-1", 400},
        {"score=-5", 400},
        {"score=-4294967296", 400},
        {"score=9223372036854775807", 400},
        {"score=100001", 400}, // past the time limit of a game
        {"score=4294997296", 400},
    };
    for (const Case& c : cases) {
        // Skips the six characters of "score=". The largest value in the table is also the largest
        // that fits int64_t; one more would make stoll throw.
        int64_t score = std::stoll(c.body.substr(6));
        // The key the client recipe gives, so only the range can refuse it.
        std::string key = zsrv::expectedSubmitKey("device-s", pw, score, kAddend);
        Reply r = post(zsrv::kScorePath, "kvs=Zindrel&uuid=device-s&password=" + pw + "&" + c.body + "&mode=0&point=" + key);
        EXPECT_EQ(r.status, c.status) << c.body;
    }
    // The key of 30000 also fits 4294997296 (2^32 more); that score is refused above.
    EXPECT_EQ(zsrv::expectedSubmitKey("device-s", pw, 4294997296, kAddend), zsrv::expectedSubmitKey("device-s", pw, 30000, kAddend));
    // Where 100001 was refused, 100000 is taken, so the limit is inclusive. It is worse than 30000
    // and leaves the best score as it was.
    EXPECT_EQ(submit("device-s", pw, 100000).status, 200) << "a game may end at the limit itself";
    Reply own = post(zsrv::kOnlyRankPath, "kvs=Zindrel&uuid=device-s&password=" + pw + "&mode=0");
    EXPECT_EQ(own.text("score"), "30000");
    EXPECT_EQ(own.text("rank"), "1");

    // An unknown name, an unknown mode and a missing mode all give 404, for reading and submitting
    // alike. A missing kvs or a mode that is not a number gives 400 instead, as RefusesBadInput
    // shows.
    for (const char* board : {"kvs=Other&mode=0", "kvs=Zindrel&mode=1", "kvs=Zindrel"}) {
        EXPECT_EQ(post(zsrv::kTop100Path, board).status, 404) << board;
        // The key fits and the score is an ordinary one, so only the board can be the reason for
        // the refusal.
        std::string key = zsrv::expectedSubmitKey("device-s", pw, 100, kAddend);
        EXPECT_EQ(post(zsrv::kScorePath, std::string(board) + "&uuid=device-s&password=" + pw + "&score=100&point=" + key).status,
                  404)
            << board;
    }
    EXPECT_TRUE(post(zsrv::kTop100Path, "kvs=Other&mode=0").rows().empty());
}

// Registering again for a known identifier is how a refused player recovers, so it stays open,
// but one address gets only so many registrations a minute.
TEST_P(RankingServerTest, RegistrationsAreLimitedPerAddress)
{
    zsrv::ServerOptions options;
    options.submitKeyAddend = kAddend;
    options.registrationsPerMinute = 3;
    zsrv::RankingServer limited(options);
    ASSERT_TRUE(limited.start());
    httplib::Client client("127.0.0.1", limited.port());
    auto registerAs = [&](const char* uuid) {
        auto res = client.Post(zsrv::kRegisterPath, std::string("uuid=") + uuid + "&name=x", "application/x-www-form-urlencoded");
        return res ? res->status : 0;
    };
    EXPECT_EQ(registerAs("a"), 200);
    EXPECT_EQ(registerAs("a"), 200) << "again for the same identifier";
    EXPECT_EQ(registerAs("b"), 200);
    // The two requests for a and the one for b have used up the limit of three, so registering a
    // known identifier again counts in full. This is the fourth.
    EXPECT_EQ(registerAs("c"), 429);
    auto login = client.Post(zsrv::kLoginPath, "uuid=a&password=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 401) << "other requests are not limited";
}

TEST_P(RankingServerTest, ListsRankEqualScoresAlikeAndMarkThePlayer)
{
    // Ann and Cid tie for second place behind Bob; Dan is fourth.
    std::string ann = join("d-ann", "Ann"), bob = join("d-bob", "Bob"), cid = join("d-cid", "Cid"),
                dan = join("d-dan", "Dan");
    submit("d-ann", ann, 2000);
    submit("d-bob", bob, 1000);
    submit("d-cid", cid, 2000);
    submit("d-dan", dan, 3000);

    Reply anon = post(zsrv::kTop100Path, "kvs=Zindrel&mode=0");
    auto rows = anon.rows();
    ASSERT_EQ(rows.size(), 4u);
    // A rank is one more than the number of strictly better scores: 2000 has one ahead of it and
    // gives 2 twice, 3000 has three ahead and gives 4. The pairs are compared in list order, which
    // also puts Ann, who submitted first, before Cid.
    std::vector<std::pair<std::string, std::string>> seen;
    for (auto& r : rows) {
        seen.emplace_back(r.name, r.rank);
        EXPECT_EQ(r.me, "");
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"Bob", "1"}, {"Ann", "2"}, {"Cid", "2"}, {"Dan", "4"}}));

    rows = post(zsrv::kTop100Path, "kvs=Zindrel&uuid=d-cid&password=" + cid + "&mode=0").rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].me, "2");

    // Credentials that do not match mark nobody.
    rows = post(zsrv::kTop100Path, "kvs=Zindrel&uuid=d-cid&password=nope&mode=0").rows();
    EXPECT_EQ(rows[2].me, "");

    Reply own = post(zsrv::kOnlyRankPath, "kvs=Zindrel&uuid=d-cid&password=" + cid + "&mode=0");
    EXPECT_EQ(own.text("rank"), "2");
    EXPECT_EQ(own.text("entry"), "4");

    // The order is the board's, whatever the request asks.
    rows = post(zsrv::kTop100Path, "kvs=Zindrel&mode=0&reverse=1").rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "Bob");
    EXPECT_EQ(rows[3].name, "Dan");
}

// The top-100 list, however often it is asked for, follows every change that shows on it: a
// score entering it, a player renamed on it; the player's own row is marked for them alone.
TEST_P(RankingServerTest, TheTopListFollowsEveryChangeOnIt)
{
    const zsrv::Board board = zsrv::gameBoards().front();
    // The 300 rows score 1000, 1010 and so on up to 3990. The 100th is i = 99, which gives 1000 +
    // 990 = 1990, the last score on the list.
    ASSERT_TRUE(m_server->store().seed(board, 300, [](int i) { return int64_t(1000 + i * 10); }));
    const std::string list = "kvs=Zindrel&mode=0";
    auto top = [&](const std::string& credentials = "") { return post(zsrv::kTop100Path, list + credentials).rows(); };
    ASSERT_EQ(top().size(), 100u);
    EXPECT_EQ(top()[99].score, "1990");

    std::string pw = join("d-late", "Late");
    submit("d-late", pw, 2500); // 151st: the list stays as it was
    auto unchanged = top();
    EXPECT_EQ(unchanged[99].score, "1990");
    const std::string mine = "&uuid=d-late&password=" + pw;
    for (const auto& row : top(mine)) {
        EXPECT_TRUE(row.me.empty()) << "a player below the list has no row on it";
    }

    // The 1005 replaces the player's 2500 and goes between seeds 0 and 1. The seeds behind it move
    // down one place, so the 100th row is now i = 98, which gives 1980.
    submit("d-late", pw, 1005); // second place
    auto moved = top();
    EXPECT_EQ(moved[1].name, "Late");
    EXPECT_EQ(moved[1].me, "") << "no one else sees the row marked";
    EXPECT_EQ(moved[99].score, "1980");
    EXPECT_EQ(top(mine)[1].me, "1");
    // The public list is served even with a wrong password, just without a mark, while the pages
    // about one player answer 401.
    EXPECT_EQ(top("&uuid=d-late&password=wrong")[1].me, "");

    // Changes the name but keeps the score, and with it the row. It also issues a new password, so
    // the credentials in mine no longer match after this.
    join("d-late", "Renamed");
    EXPECT_EQ(top()[1].name, "Renamed");
}

TEST_P(RankingServerTest, NeighbourhoodIsAWindowAroundThePlayer)
{
    const zsrv::Board board = zsrv::gameBoards().front();
    ASSERT_TRUE(m_server->store().seed(board, 300, [](int i) { return int64_t(1000 + i * 10); }));
    std::string pw = join("d-me", "Me");
    // Seeds 0 to 100 score 1000 to 2000 and are all better than 2005. That puts 101 rows ahead of
    // the player and makes the rank 102, as checked below.
    submit("d-me", pw, 2005); // between seeds 100 and 101: 101st place

    auto top = post(zsrv::kTop100Path, "kvs=Zindrel&mode=0").rows();
    ASSERT_EQ(top.size(), 100u);
    EXPECT_EQ(top[99].rank, "100");

    auto near = post(zsrv::kMyTop100Path, "kvs=Zindrel&uuid=d-me&password=" + pw + "&mode=0").rows();
    ASSERT_EQ(near.size(), 100u);
    // Stays -1 when no row is marked. The ASSERTs after the loop then end the test before -1 is
    // used as an index; they accept a place from 40 to 60 as the middle of the window.
    int mine = -1;
    for (size_t i = 0; i < near.size(); ++i) {
        if (!near[i].me.empty()) {
            mine = static_cast<int>(i);
            EXPECT_EQ(near[i].me, std::to_string(i));
        }
    }
    ASSERT_GE(mine, 40);
    ASSERT_LE(mine, 60);
    EXPECT_EQ(near[static_cast<size_t>(mine)].name, "Me");
    EXPECT_EQ(near[static_cast<size_t>(mine)].rank, "102");

    // Near the end of the board the window still holds 100 rows.
    std::string pw2 = join("d-last", "Last");
    // Worse than every seed, yet within the limit of 100000. The 300 seeds and Me are ahead, so
    // the rank is 302, and the player is on the last row of the window, index 99.
    submit("d-last", pw2, 99999);
    auto last = post(zsrv::kMyTop100Path, "kvs=Zindrel&uuid=d-last&password=" + pw2 + "&mode=0").rows();
    ASSERT_EQ(last.size(), 100u);
    EXPECT_EQ(last[99].me, "99");
    EXPECT_EQ(last[99].rank, "302");

    // A player without a score gets an empty list.
    std::string pw3 = join("d-new", "New");
    // For a known player without a score this page answers 200 with no rows, while the single-rank
    // page answers 400 in the same state.
    Reply none = post(zsrv::kMyTop100Path, "kvs=Zindrel&uuid=d-new&password=" + pw3 + "&mode=0");
    EXPECT_EQ(none.status, 200);
    EXPECT_TRUE(none.rows().empty());
}

TEST_P(RankingServerTest, FaultsAnswerAsToldThenNormally)
{
    std::vector<std::string> bodies;
    m_server->setRequestObserver([&](const std::string& path, const std::string& body) {
        if (path == zsrv::kLoginPath) {
            bodies.push_back(body);
        }
    });
    // The given status and body stand in for the real answer to one login request.
    m_server->setFault({zsrv::kLoginPath, 1, 0, false, 500, "not xml at all"});
    Reply r = post(zsrv::kLoginPath, "uuid=a&password=b");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "not xml at all");
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=a&password=b").status, 401); // the fault is used up

    m_server->setFault({zsrv::kLoginPath, 1, 0, true, 0, ""});
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=a&password=b").status, 0); // dropped

    // The observer is called even for requests that a fault answers or drops. Exactly three bodies
    // also means that the dropped request was not sent a second time.
    EXPECT_EQ(bodies, (std::vector<std::string>{"uuid=a&password=b", "uuid=a&password=b", "uuid=a&password=b"}));
}

TEST_P(RankingServerTest, StopCutsADelayedReplyShort)
{
    m_server->setFault({"", -1, 60000, false, 0, ""});
    std::thread caller([this] { post(zsrv::kLoginPath, "uuid=a&password=b"); });
    // Wait (bounded) until the request is inside the server.
    std::atomic<bool> arrived{false};
    m_server->setRequestObserver([&](const std::string&, const std::string&) { arrived = true; });
    std::thread second([this] { post(zsrv::kLoginPath, "uuid=a&password=b"); });
    for (int i = 0; i < 5000 && !arrived; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto before = std::chrono::steady_clock::now();
    m_server->stop();
    // Both threads use the fixture, so they must end before it is taken down. Destroying a
    // std::thread that is still joinable would also end the whole test program.
    caller.join();
    second.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TEST_P(RankingServerTest, HouseAdPagesShowTheOtherAppsEachLinkedToItsStorePage)
{
    const std::string store = "https://zindrel.example/store/";
    struct Case {
        std::string query;
        std::vector<const char*> shown;
        std::vector<const char*> left_out;
    };
    const Case cases[] = {
        {"?app_id=67", {"pebble-drop", "neon-sprint", "moon-miner", "tiny-chef", "sky-hopper"}, {"/zindrel\""}},
        {"?app_id=63", {"pebble-drop", "zindrel\"", "sky-hopper"}, {"moon-miner"}},
        {"", {"pebble-drop", "moon-miner", "zindrel\""}, {}},
    };
    for (const char* path : {zsrv::kHouseAdScreenPath, zsrv::kHouseAdIconPath}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path) + c.query);
            auto res = m_client->Get((path + c.query).c_str());
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 200);
            EXPECT_NE(res->get_header_value("Content-Type").find("text/html"), std::string::npos);
            for (const char* slug : c.shown) {
                EXPECT_NE(res->body.find("href=\"" + store + slug), std::string::npos) << slug;
            }
            for (const char* slug : c.left_out) {
                EXPECT_EQ(res->body.find(store + slug), std::string::npos) << slug;
            }
            EXPECT_EQ(res->body.find("display: flex"), std::string::npos) << "laid out with inline blocks and tables";
        }
        // A number followed by other characters is refused as a whole, not read as the 6 it begins
        // with.
        auto bad = m_client->Get((std::string(path) + "?app_id=6x7").c_str());
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400);
    }
}

TEST_P(RankingServerTest, HouseAdIconsArePicturesAndNothingElseIsServedFromTheirFolder)
{
    auto icon = m_client->Get("/api/production/icon/app_61.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->status, 200);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
    // A PNG file opens with an eight-byte signature whose second to fourth bytes are the letters
    // PNG. The size is asserted first because substr throws when its start lies beyond the end.
    ASSERT_GT(icon->body.size(), 8u);
    EXPECT_EQ(icon->body.substr(1, 3), "PNG");
    for (const char* path : {"/api/production/icon/app_99.png", "/api/production/icon/app_..%2F..%2Fapp_61.png",
                             "/api/production/icon/../icon/app_61.png.bak", "/api/production/icon/icon_index.png"}) {
        auto res = m_client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
}

// Pins the recipe to worked-out values. The other tests build their keys with expectedSubmitKey()
// itself, so they would not notice if client and server recipes drifted apart.
TEST(SubmitKeyCheck, MatchesTheClientRecipe)
{
    EXPECT_EQ(zsrv::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    // "12345" + addend 0 + "pw": digest of "12345pw" without its first two digits.
    std::string digest = zsrv::md5Hex("12345pw");
    // The key begins with the fourth and fifth characters of the identifier, here d and e,
    // followed by the digest less its first two digits. A shorter identifier gives what it has:
    // abcd adds only d, and ab adds nothing.
    EXPECT_EQ(zsrv::expectedSubmitKey("abcdefg", "pw", 12345, 0), "de" + digest.substr(2));
    EXPECT_EQ(zsrv::expectedSubmitKey("abcd", "pw", 12345, 0), "d" + digest.substr(2));
    EXPECT_EQ(zsrv::expectedSubmitKey("ab", "pw", 12345, 0), digest.substr(2));
    // The sum wraps like 32-bit signed arithmetic.
    EXPECT_EQ(zsrv::expectedSubmitKey("abcdefg", "", 2147483647, 1), "de" + zsrv::md5Hex("-2147483648").substr(2));
}

} // namespace

// Runs each TEST_P once with false and once with true, and the lambda puts the store's name in the
// test name in place of an index.
INSTANTIATE_TEST_SUITE_P(EveryStore, RankingServerTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Postgres" : "Sqlite"; });
