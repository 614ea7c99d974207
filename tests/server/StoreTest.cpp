// The same behaviour from every kind of store: SQLite in memory, a SQLite file (several
// connections) and a real PostgreSQL server of the test's own. Ranks and windows are checked
// against a plain model of the board after random play.
#include "server/Periods.h"
#include "server/RankingServer.h"
#include "server/RankingStore.h"
#include "server/SubmitKeyCheck.h"
#include "PostgresDatabase.h"
#include "RawSql.h"
#include "support/TestEnv.h"

#include <zindrel/Settings.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using zsrv::Board;
using zsrv::RankingStore;

enum class Kind { Memory, File, Postgres };

std::string kindName(const testing::TestParamInfo<Kind>& info)
{
    switch (info.param) {
    case Kind::Memory: return "SqliteInMemory";
    case Kind::File: return "SqliteFile";
    case Kind::Postgres: return "Postgres";
    }
    return "Unknown";
}

// The board as a list, for the expected answers.
struct Model {
    Model() = default;
    explicit Model(bool higherIsBetter) : reverse(higherIsBetter) {}

    bool reverse = false;
    struct Entry {
        std::string uuid;
        int64_t score;
        int64_t seq;
    };
    std::map<std::string, Entry> best;
    int64_t seq = 0;

    void submit(const std::string& uuid, int64_t score)
    {
        auto it = best.find(uuid);
        if (it == best.end() || better(score, it->second.score)) {
            best[uuid] = {uuid, score, ++seq};
        }
    }
    [[nodiscard]] std::vector<Entry> ordered() const
    {
        std::vector<Entry> out;
        for (const auto& [uuid, e] : best) {
            out.push_back(e);
        }
        std::sort(out.begin(), out.end(),
                  [this](const Entry& a, const Entry& b) { return a.score != b.score ? better(a.score, b.score) : a.seq < b.seq; });
        return out;
    }
    [[nodiscard]] int64_t rankOf(int64_t score) const
    {
        int64_t ahead = 0;
        for (const auto& [uuid, e] : best) {
            ahead += better(e.score, score) ? 1 : 0;
        }
        return ahead + 1;
    }
    [[nodiscard]] bool better(int64_t a, int64_t b) const { return reverse ? a > b : a < b; }
};

class StoreTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        std::string spec = ":memory:";
        if (GetParam() == Kind::File) {
            spec = m_dir.str() + "ranking.db";
        } else if (GetParam() == Kind::Postgres) {
            ASSERT_TRUE(postgresCluster().running()) << postgresCluster().error();
            spec = freshPostgresDatabase();
            ASSERT_FALSE(spec.empty());
        }
        std::string error;
        m_store = RankingStore::open(spec, &error);
        ASSERT_TRUE(m_store) << error;
        m_spec = spec;
    }

    // The store again (a fresh one in memory), keeping that many periods by the given clock.
    void reopen(zsrv::PeriodKeeping keep, zsrv::StoreClock clock)
    {
        m_store.reset();
        std::string error;
        zsrv::StoreOptions options;
        options.keep = keep;
        options.clock = std::move(clock);
        m_store = RankingStore::open(m_spec, &error, options);
        ASSERT_TRUE(m_store) << error;
    }

    // Runs SQL on the store's database behind its back (not for the store in memory).
    void execRaw(const std::string& sql)
    {
        if (GetParam() == Kind::File) {
            execOnSqliteFile(m_spec, sql);
        } else if (GetParam() == Kind::Postgres) {
            execOnPostgres(m_spec, sql);
        }
    }

    // The store's list, its windows around the first, second, middle and last players, and the
    // standing of every player equal the model's; names are "n<i>" for uuids "u<i>".
    void expectBoardMatches(const Board& board, const Model& model)
    {
        const auto ordered = model.ordered();
        const int64_t total = static_cast<int64_t>(ordered.size());
        auto expectRows = [&](const std::vector<zsrv::RankRow>& rows, int64_t first, const std::string& mine) {
            ASSERT_EQ(static_cast<int64_t>(rows.size()), std::min<int64_t>(100, total));
            for (size_t i = 0; i < rows.size(); ++i) {
                const auto& expected = ordered[static_cast<size_t>(first) + i];
                const zsrv::RankRow& row = rows[i];
                EXPECT_EQ(row.score, expected.score) << "row " << first + int64_t(i);
                EXPECT_EQ(row.rank, model.rankOf(expected.score)) << "row " << first + int64_t(i);
                EXPECT_EQ(row.name, "n" + expected.uuid.substr(1)) << "row " << first + int64_t(i);
                EXPECT_EQ(row.mine, expected.uuid == mine) << "row " << first + int64_t(i);
            }
        };
        if (total == 0) {
            EXPECT_TRUE(m_store->top(board, "", 100).empty());
            return;
        }
        const std::string& marked = ordered[static_cast<size_t>(std::min<int64_t>(5, total - 1))].uuid;
        expectRows(m_store->top(board, marked, 100), 0, marked);
        // Each window of 100 stays inside the board.
        for (int64_t at : {int64_t(0), std::min<int64_t>(1, total - 1), total / 2, total - 1}) {
            const std::string& uuid = ordered[static_cast<size_t>(at)].uuid;
            SCOPED_TRACE("around " + uuid);
            expectRows(m_store->around(board, uuid, 100), std::max<int64_t>(0, std::min<int64_t>(at - 50, total - 100)),
                       uuid);
        }
        for (const auto& [uuid, entry] : model.best) {
            auto own = m_store->ownRank(board, uuid);
            ASSERT_TRUE(own) << uuid;
            EXPECT_EQ(own->score, entry.score) << uuid;
            EXPECT_EQ(own->rank, model.rankOf(entry.score)) << uuid;
            EXPECT_EQ(own->entries, total) << uuid;
            expectAuthenticatedRank(board, uuid, own);
        }
    }

    // The standing read with the player's credentials is the one read without them; a wrong
    // password, or none, reads nothing.
    void expectAuthenticatedRank(const Board& board, const std::string& uuid, const std::optional<zsrv::OwnRank>& own)
    {
        auto password = m_passwords.find(uuid);
        if (password == m_passwords.end()) {
            return;
        }
        bool matched = false, down = false;
        auto counted = m_store->authenticatedRank(board, uuid, password->second, &matched, &down);
        EXPECT_TRUE(matched) << uuid;
        EXPECT_FALSE(down) << uuid;
        ASSERT_EQ(counted.has_value(), own.has_value()) << uuid;
        int64_t outside = -1;
        auto scoreOnly = m_store->authenticatedRank(board, uuid, password->second, &matched, &down, false, &outside);
        EXPECT_EQ(outside, m_store->outsideChanges()) << uuid;
        ASSERT_EQ(scoreOnly.has_value(), own.has_value()) << uuid;
        if (own) {
            EXPECT_EQ(counted->rank, own->rank) << uuid;
            EXPECT_EQ(counted->score, own->score) << uuid;
            EXPECT_EQ(counted->entries, own->entries) << uuid;
            EXPECT_EQ(scoreOnly->score, own->score) << uuid;
            EXPECT_EQ(scoreOnly->rank, 0) << uuid;
        }
        std::string wrong = password->second;
        wrong.back() = wrong.back() == '0' ? '1' : '0';
        for (const std::string& guess : {wrong, password->second.substr(1), password->second + "0"}) {
            EXPECT_FALSE(m_store->authenticatedRank(board, uuid, guess, &matched, &down)) << uuid;
            EXPECT_FALSE(matched) << uuid;
        }
    }

    // The game's board in mode 0, or in mode 1 with higher scores better.
    [[nodiscard]] Board orderedBoard(bool reverse) const
    {
        Board board = m_board;
        board.reverse = reverse;
        board.mode = reverse ? 1 : 0;
        return board;
    }

    // Registers players "u0".."u<n-1>" named "n<i>", keeping their passwords.
    void registerPlayers(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string uuid = "u" + std::to_string(i);
            auto password = m_store->registerPlayer(uuid, "n" + std::to_string(i));
            ASSERT_TRUE(password);
            m_passwords[uuid] = *password;
        }
    }

    const Board m_board = zsrv::gameBoards().front();
    testsupport::TempDir m_dir;
    std::string m_spec;
    std::unique_ptr<RankingStore> m_store;
    std::map<std::string, std::string> m_passwords; // of the players registered by registerPlayers()
};

// Every row's rank, score, name and mark after random play, on a board where lower is better and
// on one where higher is.
TEST_P(StoreTest, RanksAndWindowsMatchTheBoardAfterRandomPlay)
{
    constexpr int kPlayers = 240;
    registerPlayers(kPlayers);
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "higher is better" : "lower is better");
        const Board board = orderedBoard(reverse);
        Model model(reverse);
        std::mt19937 random(20261223);
        // Scores from a narrow range, so that ties are common, across the edges of groups (32)
        // and blocks (1024); and now and then one at the edges of spans of 32 blocks and of the
        // blocks in them.
        const int64_t spanEdges[] = {5, 32767, 32768, 33791, 33792, 65535, 65536, 99999};
        for (int round = 0; round < 900; ++round) {
            std::string uuid = "u" + std::to_string(random() % kPlayers);
            int64_t score = round % 8 == 0 ? spanEdges[random() % std::size(spanEdges)]
                                           : 900 + static_cast<int64_t>(random() % 400);
            auto own = m_store->submit(board, uuid, score);
            model.submit(uuid, score);
            ASSERT_TRUE(own);
            ASSERT_EQ(own->score, model.best[uuid].score);
            ASSERT_EQ(own->rank, model.rankOf(own->score)) << "round " << round;
            ASSERT_EQ(own->entries, static_cast<int64_t>(model.best.size()));
        }

        expectBoardMatches(board, model);
        EXPECT_TRUE(m_store->around(board, "nobody", 100).empty());
        EXPECT_FALSE(m_store->ownRank(board, "nobody"));
        bool matched = true;
        EXPECT_FALSE(m_store->authenticatedRank(board, "nobody", "pw", &matched));
        EXPECT_FALSE(matched);
    }
    // A registered player with no score on a board matches, and has no standing there.
    Board empty = m_board;
    empty.mode = 7;
    bool matched = false;
    EXPECT_FALSE(m_store->authenticatedRank(empty, "u0", m_passwords["u0"], &matched));
    EXPECT_TRUE(matched);
}

// Ranks asked over and over while a board stands still are counted in memory; every change to
// it, the store's own or another service's on the same database, shows in the next answer.
TEST_P(StoreTest, RanksAskedOverAndOverFollowEveryChange)
{
    constexpr int kPlayers = 30;
    registerPlayers(kPlayers);
    std::unique_ptr<RankingStore> other;
    if (GetParam() != Kind::Memory) {
        other = RankingStore::open(m_spec);
        ASSERT_TRUE(other);
    }
    RankingStore& elsewhere = other ? *other : *m_store;
    // Enough asks at one state for the store to count from memory; one each elsewhere.
    const int passes = GetParam() == Kind::File ? 6 : 1;
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "higher is better" : "lower is better");
        const Board board = orderedBoard(reverse);
        Model model(reverse);
        auto submit = [&](RankingStore& store, const std::string& uuid, int64_t score) {
            ASSERT_TRUE(store.submit(board, uuid, score));
            model.submit(uuid, score);
        };
        auto askAll = [&](int times) {
            for (int pass = 0; pass < times && !HasFailure(); ++pass) {
                for (const auto& [uuid, e] : model.best) {
                    expectAuthenticatedRank(board, uuid,
                                            zsrv::OwnRank{model.rankOf(e.score), e.score, int64_t(model.best.size())});
                }
            }
        };
        // Three players on each of ten scores, over several spans of blocks; the last joins later.
        for (int i = 0; i + 1 < kPlayers; ++i) {
            submit(*m_store, "u" + std::to_string(i), 500 + (i % 10) * 9000);
        }
        askAll(passes);
        submit(*m_store, "u3", reverse ? 99000 : 400); // the store's own change: a new first
        askAll(1);
        askAll(passes);
        submit(elsewhere, "u" + std::to_string(kPlayers - 1), 9500); // another's: a new player
        askAll(1);
        submit(elsewhere, "u7", 27500); // and a player moving up past others
        askAll(1);
        askAll(passes);
        ASSERT_FALSE(HasFailure());
        // A change counted as made outside, which the top list's reply is kept by, shows at once.
        if (GetParam() != Kind::Memory) {
            const int64_t before = m_store->outsideChanges().value_or(-1);
            execRaw("INSERT INTO counters (name, value) VALUES ('outside_changes', 1) "
                    "ON CONFLICT (name) DO UPDATE SET value = counters.value + 1");
            bool matched = false;
            int64_t outside = -1;
            EXPECT_TRUE(m_store->authenticatedRank(board, "u0", m_passwords["u0"], &matched, nullptr, false, &outside));
            EXPECT_EQ(outside, before + 1);
        }
    }
}

// Lists show the name a player registered last, on every board they are on.
TEST_P(StoreTest, ListsShowTheNameAPlayerRegisteredLast)
{
    Board other = m_board;
    other.mode = 3;
    ASSERT_TRUE(m_store->registerPlayer("a", "Ann"));
    ASSERT_TRUE(m_store->registerPlayer("b", "Bo"));
    ASSERT_TRUE(m_store->submit(m_board, "a", 2000));
    ASSERT_TRUE(m_store->submit(m_board, "b", 3000));
    ASSERT_TRUE(m_store->submit(other, "a", 5000));
    ASSERT_TRUE(m_store->registerPlayer("a", "アン"));
    for (const Board& board : {m_board, other}) {
        auto top = m_store->top(board, "", 100);
        ASSERT_FALSE(top.empty());
        EXPECT_EQ(top.front().name, "アン");
        EXPECT_EQ(m_store->around(board, "a", 100).front().name, "アン");
    }
    EXPECT_EQ(m_store->top(m_board, "", 100).back().name, "Bo");
}

TEST_P(StoreTest, RegisteringAgainIssuesANewPasswordAndName)
{
    auto first = m_store->registerPlayer("d", "Ann");
    ASSERT_TRUE(first);
    EXPECT_EQ(m_store->authenticate("d", *first), "Ann");
    auto second = m_store->registerPlayer("d", "名前");
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(m_store->authenticate("d", *first));
    EXPECT_EQ(m_store->authenticate("d", *second), "名前");
    EXPECT_FALSE(m_store->authenticate("d", ""));
    EXPECT_FALSE(m_store->authenticate("", *second));
}

TEST_P(StoreTest, SeededPlayersAreCountedLikeSubmittedOnes)
{
    ASSERT_TRUE(m_store->seed(m_board, 3000, [](int i) { return int64_t(1000 + (i * 7919) % 5000); }));
    ASSERT_TRUE(m_store->registerPlayer("me", "Me"));
    auto own = m_store->submit(m_board, "me", 1000 + 2500);
    ASSERT_TRUE(own);
    int64_t ahead = 0;
    for (int i = 0; i < 3000; ++i) {
        ahead += 1000 + (i * 7919) % 5000 < 3500 ? 1 : 0;
    }
    EXPECT_EQ(own->rank, ahead + 1);
    EXPECT_EQ(own->entries, 3001);
    auto near = m_store->around(m_board, "me", 100);
    ASSERT_EQ(near.size(), 100u);
    EXPECT_EQ(std::count_if(near.begin(), near.end(), [](const zsrv::RankRow& r) { return r.mine; }), 1);
}

// The week's and the day's boards beside the all-time one, against a model of every period, as
// the clock crosses days, the turn of a year (whose first day is in the old year's 53rd week) and
// two ISO weeks. One week and three days are kept: the boards before them are pruned, and the
// days that have ended but are kept still read as they were left.
TEST_P(StoreTest, PeriodBoardsFollowTheClockAcrossDaysAndWeeks)
{
    using namespace std::chrono;
    sys_time<seconds> now = sys_days{year{2026} / 12 / 26} + hours(20); // a Saturday in 2026-W52
    reopen({1, 3}, [&now] { return now; });
    constexpr int kPlayers = 40;
    for (int i = 0; i < kPlayers; ++i) {
        ASSERT_TRUE(m_store->registerPlayer("u" + std::to_string(i), "n" + std::to_string(i)));
    }
    Model all;
    std::map<std::string, Model> weeks, days;
    std::mt19937 random(20261226);
    for (int round = 0; round < 700; ++round) {
        now += minutes(random() % 40);
        const std::string uuid = "u" + std::to_string(random() % kPlayers);
        const int64_t score = 900 + static_cast<int64_t>(random() % 200);
        const std::string week = zsrv::periodAt(zsrv::Period::Week, now).key;
        const std::string day = zsrv::periodAt(zsrv::Period::Day, now).key;
        zsrv::PeriodStandings periods;
        auto own = m_store->submit(m_board, uuid, score, nullptr, &periods);
        ASSERT_TRUE(own);
        for (auto [model, standing] : {std::pair{&all, &*own}, std::pair{&weeks[week], &periods.week},
                                       std::pair{&days[day], &periods.day}}) {
            model->submit(uuid, score);
            ASSERT_EQ(standing->score, model->best[uuid].score) << "round " << round;
            ASSERT_EQ(standing->rank, model->rankOf(standing->score)) << "round " << round;
            ASSERT_EQ(standing->entries, static_cast<int64_t>(model->best.size())) << "round " << round;
        }
    }
    // The play ran past the turn of the year into the next week.
    ASSERT_EQ(zsrv::periodAt(zsrv::Period::Day, now).key, "2027-01-05");
    ASSERT_TRUE(weeks.count("2026-W52") && weeks.count("2026-W53") && weeks.count("2027-W01") && days.count("2027-01-01"));

    auto expectBoard = [&](zsrv::Period period, const std::string& key, const Model& model, bool kept) {
        SCOPED_TRACE(key);
        zsrv::PeriodSpan span;
        span.period = period;
        span.key = key;
        auto page = m_store->page(zsrv::periodBoard(m_board, span), 0, kPlayers);
        ASSERT_TRUE(page);
        if (!kept) {
            EXPECT_EQ(page->entrants, 0);
            EXPECT_TRUE(page->rows.empty());
            return;
        }
        const auto ordered = model.ordered();
        ASSERT_EQ(page->rows.size(), ordered.size());
        EXPECT_EQ(page->entrants, static_cast<int64_t>(ordered.size()));
        for (size_t i = 0; i < ordered.size(); ++i) {
            EXPECT_EQ(page->rows[i].score, ordered[i].score) << i;
            EXPECT_EQ(page->rows[i].rank, model.rankOf(ordered[i].score)) << i;
            EXPECT_EQ(page->rows[i].name, "n" + ordered[i].uuid.substr(1)) << i;
        }
    };
    expectBoard(zsrv::Period::All, "", all, true);
    for (const auto& [key, model] : weeks) {
        expectBoard(zsrv::Period::Week, key, model, key == "2027-W01");
    }
    for (const auto& [key, model] : days) {
        expectBoard(zsrv::Period::Day, key, model, key >= "2027-01-03");
    }
}

// An operator's clean-up on two boards and their week's and day's boards: after each command every
// rank, window and standing equals the model's, and the command reports exactly what it took away.
TEST_P(StoreTest, CleanUpsKeepEveryRankAndWindowExact)
{
    // One week and one day for the whole play, so each period board holds what its board does.
    const auto now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 23} + std::chrono::hours(12);
    reopen({}, [now] { return now; });
    constexpr int kPlayers = 150;
    registerPlayers(kPlayers);
    // The two boards (modes 0 and 1), then their weeks' and their days' boards.
    constexpr int kBoards = 6;
    Board boards[kBoards] = {m_board, m_board};
    boards[1].mode = 1;
    for (int b = 0; b < 2; ++b) {
        boards[b + 2] = zsrv::periodBoard(boards[b], zsrv::periodAt(zsrv::Period::Week, now));
        boards[b + 4] = zsrv::periodBoard(boards[b], zsrv::periodAt(zsrv::Period::Day, now));
    }
    Model models[kBoards];
    auto submit = [&](int b, const std::string& uuid, int64_t score) {
        ASSERT_TRUE(m_store->submit(boards[b], uuid, score));
        for (int period : {b, b + 2, b + 4}) {
            models[period].submit(uuid, score);
        }
    };
    auto byEntry = [](const zsrv::Entry& a, const zsrv::Entry& b) {
        return std::tie(a.kvs, a.mode, a.uuid) < std::tie(b.kvs, b.mode, b.uuid);
    };
    // A few players who never finished a game and sent the "no result yet" time, the others
    // narrow times (ties, and the edges of groups and blocks).
    for (int i = 0; i < 12; ++i) {
        submit(i % 2, "u" + std::to_string(i), 99999);
    }
    std::mt19937 random(7);
    for (int round = 0; round < 600; ++round) {
        submit(static_cast<int>(random() % 2), "u" + std::to_string(12 + random() % (kPlayers - 12)),
               900 + static_cast<int64_t>(random() % 400));
    }
    submit(0, "u40", 1000);
    submit(1, "u40", 1100);
    auto expectBoth = [&](const std::string& after) {
        SCOPED_TRACE(after);
        for (int b = 0; b < kBoards; ++b) {
            SCOPED_TRACE("board " + std::to_string(b));
            expectBoardMatches(boards[b], models[b]);
        }
    };
    // What the model holds of a cleaned-up entry: its board and score.
    auto expectTaken = [&](std::optional<zsrv::CleanUp> done, std::vector<zsrv::Entry> expected) {
        ASSERT_TRUE(done);
        ASSERT_EQ(done->entries.size(), expected.size());
        // Board names order differently in each database's collation.
        std::sort(done->entries.begin(), done->entries.end(), byEntry);
        std::sort(expected.begin(), expected.end(), byEntry);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(done->entries[i].kvs, expected[i].kvs);
            EXPECT_EQ(done->entries[i].mode, expected[i].mode);
            EXPECT_EQ(done->entries[i].uuid, expected[i].uuid);
            EXPECT_EQ(done->entries[i].score, expected[i].score);
        }
    };
    auto entriesOf = [&](const std::string& uuid) {
        std::vector<zsrv::Entry> out;
        for (int b = 0; b < kBoards; ++b) {
            if (models[b].best.count(uuid)) {
                out.push_back({boards[b].kvs, boards[b].mode, uuid, models[b].best.at(uuid).score});
                models[b].best.erase(uuid);
            }
        }
        return out;
    };
    auto entriesWith = [&](int64_t score) {
        std::vector<std::pair<std::string, int>> found;
        for (int b = 0; b < kBoards; ++b) {
            for (const auto& [uuid, e] : models[b].best) {
                if (e.score == score) {
                    found.emplace_back(uuid, b);
                }
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<zsrv::Entry> out;
        for (const auto& [uuid, b] : found) {
            out.push_back({boards[b].kvs, boards[b].mode, uuid, score});
            models[b].best.erase(uuid);
        }
        return out;
    };
    expectBoth("play");

    auto removed = m_store->removePlayer("u40");
    expectTaken(removed, entriesOf("u40"));
    EXPECT_EQ(removed->removedPlayer, "n40");
    EXPECT_FALSE(m_store->authenticate("u40", m_passwords["u40"]));
    expectBoth("remove-player u40");

    auto reset = m_store->resetScore("u20");
    expectTaken(reset, entriesOf("u20"));
    EXPECT_FALSE(reset->removedPlayer);
    EXPECT_EQ(m_store->authenticate("u20", m_passwords["u20"]), "n20");
    submit(0, "u20", 1500);
    expectBoth("reset-score u20, then a new time");

    const std::vector<zsrv::Entry> unfinished = entriesWith(99999);
    EXPECT_EQ(unfinished.size(), 36u);
    expectTaken(m_store->purgeScore(99999), unfinished);
    expectBoth("purge-score 99999");
    const int64_t tied = models[0].ordered()[10].score;
    expectTaken(m_store->purgeScore(tied), entriesWith(tied));
    expectBoth("purge-score of a tied time");

    auto nobody = m_store->removePlayer("nobody");
    expectTaken(nobody, {});
    EXPECT_FALSE(nobody->removedPlayer);

    // Counts gone wrong behind the store's back (not in memory): one too large, one missing and
    // one with no scores behind it, all on the first all-time board.
    const bool corrupt = GetParam() != Kind::Memory;
    if (corrupt) {
        execRaw("UPDATE score_counts SET n = n + 3 WHERE kvs = 'Zindrel' AND mode = 0 AND score = "
                "(SELECT MIN(score) FROM score_counts WHERE kvs = 'Zindrel' AND mode = 0 AND n > 0)");
        execRaw("DELETE FROM group_counts WHERE kvs = 'Zindrel' AND mode = 0 AND grp = "
                "(SELECT MAX(grp) FROM group_counts WHERE kvs = 'Zindrel' AND mode = 0 AND n > 0)");
        execRaw("INSERT INTO block_counts (kvs, mode, block, n) VALUES ('Zindrel', 0, 999, 4)");
        int wrong = 0;
        for (const auto& [uuid, e] : models[0].best) {
            wrong += m_store->ownRank(boards[0], uuid)->rank != models[0].rankOf(e.score) ? 1 : 0;
        }
        EXPECT_GT(wrong, 0) << "the counts were not made wrong";
    }
    auto recounted = m_store->recount();
    ASSERT_TRUE(recounted);
    ASSERT_EQ(recounted->size(), size_t(kBoards));
    for (int b = 0; b < kBoards; ++b) {
        auto r = std::find_if(recounted->begin(), recounted->end(), [&](const zsrv::Recount& r) {
            return r.kvs == boards[b].kvs && r.mode == boards[b].mode;
        });
        ASSERT_NE(r, recounted->end()) << "board " << b;
        EXPECT_EQ(r->entries, static_cast<int64_t>(models[b].best.size())) << "board " << b;
        EXPECT_EQ(r->corrected, corrupt && b == 0 ? 3 : 0) << "board " << b;
    }
    expectBoth("recount");
    auto again = m_store->recount();
    ASSERT_TRUE(again);
    for (const zsrv::Recount& r : *again) {
        EXPECT_EQ(r.corrected, 0) << r.mode;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStore, StoreTest, testing::Values(Kind::Memory, Kind::File, Kind::Postgres), kindName);

// --- several service processes on one PostgreSQL database ---------------------------------

class PostgresServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(postgresCluster().running()) << postgresCluster().error();
        m_uri = freshPostgresDatabase();
        ASSERT_FALSE(m_uri.empty());
    }

    std::unique_ptr<zsrv::RankingServer> service()
    {
        zsrv::ServerOptions options;
        options.dbPath = m_uri;
        options.submitKeyAddend = 7;
        auto server = std::make_unique<zsrv::RankingServer>(options);
        std::string error;
        EXPECT_TRUE(server->start(&error)) << error;
        return server;
    }

    static int post(int port, const char* path, const std::string& body, std::string* reply = nullptr)
    {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        auto res = client.Post(path, body, "application/x-www-form-urlencoded");
        if (res && reply) {
            *reply = res->body;
        }
        return res ? res->status : 0;
    }

    static std::string join(int port, const std::string& uuid)
    {
        std::string reply;
        EXPECT_EQ(post(port, zsrv::kRegisterPath, "uuid=" + uuid + "&name=" + uuid, &reply), 200);
        size_t at = reply.find("<power>");
        return at == std::string::npos ? "" : reply.substr(at + 7, 24);
    }

    static std::string scoreBody(const std::string& uuid, const std::string& pw, int64_t score)
    {
        return "kvs=Zindrel&uuid=" + uuid + "&password=" + pw + "&score=" + std::to_string(score) +
               "&mode=0&point=" + zsrv::expectedSubmitKey(uuid, pw, score, 7);
    }

    std::string m_uri;
};

TEST_F(PostgresServiceTest, SeveralInstancesGiveTheSameAnswers)
{
    std::vector<std::unique_ptr<zsrv::RankingServer>> instances;
    for (int i = 0; i < 3; ++i) {
        instances.push_back(service());
    }
    // Registered on one, logged in on another, submitted to a third.
    std::vector<std::pair<std::string, std::string>> players;
    for (int i = 0; i < 12; ++i) {
        std::string uuid = "p" + std::to_string(i);
        players.emplace_back(uuid, join(instances[i % 3]->port(), uuid));
    }
    for (size_t i = 0; i < players.size(); ++i) {
        const auto& [uuid, pw] = players[i];
        EXPECT_EQ(post(instances[(i + 1) % 3]->port(), zsrv::kLoginPath, "uuid=" + uuid + "&password=" + pw), 200);
        EXPECT_EQ(post(instances[(i + 2) % 3]->port(), zsrv::kScorePath, scoreBody(uuid, pw, 5000 + int64_t(i % 4) * 10)), 200);
    }
    std::string lists[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(post(instances[i]->port(), zsrv::kTop100Path, "kvs=Zindrel&mode=0", &lists[i]), 200);
    }
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_EQ(lists[1], lists[2]);
    EXPECT_NE(lists[0].find("<rank>4</rank><name>p1</name><score>5010</score>"), std::string::npos) << lists[0];
}

TEST_F(PostgresServiceTest, RequestsDuringADatabaseOutageFailClearlyAndTheNextOnesSucceed)
{
    auto server = service();
    std::string pw = join(server->port(), "d");
    ASSERT_EQ(post(server->port(), zsrv::kScorePath, scoreBody("d", pw, 4000)), 200);

    ASSERT_TRUE(postgresCluster().stop());
    for (const auto& [path, body] : std::vector<std::pair<const char*, std::string>>{
             {zsrv::kLoginPath, "uuid=d&password=" + pw},
             {zsrv::kScorePath, scoreBody("d", pw, 3000)},
             {zsrv::kTop100Path, "kvs=Zindrel&mode=0"}}) {
        EXPECT_EQ(post(server->port(), path, body), 503) << path << ": not a refusal, which would make the game register again";
    }
    ASSERT_TRUE(postgresCluster().start());
    int status = 0;
    for (int attempt = 0; attempt < 3 && status != 200; ++attempt) {
        status = post(server->port(), zsrv::kLoginPath, "uuid=d&password=" + pw);
    }
    EXPECT_EQ(status, 200);
    std::string reply;
    EXPECT_EQ(post(server->port(), zsrv::kScorePath, scoreBody("d", pw, 3000), &reply), 200);
    EXPECT_NE(reply.find("<score>3000</score>"), std::string::npos) << reply;
}

// An instance killed outright right after acknowledging: what it acknowledged is in the database.
TEST_F(PostgresServiceTest, AKilledInstanceLosesNoAcknowledgedSubmission)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        execl(ZINDREL_SERVER_PATH, ZINDREL_SERVER_PATH, "--port", "0", "--db", m_uri.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char line[32] = {};
    ssize_t n = read(fds[0], line, sizeof line - 1);
    close(fds[0]);
    ASSERT_GT(n, 0);
    const int port = std::atoi(line);
    ASSERT_GT(port, 0);

    // The submit key's addend of the program is the build's; register and submit through it.
    auto other = service();
    std::vector<std::pair<std::string, std::string>> players;
    for (int i = 0; i < 20; ++i) {
        std::string uuid = "k" + std::to_string(i);
        players.emplace_back(uuid, join(other->port(), uuid));
    }
    int acknowledged = 0;
    for (size_t i = 0; i < players.size(); ++i) {
        const auto& [uuid, pw] = players[i];
        std::string body = "kvs=Zindrel&uuid=" + uuid + "&password=" + pw + "&score=" + std::to_string(6000 + i) +
                           "&mode=0&point=" + zsrv::expectedSubmitKey(uuid, pw, 6000 + int64_t(i), settings::kSubmitKeyAddend);
        acknowledged += post(port, zsrv::kScorePath, body) == 200 ? 1 : 0;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(acknowledged, 20);
    for (size_t i = 0; i < players.size(); ++i) {
        auto own = other->store().ownRank(zsrv::gameBoards().front(), players[i].first);
        ASSERT_TRUE(own) << players[i].first;
        EXPECT_EQ(own->score, 6000 + int64_t(i));
    }
}

} // namespace
