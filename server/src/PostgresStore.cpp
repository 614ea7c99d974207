/*
 * Keeps players, scores and three levels of counts in PostgreSQL through libpq. open() fills a
 * pool with connections, the first of which creates the tables, and session() lends one out with a
 * deadline. A Connection's methods send prepared statements through run() or plain SQL through
 * exec(); both end in finish(), which waits on the socket no longer than the deadline and notes
 * the SQLSTATE of a failure. retryable() reads that note, so a caller can tell a conflict from
 * other errors. The counts are not kept by triggers: whoever changes a score must change all three
 * levels in the same transaction.
 */
#include "PostgresStore.h"

#include "StoreSql.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include <poll.h>

namespace zsrv {

namespace {

// open() makes all of them at once and fails if one cannot be made.
constexpr int kConnections = 8;

// Creation is serialised between service processes starting at once: CREATE ... IF NOT EXISTS
// alone may race in the catalogue. scores_board holds each board row whole, so a list is one
// range of one index (read from the index alone once vacuum has marked its pages).
//
// A database of the first layout (names only with the players, one level of block counts) gets
// the scores' names and the group counts here, once.
const char* kSchema = R"sql(
SET LOCAL client_min_messages = warning;
SET LOCAL statement_timeout = 0;
SELECT pg_advisory_xact_lock(73519001);
CREATE TABLE IF NOT EXISTS players (
    uuid TEXT PRIMARY KEY,
    password TEXT NOT NULL,
    name TEXT NOT NULL
);
-- The public player numbers; an earlier database's players get theirs here, once.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                   WHERE table_schema = current_schema() AND table_name = 'players' AND column_name = 'id') THEN
        ALTER TABLE players ADD COLUMN id BIGSERIAL;
        CREATE UNIQUE INDEX players_id ON players (id);
    END IF;
END
$$;
CREATE TABLE IF NOT EXISTS scores (
    kvs TEXT NOT NULL,
    mode BIGINT NOT NULL,
    uuid TEXT NOT NULL,
    score BIGINT NOT NULL,
    seq BIGINT NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY (uuid, kvs, mode)
);
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                   WHERE table_schema = current_schema() AND table_name = 'scores' AND column_name = 'name') THEN
        ALTER TABLE scores ADD COLUMN name TEXT NOT NULL DEFAULT '';
        UPDATE scores s SET name = p.name FROM players p WHERE p.uuid = s.uuid;
        -- The first layout's key starts with the board; renaming a player looks them up by uuid.
        CREATE INDEX scores_player ON scores (uuid);
        DROP INDEX IF EXISTS scores_order;
    END IF;
END
$$;
CREATE INDEX IF NOT EXISTS scores_board ON scores (kvs, mode, score, seq) INCLUDE (uuid, name);
CREATE TABLE IF NOT EXISTS score_counts (
    kvs TEXT NOT NULL,
    mode BIGINT NOT NULL,
    score BIGINT NOT NULL,
    n BIGINT NOT NULL,
    PRIMARY KEY (kvs, mode, score)
);
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM information_schema.tables
                   WHERE table_schema = current_schema() AND table_name = 'group_counts') THEN
        CREATE TABLE group_counts (
            kvs TEXT NOT NULL,
            mode BIGINT NOT NULL,
            grp BIGINT NOT NULL,
            n BIGINT NOT NULL,
            PRIMARY KEY (kvs, mode, grp)
        );
        INSERT INTO group_counts (kvs, mode, grp, n)
            SELECT kvs, mode, score >> 5, SUM(n) FROM score_counts GROUP BY kvs, mode, score >> 5;
    END IF;
END
$$;
CREATE TABLE IF NOT EXISTS block_counts (
    kvs TEXT NOT NULL,
    mode BIGINT NOT NULL,
    block BIGINT NOT NULL,
    n BIGINT NOT NULL,
    PRIMARY KEY (kvs, mode, block)
);
CREATE SEQUENCE IF NOT EXISTS score_seq;
CREATE TABLE IF NOT EXISTS counters (
    name TEXT PRIMARY KEY,
    value BIGINT NOT NULL
);
)sql";

// One statement, prepared under `name` on every connection, because prepared statements live and
// die with their connection. The parameters a method passes must match the $ numbers in number and
// order. rows() and levelCounts() put names together from parts, so renaming an entry can break
// them without a compile error.
struct Prepared {
    const char* name;
    const char* sql;
};

// Ordered queries once per direction of a board (suffix _r: reverse, higher is better).
// Parameters of "ahead": kvs, mode, then aheadOf()'s ranges in order.
const Prepared kStatements[] = {
    {"put_player", "INSERT INTO players (uuid, password, name) VALUES ($1, $2, $3) "
                   "ON CONFLICT (uuid) DO UPDATE SET password = excluded.password, name = excluded.name"},
    {"rename_scores", "UPDATE scores SET name = $2 WHERE uuid = $1 AND name <> $2"},
    {"get_player", "SELECT password, name FROM players WHERE uuid = $1"},
    {"player_score", kPlayerScoreSql},
    {"player_standing", kPlayerStandingSql[0]},
    {"player_standing_r", kPlayerStandingSql[1]},
    {"outside_changes", kOutsideChangesSql},
    {"count_outside_change", kCountOutsideChangeSql},
    {"lock_player", "SELECT 1 FROM players WHERE uuid = $1 FOR UPDATE"},
    {"get_score", "SELECT score, seq FROM scores WHERE kvs = $1 AND mode = $2 AND uuid = $3"},
    {"put_score", "INSERT INTO scores (kvs, mode, uuid, score, seq, name) VALUES ($1, $2, $3, $4, nextval('score_seq'), "
                  "COALESCE((SELECT name FROM players WHERE uuid = $3), '')) "
                  "ON CONFLICT (kvs, mode, uuid) DO UPDATE SET score = excluded.score, seq = excluded.seq "
                  "RETURNING seq"},
    {"add_score_count", "INSERT INTO score_counts (kvs, mode, score, n) VALUES ($1, $2, $3, $4) "
                        "ON CONFLICT (kvs, mode, score) DO UPDATE SET n = score_counts.n + excluded.n"},
    {"add_group_count", "INSERT INTO group_counts (kvs, mode, grp, n) VALUES ($1, $2, $3, $4) "
                        "ON CONFLICT (kvs, mode, grp) DO UPDATE SET n = group_counts.n + excluded.n"},
    {"add_block_count", "INSERT INTO block_counts (kvs, mode, block, n) VALUES ($1, $2, $3, $4) "
                        "ON CONFLICT (kvs, mode, block) DO UPDATE SET n = block_counts.n + excluded.n"},
    {"ahead", "SELECT (SELECT COALESCE(SUM(n), 0) FROM block_counts WHERE kvs = $1 AND mode = $2 AND block < $3) + "
              "(SELECT COALESCE(SUM(n), 0) FROM group_counts WHERE kvs = $1 AND mode = $2 AND grp >= $4 AND grp < $5) + "
              "(SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE kvs = $1 AND mode = $2 "
              "AND score >= $6 AND score < $7)"},
    {"ahead_r", "SELECT (SELECT COALESCE(SUM(n), 0) FROM block_counts WHERE kvs = $1 AND mode = $2 AND block > $3) + "
                "(SELECT COALESCE(SUM(n), 0) FROM group_counts WHERE kvs = $1 AND mode = $2 AND grp >= $4 AND grp < $5) + "
                "(SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE kvs = $1 AND mode = $2 "
                "AND score >= $6 AND score < $7)"},
    {"count_score", "SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE kvs = $1 AND mode = $2 AND score = $3"},
    {"ties_before", "SELECT COUNT(*) FROM scores WHERE kvs = $1 AND mode = $2 AND score = $3 AND seq < $4"},
    {"count_all", "SELECT COALESCE(SUM(n), 0) FROM block_counts WHERE kvs = $1 AND mode = $2"},
    {"rows_first", "SELECT uuid, name, score, seq FROM scores "
                   "WHERE kvs = $1 AND mode = $2 ORDER BY score ASC, seq ASC LIMIT $3"},
    {"rows_first_r", "SELECT uuid, name, score, seq FROM scores "
                     "WHERE kvs = $1 AND mode = $2 ORDER BY score DESC, seq ASC LIMIT $3"},
    {"rows_from", "SELECT uuid, name, score, seq FROM scores "
                  "WHERE kvs = $1 AND mode = $2 AND (score, seq) >= ($3, $4) ORDER BY score ASC, seq ASC LIMIT $5"},
    {"rows_from_r", "SELECT uuid, name, score, seq FROM scores "
                    "WHERE kvs = $1 AND mode = $2 AND (score < $3 OR (score = $3 AND seq >= $4)) "
                    "ORDER BY score DESC, seq ASC LIMIT $5"},
    {"rows_before", "SELECT uuid, name, score, seq FROM scores "
                    "WHERE kvs = $1 AND mode = $2 AND (score, seq) < ($3, $4) ORDER BY score DESC, seq DESC LIMIT $5"},
    {"rows_before_r", "SELECT uuid, name, score, seq FROM scores "
                      "WHERE kvs = $1 AND mode = $2 AND (score > $3 OR (score = $3 AND seq < $4)) "
                      "ORDER BY score ASC, seq DESC LIMIT $5"},
    {"player_ids", "SELECT uuid, id FROM players WHERE uuid = ANY($1::text[])"},
    {"player_by_id", "SELECT uuid, name FROM players WHERE id = $1"},
    {"level_counts_0", "SELECT score, n FROM score_counts WHERE kvs = $1 AND mode = $2 AND score >= $3 AND score < $4 "
                       "AND n > 0 ORDER BY score ASC"},
    {"level_counts_0_r", "SELECT score, n FROM score_counts WHERE kvs = $1 AND mode = $2 AND score >= $3 AND score < $4 "
                         "AND n > 0 ORDER BY score DESC"},
    {"level_counts_1", "SELECT grp, n FROM group_counts WHERE kvs = $1 AND mode = $2 AND grp >= $3 AND grp < $4 "
                       "AND n > 0 ORDER BY grp ASC"},
    {"level_counts_1_r", "SELECT grp, n FROM group_counts WHERE kvs = $1 AND mode = $2 AND grp >= $3 AND grp < $4 "
                         "AND n > 0 ORDER BY grp DESC"},
    {"level_counts_2", "SELECT block, n FROM block_counts WHERE kvs = $1 AND mode = $2 AND block >= $3 AND block < $4 "
                       "AND n > 0 ORDER BY block ASC"},
    {"level_counts_2_r", "SELECT block, n FROM block_counts WHERE kvs = $1 AND mode = $2 AND block >= $3 "
                         "AND block < $4 AND n > 0 ORDER BY block DESC"},
    {"nth_of_score", "SELECT seq FROM scores WHERE kvs = $1 AND mode = $2 AND score = $3 ORDER BY seq LIMIT 1 OFFSET $4"},
    {"board_names", "SELECT DISTINCT kvs FROM block_counts WHERE mode = $1 AND substr(kvs, 1, $2) = $3"},
    {"drop_scores", "DELETE FROM scores WHERE kvs = $1 AND mode = $2"},
    {"drop_score_counts", "DELETE FROM score_counts WHERE kvs = $1 AND mode = $2"},
    {"drop_group_counts", "DELETE FROM group_counts WHERE kvs = $1 AND mode = $2"},
    {"drop_block_counts", "DELETE FROM block_counts WHERE kvs = $1 AND mode = $2"},
    {"clear_score_counts", "DELETE FROM score_counts WHERE kvs = $1 AND mode = $2"},
    {"clear_group_counts", "DELETE FROM group_counts WHERE kvs = $1 AND mode = $2"},
    {"clear_block_counts", "DELETE FROM block_counts WHERE kvs = $1 AND mode = $2"},
    {"fill_score_counts", "INSERT INTO score_counts (kvs, mode, score, n) SELECT kvs, mode, score, COUNT(*) "
                          "FROM scores WHERE kvs = $1 AND mode = $2 GROUP BY kvs, mode, score"},
    {"fill_group_counts", "INSERT INTO group_counts (kvs, mode, grp, n) SELECT kvs, mode, score >> 5, SUM(n) "
                          "FROM score_counts WHERE kvs = $1 AND mode = $2 GROUP BY kvs, mode, score >> 5"},
    {"fill_block_counts", "INSERT INTO block_counts (kvs, mode, block, n) SELECT kvs, mode, grp >> 5, SUM(n) "
                          "FROM group_counts WHERE kvs = $1 AND mode = $2 GROUP BY kvs, mode, grp >> 5"},
    {"entries_of", "SELECT kvs, mode, uuid, score FROM scores WHERE uuid = $1 ORDER BY kvs, mode FOR UPDATE"},
    // The players first, in one order, as a submission locks its player before the score.
    {"lock_players_with_score", "SELECT 1 FROM players WHERE uuid IN (SELECT uuid FROM scores WHERE score = $1) "
                                "ORDER BY uuid FOR UPDATE"},
    {"entries_with_score", "SELECT kvs, mode, uuid, score FROM scores WHERE score = $1 "
                           "ORDER BY uuid, kvs, mode FOR UPDATE"},
    {"delete_entry", "DELETE FROM scores WHERE kvs = $1 AND mode = $2 AND uuid = $3"},
    {"delete_player", "DELETE FROM players WHERE uuid = $1"},
    {"boards", kBoardsSql},
    {"counts_wrong", kCountsWrongSql},
};

// A query's result, cleared when it goes.
class Result {
public:
    explicit Result(PGresult* r = nullptr) : m_r(r) {}
    // PQclear() accepts null, which a failed or moved-from Result holds.
    ~Result() { PQclear(m_r); }
    Result(Result&& other) noexcept : m_r(other.m_r) { other.m_r = nullptr; }
    Result& operator=(Result&&) = delete;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    // To be asked before rows(): a failed query has no rows either, so an empty answer alone does
    // not tell "none" from "failed".
    [[nodiscard]] bool ok() const
    {
        auto status = PQresultStatus(m_r);
        return m_r != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
    }
    [[nodiscard]] PGresult* raw() const { return m_r; }
    [[nodiscard]] int rows() const { return PQntuples(m_r); }
    [[nodiscard]] std::string text(int row, int column) const
    {
        // An SQL null reads as an empty string here and as 0 in integer(), so a column that may be
        // null has to be asked through null() first.
        return std::string(PQgetvalue(m_r, row, column), static_cast<size_t>(PQgetlength(m_r, row, column)));
    }
    [[nodiscard]] bool null(int row, int column) const { return PQgetisnull(m_r, row, column) != 0; }
    // Results come as text, so this also reads the SUM of a BIGINT column, which PostgreSQL
    // returns as NUMERIC.
    [[nodiscard]] int64_t integer(int row, int column) const { return std::strtoll(PQgetvalue(m_r, row, column), nullptr, 10); }

private:
    PGresult* m_r;
};

// Parameters of one statement, as text.
class Params {
public:
    Params& text(std::string v)
    {
        m_values.push_back(std::move(v));
        return *this;
    }
    Params& integer(int64_t v) { return text(std::to_string(v)); }
    // Adds two parameters, kvs and then mode, which is why most statements have them as $1 and $2.
    Params& board(const Board& b) { return text(b.kvs).integer(b.mode); }

    [[nodiscard]] int count() const { return static_cast<int>(m_values.size()); }
    // The pointers lead into m_values, so they hold only while this object lives and nothing more
    // is added to it.
    [[nodiscard]] std::vector<const char*> pointers() const
    {
        std::vector<const char*> out;
        for (const std::string& v : m_values) {
            out.push_back(v.c_str());
        }
        return out;
    }

private:
    std::vector<std::string> m_values;
};

} // namespace

namespace {

// Retried: a deadlock (which the fixed lock order leaves only to others' transactions) and a
// serialisation failure.
bool conflict(const std::string& state) { return state == "40P01" || state == "40001"; }

} // namespace

// One database connection, serving as one session. m_conn is null after drop(); run() and exec()
// then fail at once, so the remaining calls of a broken transaction cannot slip onto a new
// connection. Only ready(), between sessions, connects again.
class PostgresStore::Connection final : public RankingStore::Session {
public:
    Connection(std::string uri, int timeoutMs) : m_uri(std::move(uri)), m_timeoutMs(timeoutMs) {}
    ~Connection() override { PQfinish(m_conn); }

    // Connects (again) by the deadline and prepares every statement; with `schema`, creates the
    // tables first.
    bool connect(bool schema, std::string* error)
    {
        drop();
        auto fail = [&](const std::string& what) {
            if (error) {
                // The message belongs to the connection, so it is copied out before drop() frees
                // it.
                const char* reason = m_conn ? PQerrorMessage(m_conn) : "out of memory";
                *error = what + ": " + (*reason ? reason : "no answer in time");
            }
            drop();
            return false;
        };
        m_conn = PQconnectStart(m_uri.c_str());
        if (m_conn == nullptr || PQstatus(m_conn) == CONNECTION_BAD) {
            return fail("cannot connect to the database");
        }
        // libpq asks that a new connection be treated as if the last poll had wanted to write.
        // After that each turn waits for what the last poll asked for.
        for (PostgresPollingStatusType polling = PGRES_POLLING_WRITING; polling != PGRES_POLLING_OK;
             polling = PQconnectPoll(m_conn)) {
            if (polling == PGRES_POLLING_FAILED || !waitFor(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT)) {
                return fail("cannot connect to the database");
            }
        }
        // The server gives up a statement or a lock wait a little before the call's own bound,
        // so that it answers with a reason and the connection stays.
        const std::string bound = std::to_string(std::max(1, m_timeoutMs * 4 / 5));
        // A time-out of 1000 ms gives the server 800. The floor of 1 matters because PostgreSQL
        // takes 0 as no limit at all.
        if (!command(("SET statement_timeout = " + bound + "; SET lock_timeout = " + bound).c_str())) {
            return fail("cannot set the time-outs");
        }
        // Sent as one query, so that the tables appear together or not at all. On an error the
        // connection is dropped with its transaction open, and the server undoes it.
        if (schema && !command((std::string("BEGIN;") + kSchema + "COMMIT;").c_str())) {
            return fail("cannot create the tables");
        }
        // After the schema, since the server checks a statement's tables and columns when it is
        // prepared. Passing no parameter types leaves the server to infer them.
        for (const Prepared& p : kStatements) {
            if (!finish(PQsendPrepare(m_conn, p.name, p.sql, 0, nullptr)).ok()) {
                return fail(std::string("cannot prepare ") + p.name);
            }
        }
        return true;
    }

    // Ready for a call: a connection lost since its last use is made again.
    bool ready()
    {
        // Connecting again waits by the session's deadline, so setDeadline() has to come before
        // this.
        return (m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK) || connect(false, nullptr);
    }

    [[nodiscard]] bool retryable() const override { return conflict(m_failure); }

    bool begin(bool write) override
    {
        // Successful statements leave the note of a failure alone, so retryable() still answers
        // correctly after rollback(). The caller should stop at the first failure, though: another
        // statement in the failed transaction is refused with a state of its own, which would
        // replace the one that matters.
        m_failure.clear();
        // A reading call sees one snapshot; a writing one orders itself through row locks.
        return command(write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    bool commit() override
    {
        // A transaction that failed on the way answers COMMIT with a rollback.
        Result r = exec("COMMIT");
        // The command tag tells the two apart: a failed transaction answers "ROLLBACK" with a
        // successful status.
        return r.ok() && std::strcmp(PQcmdStatus(r.raw()), "COMMIT") == 0;
    }
    void rollback() override
    {
        // Nothing is sent when no transaction is open or the connection is broken, so this may be
        // called after any failure.
        if (m_conn != nullptr && PQtransactionStatus(m_conn) != PQTRANS_IDLE &&
            PQtransactionStatus(m_conn) != PQTRANS_UNKNOWN) {
            exec("ROLLBACK");
        }
    }

    // Scores carry a copy of the name so that lists need no join, so a rename has to reach both
    // tables in one transaction. Rows that already have the name are left alone, and saving a
    // player again under the same name rewrites no scores.
    bool putPlayer(const std::string& uuid, const std::string& password, const std::string& name) override
    {
        return run("put_player", Params().text(uuid).text(password).text(name)).ok() &&
               run("rename_scores", Params().text(uuid).text(name)).ok();
    }
    // As in the other lookups with an optional result, true with an empty `out` means there is no
    // such row, and false means the query failed.
    bool getPlayer(const std::string& uuid, std::optional<std::pair<std::string, std::string>>& out) override
    {
        Result r = run("get_player", Params().text(uuid));
        out.reset();
        if (r.ok() && r.rows() > 0) {
            out.emplace(r.text(0, 0), r.text(0, 1));
        }
        return r.ok();
    }
    bool playerStanding(const Board& board, const std::string& uuid, bool counted, PlayerStanding& out) override
    {
        // The two statements take their parameters in different orders: the counted one has the
        // board first, the other the uuid.
        Result r = counted ? run(board.reverse ? "player_standing_r" : "player_standing", Params().board(board).text(uuid))
                           : run("player_score", Params().text(uuid).board(board));
        // One row is expected even for an unknown player; what is missing comes as null columns,
        // tested below.
        if (!r.ok() || r.rows() != 1) {
            return false;
        }
        out = PlayerStanding();
        if (!r.null(0, 0)) {
            out.player.emplace(r.text(0, 0), r.text(0, 1));
        }
        if (!r.null(0, 2)) {
            out.key = Key{r.integer(0, 2), r.integer(0, 3)};
        }
        // Column 4 depends on the statement: alone it is the number of outside changes, while in
        // the counted one it is the part that `ahead` and `entries` share. With 10, 2 and 5 in
        // columns 4 to 6, `ahead` is 12 and `entries` 15.
        if (!counted) {
            out.outsideChanges = r.integer(0, 4);
        } else if (out.key) {
            out.ahead = r.integer(0, 4) + r.integer(0, 5);
            out.entries = r.integer(0, 4) + r.integer(0, 6);
        }
        return true;
    }
    // Holds the player's row until the transaction ends, so changes to one player queue up. An
    // unknown uuid also gives true, but then nothing is locked.
    bool lockPlayer(const std::string& uuid) override { return run("lock_player", Params().text(uuid)).ok(); }
    bool getScore(const Board& board, const std::string& uuid, std::optional<Key>& out) override
    {
        Result r = run("get_score", Params().board(board).text(uuid));
        out.reset();
        if (r.ok() && r.rows() > 0) {
            out = Key{r.integer(0, 0), r.integer(0, 1)};
        }
        return r.ok();
    }
    // Each write draws a new number from score_seq, on an update too, so a player who reaches a
    // score later stands behind those who already have it. The statement returns one row whether
    // it inserted or updated.
    bool putScore(const Board& board, const std::string& uuid, int64_t score, int64_t& seq) override
    {
        Result r = run("put_score", Params().board(board).text(uuid).integer(score));
        if (!r.ok() || r.rows() != 1) {
            return false;
        }
        seq = r.integer(0, 0);
        return true;
    }
    // `key` must already be on the level's scale: a score of 1000 is group 1000 >> 5 = 31 and
    // block 31 >> 5 = 0. `delta` may be negative; a row that falls to 0 stays, which is why the
    // level_counts statements ask for n > 0.
    bool addCount(const Board& board, Level level, int64_t key, int64_t delta) override
    {
        const char* name = level == Level::Score   ? "add_score_count"
                           : level == Level::Group ? "add_group_count"
                                                   : "add_block_count";
        return run(name, Params().board(board).integer(key).integer(delta)).ok();
    }
    bool countAhead(const Board& board, int64_t score, int64_t& out) override
    {
        // Three levels keep the sum short. The scores below 2100, for example, are the blocks
        // below 2 (up to 2047), group 64 (2048 to 2079) and the single scores 2080 to 2099. A
        // reverse board takes the blocks above instead, while the group and score ranges are
        // half-open in both directions.
        const AheadRanges r = aheadOf(board, score);
        Params params;
        params.board(board).integer(r.block).integer(r.groupFrom).integer(r.groupTo).integer(r.scoreFrom).integer(r.scoreTo);
        return single(board.reverse ? "ahead_r" : "ahead", params, out);
    }
    bool countScore(const Board& board, int64_t score, int64_t& out) override
    {
        return single("count_score", Params().board(board).integer(score), out);
    }
    // Among equal scores the lower seq stands first, in either direction of the board.
    bool countTiesBefore(const Board& board, Key key, int64_t& out) override
    {
        return single("ties_before", Params().board(board).integer(key.score).integer(key.seq), out);
    }
    // Summed from the blocks, the level with the fewest rows.
    bool countAll(const Board& board, int64_t& out) override { return single("count_all", Params().board(board), out); }
    bool outsideChanges(int64_t& out) override { return single("outside_changes", Params(), out); }
    bool countOutsideChange() override { return run("count_outside_change", Params()).ok(); }
    bool rows(const Board& board, std::optional<Key> from, bool backwards, int limit, std::vector<Row>& out) override
    {
        out.clear();
        if (limit <= 0) {
            return true;
        }
        // `backwards` has no effect without a starting key. Going forwards includes the row at
        // `from` and going backwards leaves it out, so the two halves around one key never repeat
        // a row. The backward rows come nearest first: before (20, 3), the rows (10, 1) and (10,
        // 2) arrive as (10, 2), (10, 1).
        std::string name = !from ? "rows_first" : backwards ? "rows_before" : "rows_from";
        if (board.reverse) {
            name += "_r";
        }
        Params params;
        params.board(board);
        if (from) {
            params.integer(from->score).integer(from->seq);
        }
        // Last in every variant: it is $3 without a key and $5 after one.
        params.integer(limit);
        Result r = run(name.c_str(), params);
        if (!r.ok()) {
            return false;
        }
        for (int i = 0; i < r.rows(); ++i) {
            out.push_back({r.text(i, 0), r.text(i, 1), r.integer(i, 2), r.integer(i, 3)});
        }
        return true;
    }
    bool playerIds(const std::vector<Row>& rows, std::vector<int64_t>& out) override
    {
        out.clear();
        if (rows.empty()) {
            return true;
        }
        // One query for the whole list, its identifiers as an array literal.
        std::string array = "{";
        // Every element is quoted, so commas, braces or the word NULL inside an identifier stay
        // plain text, and a quote or backslash gets a backslash before it: a"b is sent as "a\"b".
        for (const Row& row : rows) {
            array += array.size() > 1 ? ",\"" : "\"";
            for (char ch : row.uuid) {
                if (ch == '"' || ch == '\\') {
                    array += '\\';
                }
                array += ch;
            }
            array += '"';
        }
        array += '}';
        Result r(run("player_ids", Params().text(array)));
        if (!r.ok()) {
            return false;
        }
        // The query answers in no set order and leaves out unknown players, so the numbers are
        // matched by uuid. `out` gets one number for each row, in the order of `rows`, with 0 for
        // a player not found.
        std::map<std::string, int64_t> ids;
        for (int i = 0; i < r.rows(); ++i) {
            ids[r.text(i, 0)] = r.integer(i, 1);
        }
        for (const Row& row : rows) {
            auto it = ids.find(row.uuid);
            out.push_back(it == ids.end() ? 0 : it->second);
        }
        return true;
    }
    bool playerById(int64_t id, std::optional<std::pair<std::string, std::string>>& out) override
    {
        Result r(run("player_by_id", Params().integer(id)));
        out.reset();
        if (r.ok() && r.rows() > 0) {
            out.emplace(r.text(0, 0), r.text(0, 1));
        }
        return r.ok();
    }
    bool levelCounts(const Board& board, int level, int64_t from, int64_t to,
                     std::vector<std::pair<int64_t, int64_t>>& out) override
    {
        out.clear();
        // Level 0 is scores, 1 groups and 2 blocks; another number names no statement and the call
        // fails. `from` is included and `to` is not, both on the level's own scale.
        const std::string name = "level_counts_" + std::to_string(level) + (board.reverse ? "_r" : "");
        Result r(run(name.c_str(), Params().board(board).integer(from).integer(to)));
        for (int i = 0; r.ok() && i < r.rows(); ++i) {
            out.emplace_back(r.integer(i, 0), r.integer(i, 1));
        }
        return r.ok();
    }
    // A `skip` of 0 gives the earliest of the tied entries. Skipping past the last one leaves
    // `out` empty and still returns true.
    bool nthOfScore(const Board& board, int64_t score, int64_t skip, std::optional<Key>& out) override
    {
        Result r(run("nth_of_score", Params().board(board).integer(score).integer(skip)));
        out.reset();
        if (r.ok() && r.rows() > 0) {
            out = Key{score, r.integer(0, 0)};
        }
        return r.ok();
    }
    bool boardNames(const Board& board, const std::string& prefix, std::vector<std::string>& out) override
    {
        out.clear();
        Result r(run("board_names", Params().integer(board.mode).integer(static_cast<int64_t>(prefix.size())).text(prefix)));
        for (int i = 0; r.ok() && i < r.rows(); ++i) {
            out.push_back(r.text(i, 0));
        }
        return r.ok();
    }
    // Four statements, so it belongs in a transaction: stopping halfway would otherwise leave
    // counts for scores that are gone.
    bool dropBoard(const Board& board) override
    {
        for (const char* step : {"drop_scores", "drop_score_counts", "drop_group_counts", "drop_block_counts"}) {
            if (!Result(run(step, Params().board(board))).ok()) {
                return false;
            }
        }
        return true;
    }
    // The entries come back locked, so their scores cannot change before the transaction has
    // corrected the counts for them.
    bool entriesOf(const std::string& uuid, std::vector<Entry>& out) override
    {
        return entries(run("entries_of", Params().text(uuid)), out);
    }
    bool entriesWithScore(int64_t score, std::vector<Entry>& out) override
    {
        return run("lock_players_with_score", Params().integer(score)).ok() &&
               entries(run("entries_with_score", Params().integer(score)), out);
    }
    bool deleteEntry(const Entry& e) override
    {
        return run("delete_entry", Params().text(e.kvs).integer(e.mode).text(e.uuid)).ok();
    }
    // Removes the player's own row only. No foreign key ties the scores to it, so the entries and
    // their counts have to be removed by separate calls.
    bool deletePlayer(const std::string& uuid) override { return run("delete_player", Params().text(uuid)).ok(); }
    bool boards(std::vector<Board>& out) override
    {
        out.clear();
        Result r = run("boards", Params());
        for (int i = 0; r.ok() && i < r.rows(); ++i) {
            // The tables do not store a board's direction, so `reverse` stays as Board sets it.
            Board board;
            board.kvs = r.text(i, 0);
            board.mode = r.integer(i, 1);
            out.push_back(std::move(board));
        }
        return r.ok();
    }
    // EXCLUSIVE mode stops other writers of the counts and still lets plain reads through. The
    // lock lasts until the transaction ends, and LOCK TABLE is refused outside one.
    bool lockCounts() override
    {
        return command("LOCK TABLE score_counts, group_counts, block_counts IN EXCLUSIVE MODE");
    }
    bool countsWrong(const Board& board, int64_t& out) override
    {
        return single("counts_wrong", Params().board(board), out);
    }
    bool recount(const Board& board) override
    {
        // The order matters: everything is cleared first, then each level is filled from the one
        // below it. With 40 entries at 64 and two at 70, score_counts gets 40 and 2, group 2 gets
        // 42 and block 0 gets 42.
        for (const char* step : {"clear_score_counts", "clear_group_counts", "clear_block_counts", "fill_score_counts",
                                 "fill_group_counts", "fill_block_counts"}) {
            if (!run(step, Params().board(board)).ok()) {
                return false;
            }
        }
        return true;
    }
    bool afterBulkLoad() override
    {
        // Fresh statistics: without them the planner sees no difference between the two indexes
        // of the scores and may look a player up through the board's order instead of the key,
        // reading every row of the board. And the pages marked all-visible, so that lists are
        // read from scores_board alone. Autovacuum would do both, but only later.
        const std::string bound = std::to_string(std::max(1, m_timeoutMs * 4 / 5));
        // Three separate commands, because VACUUM refuses to run in a transaction block, and
        // several statements sent as one query form one. For the same reason this cannot be called
        // between begin() and commit(). Lifting the server's limit leaves the session's deadline
        // in force, so that has to be long enough for the vacuum.
        return command("SET statement_timeout = 0") &&
               command("VACUUM (ANALYZE) players, scores, score_counts, group_counts, block_counts") &&
               command(("SET statement_timeout = " + bound).c_str());
    }
    // Needs an open transaction: without one the SET LOCAL has no effect and the staging table is
    // dropped as soon as it is made. Only players and scores are written, so the board's counts
    // are wrong until recount() has run.
    bool seedRows(const Board& board, int count, int64_t (*scoreOf)(int index)) override
    {
        // Two COPYs into staging tables and one statement each to merge them: a million players
        // load in seconds, where a statement per player would take minutes.
        if (!command("SET LOCAL statement_timeout = 0") ||
            !command("CREATE TEMP TABLE seed_players (uuid TEXT, password TEXT, name TEXT, score BIGINT) "
                     "ON COMMIT DROP") ||
            !copyIn("COPY seed_players FROM STDIN", count, scoreOf)) {
            return false;
        }
        Params params;
        params.board(board);
        auto values = params.pointers();
        return command("INSERT INTO players (uuid, password, name) SELECT uuid, password, name FROM seed_players "
                       "ON CONFLICT (uuid) DO UPDATE SET password = excluded.password, name = excluded.name") &&
               finish(PQsendQueryParams(m_conn,
                                        "INSERT INTO scores (kvs, mode, uuid, score, seq, name) "
                                        "SELECT $1, $2, uuid, score, nextval('score_seq'), name FROM seed_players "
                                        "ON CONFLICT (kvs, mode, uuid) DO UPDATE "
                                        "SET score = excluded.score, seq = excluded.seq, name = excluded.name",
                                        params.count(), nullptr, values.data(), nullptr, nullptr, 0))
                   .ok();
    }

private:
    void drop()
    {
        // PQfinish() accepts null, so dropping twice does no harm.
        PQfinish(m_conn);
        m_conn = nullptr;
    }

    // Waits until the connection's socket is ready for `events`; false once the deadline has
    // passed.
    bool waitFor(short events)
    {
        for (;;) {
            // Worked out afresh on each turn, so that a wait cut short by a signal goes on with
            // the time that is left and does not start over.
            const int left = millisecondsLeft(m_deadline);
            if (left <= 0) {
                return false;
            }
            pollfd p{PQsocket(m_conn), events, 0};
            const int n = poll(&p, 1, left);
            if (n > 0) {
                return true;
            }
            if (n < 0 && errno != EINTR) {
                return false;
            }
        }
    }

    // The outcome of what was sent (`sent` is what the send call answered): the first error, or
    // else the last result. A server that does not answer by the deadline, or a connection that
    // breaks, loses the connection; it is made again on the next call.
    Result finish(int sent)
    {
        // Nothing went out, so there is no result to wait for. 08006 is the SQLSTATE for a
        // connection failure, which conflict() does not count as worth retrying. A connection that
        // still looks sound is kept.
        if (!sent) {
            m_failure = "08006";
            if (m_conn != nullptr && PQstatus(m_conn) != CONNECTION_OK) {
                drop();
            }
            return Result();
        }
        PGresult* kept = nullptr;
        auto failed = [](PGresult* r) {
            const ExecStatusType status = PQresultStatus(r);
            return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
        };
        for (;;) {
            // PQgetResult() would block without a limit while a result is incomplete, so input is
            // read under the deadline until it can answer at once.
            while (PQisBusy(m_conn)) {
                if (!waitFor(POLLIN) || !PQconsumeInput(m_conn)) {
                    PQclear(kept);
                    m_failure = "08006";
                    // After a missed deadline the answer may still arrive and would be taken for
                    // the next statement's, so the connection cannot be used again.
                    drop();
                    return Result();
                }
            }
            // Read until null even after an error, because libpq refuses to send the next query
            // before that.
            PGresult* r = PQgetResult(m_conn);
            if (r == nullptr) {
                break;
            }
            if (kept != nullptr && failed(kept)) {
                PQclear(r);
                continue;
            }
            PQclear(kept);
            kept = r;
        }
        Result out(kept);
        if (!out.ok()) {
            // Errors that libpq raises itself carry no SQLSTATE, so they count as a connection
            // failure.
            const char* state = kept ? PQresultErrorField(kept, PG_DIAG_SQLSTATE) : nullptr;
            m_failure = state ? state : "08006";
        }
        return out;
    }

    // Without a connection, m_failure keeps the state that was noted when the connection was lost.
    Result run(const char* name, const Params& params)
    {
        if (m_conn == nullptr) {
            return Result();
        }
        auto values = params.pointers();
        return finish(PQsendQueryPrepared(m_conn, name, params.count(), values.data(), nullptr, nullptr, 0));
    }
    // The plain query form accepts several statements in one string, which the time-outs and the
    // schema in connect() need; finish() then reports the first error among them.
    Result exec(const char* sql) { return m_conn ? finish(PQsendQuery(m_conn, sql)) : Result(); }
    bool command(const char* sql) { return exec(sql).ok(); }
    bool single(const char* name, const Params& params, int64_t& out)
    {
        Result r = run(name, params);
        // Exactly one row is required, which an aggregate always gives. The sums among kStatements
        // go through COALESCE, so an empty board gives 0 and not null.
        if (!r.ok() || r.rows() != 1) {
            return false;
        }
        out = r.integer(0, 0);
        return true;
    }
    // Expects the columns kvs, mode, uuid and score in that order, as both entries statements
    // select them.
    static bool entries(const Result& r, std::vector<Entry>& out)
    {
        out.clear();
        for (int i = 0; r.ok() && i < r.rows(); ++i) {
            out.push_back({r.text(i, 0), r.integer(i, 1), r.text(i, 2), r.integer(i, 3)});
        }
        return r.ok();
    }
    // A bulk load, which no deadline bounds: waited for plainly.
    bool copyIn(const char* sql, int count, int64_t (*scoreOf)(int index))
    {
        Result started(PQexec(m_conn, sql));
        // Compared directly, because Result::ok() does not count the copy state as success.
        if (PQresultStatus(started.raw()) != PGRES_COPY_IN) {
            return false;
        }
        std::string chunk;
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
            const std::string n = std::to_string(i);
            // One line of COPY's text format, with tabs between the columns in the order of
            // seed_players: row 7 begins with seed-7. The generated values contain no tab,
            // backslash or line break, so nothing needs escaping.
            chunk += "seed-" + n + "\tpw" + n + "\tp" + n + "\t" + std::to_string(scoreOf(i)) + "\n";
            // Sends about 64 KiB at a time, plus whatever is left at the last row, so memory stays
            // small for any count. A count of 0 skips the loop and ends an empty copy.
            if (chunk.size() > (1u << 16) || i + 1 == count) {
                ok = PQputCopyData(m_conn, chunk.data(), static_cast<int>(chunk.size())) == 1;
                chunk.clear();
            }
        }
        // The end is sent even after a failure, since the connection stays in copy mode without
        // it; the text makes the server abandon the copy. `ok` is tested last so that the call is
        // not skipped.
        ok = PQputCopyEnd(m_conn, ok ? nullptr : "seed failed") == 1 && ok;
        Result finished(PQgetResult(m_conn));
        // The remaining results are read up to null, or the next statement could not be sent.
        while (PGresult* more = PQgetResult(m_conn)) {
            PQclear(more);
        }
        return ok && finished.ok();
    }

    std::string m_uri;
    int m_timeoutMs;
    PGconn* m_conn = nullptr;
    std::string m_failure; // SQLSTATE of the last failure since begin()
};

std::unique_ptr<RankingStore> PostgresStore::open(const std::string& uri, std::string* error,
                                                  const StoreOptions& options)
{
    std::unique_ptr<PostgresStore> store(new PostgresStore());
    // Making the tables of a database of the first layout may take a while on a large board.
    const Clock::time_point deadline = Clock::now() + std::max(std::chrono::milliseconds(options.timeoutMs),
                                                               std::chrono::milliseconds(60000));
    // One deadline covers all the connections together, at least a minute from the start. Only the
    // first connection creates the tables, and the others need them to exist already when they
    // prepare their statements.
    for (int i = 0; i < kConnections; ++i) {
        auto c = std::make_unique<Connection>(uri, options.timeoutMs);
        c->setDeadline(deadline);
        if (!c->connect(i == 0, error)) {
            // The store goes out of scope here, and the connections already in its pool are closed
            // with it.
            return nullptr;
        }
        store->m_pool.add(std::move(c));
    }
    return store;
}

PostgresStore::~PostgresStore() = default;

RankingStore::SessionPtr PostgresStore::session(Clock::time_point deadline)
{
    SessionPtr lease = m_pool.lease<Session>(deadline);
    if (!lease) {
        return lease;
    }
    lease->setDeadline(deadline);
    // The cast holds because open() puts nothing but Connections into the pool.
    if (!static_cast<Connection*>(lease.get())->ready()) {
        return SessionPtr(nullptr, [](Session*) {}); // the lease gives the connection back
    }
    return lease;
}

} // namespace zsrv
