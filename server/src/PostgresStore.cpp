#include "PostgresStore.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace zsrv {

namespace {

constexpr int kConnections = 8;

// Creation is serialised between service processes starting at once: CREATE ... IF NOT EXISTS
// alone may race in the catalogue. scores_board holds each board row whole, so a list is one
// range of one index (read from the index alone once vacuum has marked its pages).
//
// A database of the first layout (names only with the players, one level of block counts) gets
// the scores' names and the group counts here, once.
const char* kSchema = R"sql(
SET LOCAL client_min_messages = warning;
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
)sql";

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
};

// A query's result, cleared when it goes.
class Result {
public:
    explicit Result(PGresult* r) : m_r(r) {}
    ~Result() { PQclear(m_r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    [[nodiscard]] bool ok() const
    {
        auto status = PQresultStatus(m_r);
        return m_r != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
    }
    [[nodiscard]] PGresult* raw() const { return m_r; }
    [[nodiscard]] int rows() const { return PQntuples(m_r); }
    [[nodiscard]] std::string text(int row, int column) const
    {
        return std::string(PQgetvalue(m_r, row, column), static_cast<size_t>(PQgetlength(m_r, row, column)));
    }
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
    Params& board(const Board& b) { return text(b.kvs).integer(b.mode); }

    [[nodiscard]] int count() const { return static_cast<int>(m_values.size()); }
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

class PostgresStore::Connection final : public RankingStore::Session {
public:
    explicit Connection(std::string uri) : m_uri(std::move(uri)) {}
    ~Connection() override { PQfinish(m_conn); }

    // Connects (again) and prepares every statement; with `schema`, creates the tables first.
    bool connect(bool schema, std::string* error)
    {
        PQfinish(m_conn);
        m_conn = PQconnectdb(m_uri.c_str());
        auto fail = [&](const std::string& what) {
            if (error) {
                *error = what + ": " + (m_conn ? PQerrorMessage(m_conn) : "out of memory");
            }
            PQfinish(m_conn);
            m_conn = nullptr;
            return false;
        };
        if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
            return fail("cannot connect to the database");
        }
        if (schema) {
            std::string script = std::string("BEGIN;") + kSchema + "COMMIT;";
            Result created(PQexec(m_conn, script.c_str()));
            if (!created.ok()) {
                return fail("cannot create the tables");
            }
        }
        for (const Prepared& p : kStatements) {
            Result prepared(PQprepare(m_conn, p.name, p.sql, 0, nullptr));
            if (!prepared.ok()) {
                return fail(std::string("cannot prepare ") + p.name);
            }
        }
        return true;
    }

    // Ready for a call: a connection lost since its last use is made again.
    bool ready()
    {
        return (m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK) || connect(false, nullptr);
    }

    bool begin(bool write) override
    {
        // A reading call sees one snapshot; a writing one orders itself through row locks.
        return command(write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    bool commit() override { return command("COMMIT"); }
    void rollback() override { command("ROLLBACK"); }

    bool putPlayer(const std::string& uuid, const std::string& password, const std::string& name) override
    {
        return Result(run("put_player", Params().text(uuid).text(password).text(name))).ok() &&
               Result(run("rename_scores", Params().text(uuid).text(name))).ok();
    }
    bool getPlayer(const std::string& uuid, std::optional<std::pair<std::string, std::string>>& out) override
    {
        Result r(run("get_player", Params().text(uuid)));
        out.reset();
        if (r.ok() && r.rows() > 0) {
            out.emplace(r.text(0, 0), r.text(0, 1));
        }
        return r.ok();
    }
    bool lockPlayer(const std::string& uuid) override { return Result(run("lock_player", Params().text(uuid))).ok(); }
    bool getScore(const Board& board, const std::string& uuid, std::optional<Key>& out) override
    {
        Result r(run("get_score", Params().board(board).text(uuid)));
        out.reset();
        if (r.ok() && r.rows() > 0) {
            out = Key{r.integer(0, 0), r.integer(0, 1)};
        }
        return r.ok();
    }
    bool putScore(const Board& board, const std::string& uuid, int64_t score, int64_t& seq) override
    {
        Result r(run("put_score", Params().board(board).text(uuid).integer(score)));
        if (!r.ok() || r.rows() != 1) {
            return false;
        }
        seq = r.integer(0, 0);
        return true;
    }
    bool addCount(const Board& board, int64_t score, int64_t delta) override
    {
        return Result(run("add_score_count", Params().board(board).integer(score).integer(delta))).ok() &&
               Result(run("add_group_count", Params().board(board).integer(groupOf(score)).integer(delta))).ok() &&
               Result(run("add_block_count", Params().board(board).integer(blockOf(score)).integer(delta))).ok();
    }
    bool countAhead(const Board& board, int64_t score, int64_t& out) override
    {
        const AheadRanges r = aheadOf(board, score);
        Params params;
        params.board(board).integer(r.block).integer(r.groupFrom).integer(r.groupTo).integer(r.scoreFrom).integer(r.scoreTo);
        return single(board.reverse ? "ahead_r" : "ahead", params, out);
    }
    bool countScore(const Board& board, int64_t score, int64_t& out) override
    {
        return single("count_score", Params().board(board).integer(score), out);
    }
    bool countTiesBefore(const Board& board, Key key, int64_t& out) override
    {
        return single("ties_before", Params().board(board).integer(key.score).integer(key.seq), out);
    }
    bool countAll(const Board& board, int64_t& out) override { return single("count_all", Params().board(board), out); }
    bool rows(const Board& board, std::optional<Key> from, bool backwards, int limit, std::vector<Row>& out) override
    {
        out.clear();
        if (limit <= 0) {
            return true;
        }
        std::string name = !from ? "rows_first" : backwards ? "rows_before" : "rows_from";
        if (board.reverse) {
            name += "_r";
        }
        Params params;
        params.board(board);
        if (from) {
            params.integer(from->score).integer(from->seq);
        }
        params.integer(limit);
        Result r(run(name.c_str(), params));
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
        const std::string name = "level_counts_" + std::to_string(level) + (board.reverse ? "_r" : "");
        Result r(run(name.c_str(), Params().board(board).integer(from).integer(to)));
        for (int i = 0; r.ok() && i < r.rows(); ++i) {
            out.emplace_back(r.integer(i, 0), r.integer(i, 1));
        }
        return r.ok();
    }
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
    bool dropBoard(const Board& board) override
    {
        for (const char* step : {"drop_scores", "drop_score_counts", "drop_group_counts", "drop_block_counts"}) {
            if (!Result(run(step, Params().board(board))).ok()) {
                return false;
            }
        }
        return true;
    }
    bool recount(const Board& board) override
    {
        for (const char* step : {"clear_score_counts", "clear_group_counts", "clear_block_counts", "fill_score_counts",
                                 "fill_group_counts", "fill_block_counts"}) {
            if (!Result(run(step, Params().board(board))).ok()) {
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
        return command("VACUUM (ANALYZE) players, scores, score_counts, group_counts, block_counts");
    }
    bool seedRows(const Board& board, int count, int64_t (*scoreOf)(int index)) override
    {
        // Two COPYs into staging tables and one statement each to merge them: a million players
        // load in seconds, where a statement per player would take minutes.
        if (!command("CREATE TEMP TABLE seed_players (uuid TEXT, password TEXT, name TEXT, score BIGINT) "
                     "ON COMMIT DROP") ||
            !copyIn("COPY seed_players FROM STDIN", count, scoreOf)) {
            return false;
        }
        Params params;
        params.board(board);
        return command("INSERT INTO players (uuid, password, name) SELECT uuid, password, name FROM seed_players "
                       "ON CONFLICT (uuid) DO UPDATE SET password = excluded.password, name = excluded.name") &&
               Result(PQexecParams(m_conn,
                                   "INSERT INTO scores (kvs, mode, uuid, score, seq, name) "
                                   "SELECT $1, $2, uuid, score, nextval('score_seq'), name FROM seed_players "
                                   "ON CONFLICT (kvs, mode, uuid) DO UPDATE "
                                   "SET score = excluded.score, seq = excluded.seq, name = excluded.name",
                                   params.count(), nullptr, params.pointers().data(), nullptr, nullptr, 0))
                   .ok();
    }

private:
    PGresult* run(const char* name, const Params& params)
    {
        auto values = params.pointers();
        return PQexecPrepared(m_conn, name, params.count(), values.data(), nullptr, nullptr, 0);
    }
    bool command(const char* sql) { return Result(PQexec(m_conn, sql)).ok(); }
    bool single(const char* name, const Params& params, int64_t& out)
    {
        Result r(run(name, params));
        if (!r.ok() || r.rows() != 1) {
            return false;
        }
        out = r.integer(0, 0);
        return true;
    }
    bool copyIn(const char* sql, int count, int64_t (*scoreOf)(int index))
    {
        Result started(PQexec(m_conn, sql));
        if (PQresultStatus(started.raw()) != PGRES_COPY_IN) {
            return false;
        }
        std::string chunk;
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
            const std::string n = std::to_string(i);
            chunk += "seed-" + n + "\tpw" + n + "\tp" + n + "\t" + std::to_string(scoreOf(i)) + "\n";
            if (chunk.size() > (1u << 16) || i + 1 == count) {
                ok = PQputCopyData(m_conn, chunk.data(), static_cast<int>(chunk.size())) == 1;
                chunk.clear();
            }
        }
        ok = PQputCopyEnd(m_conn, ok ? nullptr : "seed failed") == 1 && ok;
        Result finished(PQgetResult(m_conn));
        while (PGresult* more = PQgetResult(m_conn)) {
            PQclear(more);
        }
        return ok && finished.ok();
    }

    std::string m_uri;
    PGconn* m_conn = nullptr;
};

std::unique_ptr<RankingStore> PostgresStore::open(const std::string& uri, std::string* error)
{
    std::unique_ptr<PostgresStore> store(new PostgresStore());
    for (int i = 0; i < kConnections; ++i) {
        auto c = std::make_unique<Connection>(uri);
        if (!c->connect(i == 0, error)) {
            return nullptr;
        }
        store->m_pool.add(std::move(c));
    }
    return store;
}

PostgresStore::~PostgresStore() = default;

RankingStore::SessionPtr PostgresStore::session()
{
    SessionPtr lease = m_pool.lease<Session>();
    if (!static_cast<Connection*>(lease.get())->ready()) {
        return SessionPtr(nullptr, [](Session*) {}); // the lease gives the connection back
    }
    return lease;
}

} // namespace zsrv
