#include "SqliteStore.h"

#include "StoreSql.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zsrv {

namespace {

// The checkpointer's own waits, which no request sees.
constexpr int kBusyTimeoutMs = 5000;
// The most writes one transaction of the committer takes.
constexpr size_t kMaxBatch = 256;
// The log is copied into the database once it holds this many pages (4 MiB), as SQLite's own
// automatic checkpoint would, but by the store's checkpointer instead of the committing request.
constexpr int kCheckpointPages = 1000;
// The size of each region of a WAL index, as SQLite maps them.
constexpr int kWalIndexRegion = 32768;
// Reads of the database file go through a memory map instead of a system call per page.
constexpr const char* kMapSize = "PRAGMA mmap_size = 1073741824";

// The layout's number, kept in the file's user_version. 0 is a new file or the first layout
// (rowid tables, names only with the players, one level of block counts), which is rebuilt; 2
// had no public player numbers, which are given in the order of the identifiers; 2 and 3 had no
// span counts, which are made from the block counts.
constexpr int kLayout = 4;

// The fourth level of counts, in a new file's tables and in an upgrade's.
#define ZINDREL_SPAN_COUNTS_TABLE                                                                                   \
    "CREATE TABLE span_counts (kvs TEXT NOT NULL, mode INTEGER NOT NULL, span INTEGER NOT NULL, n INTEGER NOT NULL, " \
    "PRIMARY KEY (kvs, mode, span)) WITHOUT ROWID;"

// Every table is keyed by what it is searched by, without a rowid, so a look-up is one B-tree
// descent. scores_board holds each board row whole, so a list is one range of one index.
const char* kSchema = R"sql(
CREATE TABLE players (
    uuid TEXT PRIMARY KEY,
    password TEXT NOT NULL,
    name TEXT NOT NULL,
    id INTEGER NOT NULL
) WITHOUT ROWID;
CREATE UNIQUE INDEX players_id ON players (id);
CREATE TABLE scores (
    kvs TEXT NOT NULL,
    mode INTEGER NOT NULL,
    uuid TEXT NOT NULL,
    score INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY (uuid, kvs, mode)
) WITHOUT ROWID;
CREATE INDEX scores_board ON scores (kvs, mode, score, seq, uuid, name);
CREATE TABLE score_counts (
    kvs TEXT NOT NULL,
    mode INTEGER NOT NULL,
    score INTEGER NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (kvs, mode, score)
) WITHOUT ROWID;
CREATE TABLE group_counts (
    kvs TEXT NOT NULL,
    mode INTEGER NOT NULL,
    grp INTEGER NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (kvs, mode, grp)
) WITHOUT ROWID;
CREATE TABLE block_counts (
    kvs TEXT NOT NULL,
    mode INTEGER NOT NULL,
    block INTEGER NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (kvs, mode, block)
) WITHOUT ROWID;
)sql" ZINDREL_SPAN_COUNTS_TABLE R"sql(
CREATE TABLE IF NOT EXISTS counters (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL
);
)sql";

// The first layout's tables are renamed out of the way, the new ones made, the rows copied over
// (each score with its player's name) and every board's counts made from them.
const char* kFromFirstLayout = R"sql(
ALTER TABLE players RENAME TO players_first;
ALTER TABLE scores RENAME TO scores_first;
DROP INDEX IF EXISTS scores_order;
DROP TABLE IF EXISTS score_counts;
DROP TABLE IF EXISTS block_counts;
)sql";
const char* kCopyFirstLayout = R"sql(
INSERT INTO players (uuid, password, name, id)
    SELECT uuid, password, name, row_number() OVER (ORDER BY uuid) FROM players_first;
INSERT INTO scores (kvs, mode, uuid, score, seq, name)
    SELECT s.kvs, s.mode, s.uuid, s.score, s.seq, COALESCE(p.name, '')
    FROM scores_first s LEFT JOIN players_first p ON p.uuid = s.uuid;
DROP TABLE scores_first;
DROP TABLE players_first;
INSERT INTO score_counts (kvs, mode, score, n) SELECT kvs, mode, score, COUNT(*) FROM scores GROUP BY kvs, mode, score;
INSERT INTO group_counts (kvs, mode, grp, n)
    SELECT kvs, mode, score >> 5, SUM(n) FROM score_counts GROUP BY kvs, mode, score >> 5;
INSERT INTO block_counts (kvs, mode, block, n)
    SELECT kvs, mode, grp >> 5, SUM(n) FROM group_counts GROUP BY kvs, mode, grp >> 5;
INSERT INTO span_counts (kvs, mode, span, n)
    SELECT kvs, mode, block >> 5, SUM(n) FROM block_counts GROUP BY kvs, mode, block >> 5;
)sql";
const char* kFromSecondLayout = R"sql(
ALTER TABLE players ADD COLUMN id INTEGER NOT NULL DEFAULT 0;
UPDATE players SET id = numbered.n
    FROM (SELECT uuid, row_number() OVER (ORDER BY uuid) AS n FROM players) AS numbered
    WHERE numbered.uuid = players.uuid;
CREATE UNIQUE INDEX players_id ON players (id);
)sql";
const char* kSpanCounts = R"sql(
DROP TABLE IF EXISTS span_counts;
)sql" ZINDREL_SPAN_COUNTS_TABLE R"sql(
INSERT INTO span_counts (kvs, mode, span, n)
    SELECT kvs, mode, block >> 5, SUM(n) FROM block_counts GROUP BY kvs, mode, block >> 5;
)sql";
#undef ZINDREL_SPAN_COUNTS_TABLE
const char* kSeqCounter =
    "INSERT OR IGNORE INTO counters (name, value) SELECT 'seq', COALESCE(MAX(seq), 0) FROM scores";

// A statement prepared on its first use, then reset and unbound whenever a use of it ends. A
// connection prepares only what it is asked to run: the embedded service's start, which opens a
// writer and a reader, no longer parses the sixty-odd statements of each before it can answer.
// A preparation that fails (the schema locked past the deadline, say) is tried again at the next
// use; the use that found none fails as a misuse, without a row. `sql` must outlive the
// statement (every one is a literal or a constant).
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db), m_sql(sql) {}
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get()
    {
        if (m_stmt == nullptr && sqlite3_prepare_v2(m_db, m_sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
        return m_stmt;
    }

private:
    sqlite3* m_db;
    const char* m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

class Use {
public:
    explicit Use(Statement& s) : m_stmt(s.get()) {}
    ~Use()
    {
        if (m_stmt != nullptr) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    // The text is not copied: it must outlive this use (every caller binds a string it holds
    // for the whole call, and the binding is cleared when the use ends).
    Use& text(const std::string& v)
    {
        sqlite3_bind_text(m_stmt, ++m_index, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        return *this;
    }
    Use& text(std::string&&) = delete;
    Use& integer(int64_t v)
    {
        sqlite3_bind_int64(m_stmt, ++m_index, v);
        return *this;
    }
    Use& board(const Board& b) { return text(b.kvs).integer(b.mode); }
    // SQLITE_ROW, SQLITE_DONE, or an error code.
    int step() { return sqlite3_step(m_stmt); }
    bool run() { return step() == SQLITE_DONE; }
    int64_t column(int i) { return sqlite3_column_int64(m_stmt, i); }
    bool null(int i) { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }
    std::string columnText(int i)
    {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, i))) : std::string();
    }
    // One integer from a one-row query.
    bool single(int64_t& out)
    {
        if (step() != SQLITE_ROW) {
            return false;
        }
        out = column(0);
        return true;
    }

private:
    sqlite3_stmt* m_stmt;
    int m_index = 0;
};

// The ordered queries exist once per direction of a board (index 1: reverse, higher is better).
// Parameters of kAhead: kvs, mode, then aheadOf()'s ranges in order.
constexpr const char* kAhead[2] = {
    "SELECT (SELECT COALESCE(SUM(n), 0) FROM block_counts WHERE kvs = ?1 AND mode = ?2 AND block < ?3) + "
    "(SELECT COALESCE(SUM(n), 0) FROM group_counts WHERE kvs = ?1 AND mode = ?2 AND grp >= ?4 AND grp < ?5) + "
    "(SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE kvs = ?1 AND mode = ?2 AND score >= ?6 AND score < ?7)",
    "SELECT (SELECT COALESCE(SUM(n), 0) FROM block_counts WHERE kvs = ?1 AND mode = ?2 AND block > ?3) + "
    "(SELECT COALESCE(SUM(n), 0) FROM group_counts WHERE kvs = ?1 AND mode = ?2 AND grp >= ?4 AND grp < ?5) + "
    "(SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE kvs = ?1 AND mode = ?2 AND score >= ?6 AND score < ?7)",
};
// Each reads the rows from scores_board alone.
constexpr const char* kRowsFirst[2] = {
    "SELECT uuid, name, score, seq FROM scores INDEXED BY scores_board WHERE kvs = ?1 AND mode = ?2 "
    "ORDER BY score ASC, seq ASC LIMIT ?3",
    "SELECT uuid, name, score, seq FROM scores INDEXED BY scores_board WHERE kvs = ?1 AND mode = ?2 "
    "ORDER BY score DESC, seq ASC LIMIT ?3",
};
// From a key on (included).
constexpr const char* kRowsFrom[2] = {
    "SELECT uuid, name, score, seq FROM scores INDEXED BY scores_board WHERE kvs = ?1 AND mode = ?2 "
    "AND (score, seq) >= (?3, ?4) ORDER BY score ASC, seq ASC LIMIT ?5",
    "SELECT uuid, name, score, seq FROM scores INDEXED BY scores_board WHERE kvs = ?1 AND mode = ?2 "
    "AND (score < ?3 OR (score = ?3 AND seq >= ?4)) ORDER BY score DESC, seq ASC LIMIT ?5",
};
// Just ahead of a key (excluded), nearest first.
constexpr const char* kRowsBefore[2] = {
    "SELECT uuid, name, score, seq FROM scores INDEXED BY scores_board WHERE kvs = ?1 AND mode = ?2 "
    "AND (score, seq) < (?3, ?4) ORDER BY score DESC, seq DESC LIMIT ?5",
    "SELECT uuid, name, score, seq FROM scores INDEXED BY scores_board WHERE kvs = ?1 AND mode = ?2 "
    "AND (score > ?3 OR (score = ?3 AND seq < ?4)) ORDER BY score ASC, seq DESC LIMIT ?5",
};

// SQLite keeps a fourth level of counts above the blocks, the spans of 32 blocks: with its one
// writer at a time the few rows of that level cost a submission no wait, and a board's size is a
// sum over a handful of spans instead of every block. (Over PostgreSQL every submission would
// queue for them.) The standing of a player is then read as kPlayerStandingSql's is, with the
// spans on the better side of the score's span and the blocks ahead of it in its own span in
// place of the blocks ahead, and the spans from its own on for the board's size.
#define ZINDREL_SPAN_STANDING(spansAhead, blocks, groups, scores, spansFrom)                                       \
    "SELECT p.password, p.name, s.score, s.seq, "                                                                  \
    "CASE WHEN s.score IS NULL THEN NULL ELSE "                                                                    \
    "(SELECT COALESCE(SUM(v.n), 0) FROM span_counts v WHERE v.kvs = $1 AND v.mode = $2 AND " spansAhead ") END, "  \
    "CASE WHEN s.score IS NULL THEN NULL ELSE "                                                                    \
    "(SELECT COALESCE(SUM(b.n), 0) FROM block_counts b WHERE b.kvs = $1 AND b.mode = $2 AND " blocks ") + "        \
    "(SELECT COALESCE(SUM(g.n), 0) FROM group_counts g WHERE g.kvs = $1 AND g.mode = $2 AND " groups ") + "       \
    "(SELECT COALESCE(SUM(c.n), 0) FROM score_counts c WHERE c.kvs = $1 AND c.mode = $2 AND " scores ") END, "    \
    "CASE WHEN s.score IS NULL THEN NULL ELSE "                                                                    \
    "(SELECT COALESCE(SUM(v.n), 0) FROM span_counts v WHERE v.kvs = $1 AND v.mode = $2 AND " spansFrom ") END "   \
    "FROM (VALUES (0)) one LEFT JOIN players p ON p.uuid = $3 "                                                    \
    "LEFT JOIN scores s ON s.uuid = p.uuid AND s.kvs = $1 AND s.mode = $2"
constexpr const char* kSpanStandingSql[2] = {
    ZINDREL_SPAN_STANDING("v.span < (s.score >> 15)",
                          "b.block >= ((s.score >> 15) << 5) AND b.block < (s.score >> 10)",
                          "g.grp >= ((s.score >> 10) << 5) AND g.grp < (s.score >> 5)",
                          "c.score >= ((s.score >> 5) << 5) AND c.score < s.score",
                          "v.span >= (s.score >> 15)"),
    ZINDREL_SPAN_STANDING("v.span > (s.score >> 15)",
                          "b.block >= ((s.score >> 10) + 1) AND b.block < (((s.score >> 15) + 1) << 5)",
                          "g.grp >= ((s.score >> 5) + 1) AND g.grp < (((s.score >> 10) + 1) << 5)",
                          "c.score >= (s.score + 1) AND c.score < (((s.score >> 5) + 1) << 5)",
                          "v.span <= (s.score >> 15)"),
};
#undef ZINDREL_SPAN_STANDING

// With the span counts that differ from what the scores say, as kCountsWrongSql counts the
// other levels.
const std::string kCountsWrongWithSpansSql =
    std::string(kCountsWrongSql) +
    " + (SELECT COUNT(*) FROM (SELECT k FROM ("
    "SELECT span AS k, n FROM span_counts WHERE kvs = $1 AND mode = $2 UNION ALL "
    "SELECT score >> 15, -COUNT(*) FROM scores WHERE kvs = $1 AND mode = $2 GROUP BY score >> 15) d "
    "GROUP BY k HAVING SUM(n) <> 0) w)";

// The counts of one level in board order: [level][reverse]; parameters kvs, mode, from, to.
#define ZINDREL_LEVEL_COUNTS(table, key)                                                                           \
    {"SELECT " key ", n FROM " table " WHERE kvs = ?1 AND mode = ?2 AND " key " >= ?3 AND " key " < ?4 AND n > 0 " \
     "ORDER BY " key " ASC",                                                                                       \
     "SELECT " key ", n FROM " table " WHERE kvs = ?1 AND mode = ?2 AND " key " >= ?3 AND " key " < ?4 AND n > 0 " \
     "ORDER BY " key " DESC"}
constexpr const char* kLevelCounts[3][2] = {ZINDREL_LEVEL_COUNTS("score_counts", "score"),
                                           ZINDREL_LEVEL_COUNTS("group_counts", "grp"),
                                           ZINDREL_LEVEL_COUNTS("block_counts", "block")};
#undef ZINDREL_LEVEL_COUNTS

} // namespace

// Copies the write-ahead log into the database on a thread and a connection of its own, when a
// commit reports that the log has grown past kCheckpointPages. A passive checkpoint waits for no
// reader or writer, and none waits for it.
class SqliteStore::Checkpointer {
public:
    ~Checkpointer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        sqlite3_close(m_db);
    }

    bool start(const std::string& path, bool durable, std::string* error)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
            sqlite3_exec(m_db, durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL", nullptr,
                         nullptr, nullptr) != SQLITE_OK) {
            if (error) {
                *error = std::string("cannot open the checkpointer's connection: ") +
                         (m_db ? sqlite3_errmsg(m_db) : "out of memory");
            }
            return false;
        }
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        m_thread = std::thread([this] { run(); });
        return true;
    }

    // Installed on each connection in place of SQLite's automatic checkpoint, and called on the
    // committing thread once its commit is done.
    static int onCommit(void* self, sqlite3* db, const char*, int pages)
    {
        if (pages >= 2 * kCheckpointPages) {
            // Commits that follow each other without a gap keep the log from ever being wholly
            // copied, and so from starting over. The checkpointer has copied most of it by now;
            // this commit copies the rest, as SQLite's own checkpoint would, and the next one
            // starts the log over.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } else if (pages >= kCheckpointPages) {
            auto* c = static_cast<Checkpointer*>(self);
            {
                std::lock_guard lock(c->m_mutex);
                c->m_due = true;
            }
            c->m_wake.notify_one();
        }
        return SQLITE_OK;
    }

    // Runs `sweep` before every checkpoint and at least every kSweepInterval: the store's ends
    // of the reads its idle connections keep (Connection::lease). Stopped before the connections
    // go: once this returns, no sweep runs.
    void sweepWith(std::function<void()> sweep)
    {
        std::lock_guard lock(m_mutex);
        m_sweep = std::move(sweep);
    }

private:
    static constexpr auto kSweepInterval = std::chrono::milliseconds(250);

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait_for(lock, kSweepInterval, [this] { return m_due || m_stop; });
            if (m_stop) {
                return;
            }
            if (m_sweep) {
                m_sweep();
            }
            if (!m_due) {
                continue;
            }
            m_due = false;
            lock.unlock();
            sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }

    sqlite3* m_db = nullptr;
    std::thread m_thread;
    std::mutex m_mutex; // guards m_due, m_stop and m_sweep, and is held while a sweep runs
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
    std::function<void()> m_sweep;
};

// One database connection with its statements, prepared once.
class SqliteStore::Connection final : public RankingStore::Session {
public:
    ~Connection() override
    {
        endKeptRead();
        m_st.reset();
        sqlite3_close(m_db);
    }

    bool open(const std::string& path, bool durable, int busyTimeoutMs, bool first, std::string* error)
    {
        auto fail = [&](const char* what) {
            if (error) {
                *error = std::string(what) + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory");
            }
            return false;
        };
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            return fail("cannot open the database");
        }
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        // In WAL mode NORMAL syncs only at checkpoints: a power loss may take back commits that
        // were acknowledged. FULL syncs the log at every commit.
        if (sqlite3_exec(m_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(m_db, durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL", nullptr,
                         nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(m_db, kMapSize, nullptr, nullptr, nullptr) != SQLITE_OK) {
            return fail("cannot set the journal");
        }
        if (first && !layOut(error)) {
            return false;
        }
        m_st = std::make_unique<Statements>(m_db);
        return true;
    }

    // Makes the tables of a new file, or rebuilds those of the first layout, in one transaction
    // (another process opening the file at once waits for it).
    bool layOut(std::string* error)
    {
        auto exec = [&](const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
        auto fail = [&](const std::string& what, bool withReason = true) {
            if (error) {
                *error = withReason ? what + ": " + sqlite3_errmsg(m_db) : what;
            }
            exec("ROLLBACK");
            return false;
        };
        if (!exec("BEGIN IMMEDIATE")) {
            return fail("cannot lock the database");
        }
        int64_t layout = 0, tables = 0;
        if (!query("PRAGMA user_version", layout) ||
            !query("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name = 'scores'", tables)) {
            return fail("cannot read the database's layout");
        }
        if (layout > kLayout) {
            return fail("the database was written by a newer service (table layout " + std::to_string(layout) +
                            ", this one knows " + std::to_string(kLayout) + ")", false);
        }
        const std::string mark = "PRAGMA user_version = " + std::to_string(kLayout);
        if (layout == 2 || layout == 3) {
            if ((layout == 2 && !exec(kFromSecondLayout)) || !exec(kSpanCounts) || !exec(mark.c_str())) {
                return fail("cannot upgrade the tables");
            }
        } else if (layout < kLayout) {
            const bool earlier = tables > 0;
            if ((earlier && !exec(kFromFirstLayout)) || !exec(kSchema) || (earlier && !exec(kCopyFirstLayout)) ||
                !exec(kSeqCounter) || !exec(mark.c_str())) {
                return fail(earlier ? "cannot rebuild the tables" : "cannot create the tables");
            }
        }
        return exec("COMMIT") || fail("cannot write the tables");
    }

    // The header of the file's WAL index, in the shared memory every connection to the file
    // maps, whatever its process: each commit writes it last, with the log's new end, so while
    // it reads the same nothing has been committed. Null when it is not mapped. The mapping
    // lasts as long as a connection of this process holds the file.
    const volatile uint32_t* walIndexHeader()
    {
        // A read opens the shared memory, if nothing has yet.
        int64_t count = 0;
        sqlite3_file* file = nullptr;
        if (!Use(m_st->outsideChanges).single(count) ||
            sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
            !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap) {
            return nullptr;
        }
        void volatile* region = nullptr;
        if (file->pMethods->xShmMap(file, 0, kWalIndexRegion, 0, &region) != SQLITE_OK) {
            return nullptr;
        }
        return static_cast<const volatile uint32_t*>(region);
    }

    // Commits report the log's size to the checkpointer instead of checkpointing themselves.
    void reportCommitsTo(Checkpointer* checkpointer) { sqlite3_wal_hook(m_db, &Checkpointer::onCommit, checkpointer); }

    // The reads of a player's standing (the own-rank request's, by far the most frequent) keep a
    // read transaction open from one to the next while nothing is committed: starting and ending
    // one takes locks of the WAL index under one mutex that every connection of the process
    // shares, and 64 reading threads wait on it. The snapshot is checked against the commit mark
    // before every such read and started over when anything was committed; any other use of the
    // connection ends it first (a lease other than `forStanding`), and the store's sweep ends it
    // on an idle connection once it is stale, so that it holds up no checkpoint.
    void lease(bool forStanding, const volatile uint32_t* walIndex)
    {
        m_walIndex = walIndex;
        m_mayKeep = forStanding;
        if (!forStanding) {
            endKeptRead();
        }
    }
    void endKeptRead()
    {
        if (m_kept) {
            m_kept = false;
            if (inTransaction()) {
                Use(m_st->commit).run();
            }
        }
    }
    // Ends a kept read that something committed since has made stale; on an idle connection.
    void endStaleRead(const CommitMark& now)
    {
        if (m_kept && !(now == m_keptAt)) {
            endKeptRead();
        }
    }

    bool begin(bool write) override
    {
        // Another process's writer (or the committer of another store on the file) is waited for
        // until the call's deadline, no longer.
        sqlite3_busy_timeout(m_db, std::max(1, millisecondsLeft(m_deadline)));
        return Use(write ? m_st->beginWrite : m_st->beginRead).run();
    }
    bool commit() override { return Use(m_st->commit).run(); }
    void rollback() override
    {
        if (!sqlite3_get_autocommit(m_db)) {
            Use(m_st->rollback).run();
        }
    }

    // One caller's part of a shared transaction, undone alone when it fails.
    bool savepoint() { return Use(m_st->savepoint).run(); }
    bool releaseSavepoint() { return Use(m_st->release).run(); }
    bool undoSavepoint() { return Use(m_st->undo).run() && releaseSavepoint(); }
    // False once SQLite has rolled the transaction back by itself (on a full disk, an I/O error).
    [[nodiscard]] bool inTransaction() const { return !sqlite3_get_autocommit(m_db); }

    bool putPlayer(const std::string& uuid, const std::string& password, const std::string& name) override
    {
        return Use(m_st->putPlayer).text(uuid).text(password).text(name).run() &&
               Use(m_st->renameScores).text(uuid).text(name).run();
    }
    bool getPlayer(const std::string& uuid, std::optional<std::pair<std::string, std::string>>& out) override
    {
        Use use(m_st->getPlayer);
        int rc = use.text(uuid).step();
        out.reset();
        if (rc == SQLITE_ROW) {
            out.emplace(use.columnText(0), use.columnText(1));
        }
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    bool playerStanding(const Board& board, const std::string& uuid, bool counted, PlayerStanding& out) override
    {
        return counted ? readStanding(m_st->playerStanding[board.reverse], Extra::Counts, board, uuid, out)
                       : readStanding(m_st->playerScore, Extra::OutsideChanges, board, uuid, out);
    }
    bool playerKey(const Board& board, const std::string& uuid, PlayerStanding& out) override
    {
        return readStanding(m_st->playerKey, Extra::None, board, uuid, out);
    }
    // The write transaction already holds the database's one write lock.
    bool lockPlayer(const std::string&) override { return true; }
    bool lockCounts() override { return true; }
    bool getScore(const Board& board, const std::string& uuid, std::optional<Key>& out) override
    {
        Use use(m_st->getScore);
        int rc = use.board(board).text(uuid).step();
        out.reset();
        if (rc == SQLITE_ROW) {
            out = Key{use.column(0), use.column(1)};
        }
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    bool putScore(const Board& board, const std::string& uuid, int64_t score, int64_t& seq) override
    {
        return (seq != 0 || Use(m_st->nextSeq).single(seq)) &&
               Use(m_st->putScore).board(board).text(uuid).integer(score).integer(seq).run();
    }
    bool addCount(const Board& board, Level level, int64_t key, int64_t delta) override
    {
        Statement& st = level == Level::Score   ? m_st->addScoreCount
                        : level == Level::Group ? m_st->addGroupCount
                                                : m_st->addBlockCount;
        // A block's span moves with it.
        return Use(st).board(board).integer(key).integer(delta).run() &&
               (level != Level::Block || Use(m_st->addSpanCount).board(board).integer(key >> 5).integer(delta).run());
    }
    bool countAhead(const Board& board, int64_t score, int64_t& out) override
    {
        const AheadRanges r = aheadOf(board, score);
        return Use(m_st->ahead[board.reverse])
            .board(board)
            .integer(r.block)
            .integer(r.groupFrom)
            .integer(r.groupTo)
            .integer(r.scoreFrom)
            .integer(r.scoreTo)
            .single(out);
    }
    bool countScore(const Board& board, int64_t score, int64_t& out) override
    {
        Use use(m_st->countScore);
        const int rc = use.board(board).integer(score).step();
        out = rc == SQLITE_ROW ? use.column(0) : 0;
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    bool countTiesBefore(const Board& board, Key key, int64_t& out) override
    {
        return Use(m_st->tiesBefore).board(board).integer(key.score).integer(key.seq).single(out);
    }
    bool countAll(const Board& board, int64_t& out) override { return Use(m_st->countAll).board(board).single(out); }
    bool outsideChanges(int64_t& out) override
    {
        if (!inTransaction()) {
            sqlite3_busy_timeout(m_db, std::max(1, millisecondsLeft(m_deadline)));
        }
        return Use(m_st->outsideChanges).single(out);
    }
    bool countOutsideChange() override { return Use(m_st->countOutsideChange).run(); }
    bool rows(const Board& board, std::optional<Key> from, bool backwards, int limit, std::vector<Row>& out) override
    {
        out.clear();
        if (limit <= 0) {
            return true;
        }
        Statement& st = !from ? m_st->rowsFirst[board.reverse]
                        : backwards ? m_st->rowsBefore[board.reverse]
                                    : m_st->rowsFrom[board.reverse];
        Use use(st);
        use.board(board);
        if (from) {
            use.integer(from->score).integer(from->seq);
        }
        use.integer(limit);
        int rc;
        while ((rc = use.step()) == SQLITE_ROW) {
            out.push_back({use.columnText(0), use.columnText(1), use.column(2), use.column(3)});
        }
        return rc == SQLITE_DONE;
    }
    bool playerIds(const std::vector<Row>& rows, std::vector<int64_t>& out) override
    {
        out.clear();
        for (const Row& row : rows) {
            Use use(m_st->playerId);
            const int rc = use.text(row.uuid).step();
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                return false;
            }
            out.push_back(rc == SQLITE_ROW ? use.column(0) : 0);
        }
        return true;
    }
    bool playerById(int64_t id, std::optional<std::pair<std::string, std::string>>& out) override
    {
        Use use(m_st->playerById);
        const int rc = use.integer(id).step();
        out.reset();
        if (rc == SQLITE_ROW) {
            out.emplace(use.columnText(0), use.columnText(1));
        }
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    bool levelCounts(const Board& board, int level, int64_t from, int64_t to,
                     std::vector<std::pair<int64_t, int64_t>>& out) override
    {
        out.clear();
        Use use(m_st->levelCounts[level][board.reverse]);
        use.board(board).integer(from).integer(to);
        int rc;
        while ((rc = use.step()) == SQLITE_ROW) {
            out.emplace_back(use.column(0), use.column(1));
        }
        return rc == SQLITE_DONE;
    }
    bool nthOfScore(const Board& board, int64_t score, int64_t skip, std::optional<Key>& out) override
    {
        Use use(m_st->nthOfScore);
        const int rc = use.board(board).integer(score).integer(skip).step();
        out.reset();
        if (rc == SQLITE_ROW) {
            out = Key{score, use.column(0)};
        }
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    bool boardNames(const Board& board, const std::string& prefix, std::vector<std::string>& out) override
    {
        out.clear();
        Use use(m_st->boardNames);
        use.integer(board.mode).integer(static_cast<int64_t>(prefix.size())).text(prefix);
        int rc;
        while ((rc = use.step()) == SQLITE_ROW) {
            out.push_back(use.columnText(0));
        }
        return rc == SQLITE_DONE;
    }
    bool dropBoard(const Board& board) override
    {
        for (Statement* step : {&m_st->dropScores, &m_st->dropScoreCounts, &m_st->dropGroupCounts, &m_st->dropBlockCounts,
                                &m_st->dropSpanCounts}) {
            if (!Use(*step).board(board).run()) {
                return false;
            }
        }
        return true;
    }
    bool entriesOf(const std::string& uuid, std::vector<Entry>& out) override
    {
        Use use(m_st->entriesOf);
        return entries(use.text(uuid), out);
    }
    bool entriesWithScore(int64_t score, std::vector<Entry>& out) override
    {
        Use use(m_st->entriesWithScore);
        return entries(use.integer(score), out);
    }
    bool deleteEntry(const Entry& e) override
    {
        return Use(m_st->deleteEntry).text(e.kvs).integer(e.mode).text(e.uuid).run();
    }
    bool deletePlayer(const std::string& uuid) override { return Use(m_st->deletePlayer).text(uuid).run(); }
    bool boards(std::vector<Board>& out) override
    {
        out.clear();
        Use use(m_st->boards);
        int rc;
        while ((rc = use.step()) == SQLITE_ROW) {
            Board board;
            board.kvs = use.columnText(0);
            board.mode = use.column(1);
            out.push_back(std::move(board));
        }
        return rc == SQLITE_DONE;
    }
    bool countsWrong(const Board& board, int64_t& out) override
    {
        return Use(m_st->countsWrong).board(board).single(out);
    }
    bool recount(const Board& board) override
    {
        for (Statement* step : {&m_st->clearScoreCounts, &m_st->clearGroupCounts, &m_st->clearBlockCounts,
                                &m_st->clearSpanCounts, &m_st->fillScoreCounts, &m_st->fillGroupCounts,
                                &m_st->fillBlockCounts, &m_st->fillSpanCounts}) {
            if (!Use(*step).board(board).run()) {
                return false;
            }
        }
        return true;
    }
    // A bulk load leaves all its pages in the write-ahead log: copy them into the database now
    // rather than in the middle of the next commit.
    bool afterBulkLoad() override
    {
        return sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    bool seedRows(const Board& board, int count, int64_t (*scoreOf)(int index)) override
    {
        for (int i = 0; i < count; ++i) {
            const std::string number = std::to_string(i);
            const std::string uuid = std::string("seed-").append(number);
            int64_t seq = 0;
            if (!putPlayer(uuid, std::string("pw").append(number), std::string("p").append(number)) ||
                !putScore(board, uuid, scoreOf(i), seq)) {
                return false;
            }
        }
        return true;
    }

private:
    // What a player's row of credentials and score brings beside them.
    enum class Extra { None, OutsideChanges, Counts };
    // Reads the credentials, the score and the `extra` columns with `st`: the counting statements
    // take the board first, the others the identifier.
    bool readStanding(Statement& st, Extra extra, const Board& board, const std::string& uuid, PlayerStanding& out)
    {
        if (!inTransaction() || m_kept) {
            sqlite3_busy_timeout(m_db, std::max(1, millisecondsLeft(m_deadline)));
        }
        if (m_mayKeep) {
            keepRead();
        }
        Use use(st);
        if (extra == Extra::Counts) {
            use.board(board).text(uuid);
        } else {
            use.text(uuid).board(board);
        }
        if (use.step() != SQLITE_ROW) {
            return false;
        }
        out = PlayerStanding();
        if (!use.null(0)) {
            out.player.emplace(use.columnText(0), use.columnText(1));
        }
        if (!use.null(2)) {
            out.key = Key{use.column(2), use.column(3)};
        }
        if (extra == Extra::OutsideChanges) {
            out.outsideChanges = use.column(4);
        } else if (extra == Extra::Counts && out.key) {
            out.ahead = use.column(4) + use.column(5);
            out.entries = use.column(4) + use.column(6);
        }
        return true;
    }

    static bool entries(Use& use, std::vector<Entry>& out)
    {
        out.clear();
        int rc;
        while ((rc = use.step()) == SQLITE_ROW) {
            out.push_back({use.columnText(0), use.column(1), use.columnText(2), use.column(3)});
        }
        return rc == SQLITE_DONE;
    }

    // One integer from a statement run once, outside the prepared set.
    bool query(const char* sql, int64_t& out)
    {
        Statement st(m_db, sql);
        return Use(st).single(out);
    }

    struct Statements {
        explicit Statements(sqlite3* db)
            : beginRead(db, "BEGIN DEFERRED"), beginWrite(db, "BEGIN IMMEDIATE"), commit(db, "COMMIT"),
              rollback(db, "ROLLBACK"), savepoint(db, "SAVEPOINT one"), release(db, "RELEASE one"),
              undo(db, "ROLLBACK TO one"),
              putPlayer(db, "INSERT INTO players (uuid, password, name, id) "
                            "VALUES (?, ?, ?, (SELECT COALESCE(MAX(id), 0) + 1 FROM players)) "
                            "ON CONFLICT (uuid) DO UPDATE SET password = excluded.password, name = excluded.name"),
              getPlayer(db, "SELECT password, name FROM players WHERE uuid = ?"),
              playerScore(db, kPlayerScoreSql),
              playerKey(db, "SELECT p.password, p.name, s.score, s.seq FROM (VALUES (0)) one "
                            "LEFT JOIN players p ON p.uuid = ?1 LEFT JOIN scores s ON s.uuid = p.uuid AND s.kvs = ?2 AND s.mode = ?3"),
              playerStanding{{db, kSpanStandingSql[0]}, {db, kSpanStandingSql[1]}},
              getScore(db, "SELECT score, seq FROM scores WHERE kvs = ? AND mode = ? AND uuid = ?"),
              nextSeq(db, "UPDATE counters SET value = value + 1 WHERE name = 'seq' RETURNING value"),
              renameScores(db, "UPDATE scores SET name = ?2 WHERE uuid = ?1 AND name <> ?2"),
              putScore(db, "INSERT INTO scores (kvs, mode, uuid, score, seq, name) VALUES (?1, ?2, ?3, ?4, ?5, "
                           "COALESCE((SELECT name FROM players WHERE uuid = ?3), '')) "
                           "ON CONFLICT (uuid, kvs, mode) DO UPDATE SET score = excluded.score, seq = excluded.seq"),
              addScoreCount(db, "INSERT INTO score_counts (kvs, mode, score, n) VALUES (?1, ?2, ?3, ?4) "
                                "ON CONFLICT (kvs, mode, score) DO UPDATE SET n = n + excluded.n"),
              addGroupCount(db, "INSERT INTO group_counts (kvs, mode, grp, n) VALUES (?1, ?2, ?3, ?4) "
                                "ON CONFLICT (kvs, mode, grp) DO UPDATE SET n = n + excluded.n"),
              addBlockCount(db, "INSERT INTO block_counts (kvs, mode, block, n) VALUES (?1, ?2, ?3, ?4) "
                                "ON CONFLICT (kvs, mode, block) DO UPDATE SET n = n + excluded.n"),
              addSpanCount(db, "INSERT INTO span_counts (kvs, mode, span, n) VALUES (?1, ?2, ?3, ?4) "
                               "ON CONFLICT (kvs, mode, span) DO UPDATE SET n = n + excluded.n"),
              ahead{{db, kAhead[0]}, {db, kAhead[1]}},
              tiesBefore(db, "SELECT COUNT(*) FROM scores INDEXED BY scores_board "
                             "WHERE kvs = ? AND mode = ? AND score = ? AND seq < ?"),
              countScore(db, "SELECT n FROM score_counts WHERE kvs = ? AND mode = ? AND score = ?"),
              countAll(db, "SELECT COALESCE(SUM(n), 0) FROM span_counts WHERE kvs = ? AND mode = ?"),
              rowsFirst{{db, kRowsFirst[0]}, {db, kRowsFirst[1]}},
              rowsFrom{{db, kRowsFrom[0]}, {db, kRowsFrom[1]}},
              rowsBefore{{db, kRowsBefore[0]}, {db, kRowsBefore[1]}},
              clearScoreCounts(db, "DELETE FROM score_counts WHERE kvs = ? AND mode = ?"),
              clearGroupCounts(db, "DELETE FROM group_counts WHERE kvs = ? AND mode = ?"),
              clearBlockCounts(db, "DELETE FROM block_counts WHERE kvs = ? AND mode = ?"),
              clearSpanCounts(db, "DELETE FROM span_counts WHERE kvs = ? AND mode = ?"),
              fillScoreCounts(db, "INSERT INTO score_counts (kvs, mode, score, n) SELECT kvs, mode, score, COUNT(*) "
                                  "FROM scores WHERE kvs = ?1 AND mode = ?2 GROUP BY score"),
              fillGroupCounts(db, "INSERT INTO group_counts (kvs, mode, grp, n) SELECT kvs, mode, score >> 5, "
                                  "SUM(n) FROM score_counts WHERE kvs = ?1 AND mode = ?2 GROUP BY score >> 5"),
              fillBlockCounts(db, "INSERT INTO block_counts (kvs, mode, block, n) SELECT kvs, mode, grp >> 5, "
                                  "SUM(n) FROM group_counts WHERE kvs = ?1 AND mode = ?2 GROUP BY grp >> 5"),
              fillSpanCounts(db, "INSERT INTO span_counts (kvs, mode, span, n) SELECT kvs, mode, block >> 5, "
                                 "SUM(n) FROM block_counts WHERE kvs = ?1 AND mode = ?2 GROUP BY block >> 5"),
              playerId(db, "SELECT id FROM players WHERE uuid = ?"),
              playerById(db, "SELECT uuid, name FROM players INDEXED BY players_id WHERE id = ?"),
              levelCounts{{{db, kLevelCounts[0][0]}, {db, kLevelCounts[0][1]}},
                          {{db, kLevelCounts[1][0]}, {db, kLevelCounts[1][1]}},
                          {{db, kLevelCounts[2][0]}, {db, kLevelCounts[2][1]}}},
              nthOfScore(db, "SELECT seq FROM scores INDEXED BY scores_board WHERE kvs = ? AND mode = ? AND score = ? "
                             "ORDER BY seq LIMIT 1 OFFSET ?"),
              boardNames(db, "SELECT DISTINCT kvs FROM block_counts WHERE mode = ?1 AND substr(kvs, 1, ?2) = ?3"),
              dropScores(db, "DELETE FROM scores WHERE kvs = ? AND mode = ?"),
              dropScoreCounts(db, "DELETE FROM score_counts WHERE kvs = ? AND mode = ?"),
              dropGroupCounts(db, "DELETE FROM group_counts WHERE kvs = ? AND mode = ?"),
              dropBlockCounts(db, "DELETE FROM block_counts WHERE kvs = ? AND mode = ?"),
              dropSpanCounts(db, "DELETE FROM span_counts WHERE kvs = ? AND mode = ?"),
              entriesOf(db, "SELECT kvs, mode, uuid, score FROM scores WHERE uuid = ? ORDER BY kvs, mode"),
              entriesWithScore(db, "SELECT kvs, mode, uuid, score FROM scores WHERE score = ? ORDER BY uuid, kvs, mode"),
              deleteEntry(db, "DELETE FROM scores WHERE kvs = ? AND mode = ? AND uuid = ?"),
              deletePlayer(db, "DELETE FROM players WHERE uuid = ?"), boards(db, kBoardsSql),
              countsWrong(db, kCountsWrongWithSpansSql.c_str()), outsideChanges(db, kOutsideChangesSql),
              countOutsideChange(db, kCountOutsideChangeSql)
        {
        }

        Statement beginRead, beginWrite, commit, rollback, savepoint, release, undo;
        Statement putPlayer, getPlayer;
        Statement playerScore, playerKey, playerStanding[2];
        Statement getScore, nextSeq, renameScores, putScore;
        Statement addScoreCount, addGroupCount, addBlockCount, addSpanCount;
        Statement ahead[2];
        Statement tiesBefore, countScore, countAll;
        Statement rowsFirst[2], rowsFrom[2], rowsBefore[2];
        Statement clearScoreCounts, clearGroupCounts, clearBlockCounts, clearSpanCounts;
        Statement fillScoreCounts, fillGroupCounts, fillBlockCounts, fillSpanCounts;
        Statement playerId, playerById;
        Statement levelCounts[3][2];
        Statement nthOfScore;
        Statement boardNames, dropScores, dropScoreCounts, dropGroupCounts, dropBlockCounts, dropSpanCounts;
        Statement entriesOf, entriesWithScore, deleteEntry, deletePlayer, boards, countsWrong;
        Statement outsideChanges, countOutsideChange;
    };

    // Keeping a read transaction open between the reads of a player's standing.
    void keepRead()
    {
        if (m_walIndex == nullptr) {
            return;
        }
        const CommitMark now = readCommitMark(m_walIndex);
        if (m_kept && inTransaction() && now == m_keptAt) {
            return; // nothing committed since the snapshot's start: it is the database as it is
        }
        endKeptRead();
        if (inTransaction()) {
            return; // the caller's own transaction
        }
        // The snapshot starts with the statement that follows, at this mark or after it; a later
        // one only means that the next read starts over.
        if (Use(m_st->beginRead).run()) {
            m_kept = true;
            m_keptAt = now;
        }
    }

    sqlite3* m_db = nullptr;
    std::unique_ptr<Statements> m_st;
    const volatile uint32_t* m_walIndex = nullptr; // the file's WAL index header, for the kept read
    bool m_mayKeep = false; // leased for reads of a standing, which may keep their snapshot
    bool m_kept = false;    // a read transaction of those reads is open
    CommitMark m_keptAt;    // the commit mark before it began
};


// Group commit. Callers queue their work; while no commit is under way the caller that finds
// none runs what is queued, its own work among it, in one transaction, each caller's work inside
// a savepoint of its own (a failed one is undone alone), and one COMMIT (one sync of the log)
// ends it; only then are the callers told, each whether its work is in. Work queued meanwhile goes
// in the next commit, which one of its callers runs as soon as this one is done. No thread waits
// for another to start a commit: a lone caller commits at once on its own thread. A caller whose
// work has not been taken by its deadline takes it back and fails; once taken it waits for the
// commit.
class SqliteStore::Committer {
public:
    explicit Committer(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

    bool run(const Work& work, Clock::time_point deadline)
    {
        Item item{&work, deadline};
        std::unique_lock lock(m_mutex);
        m_queue.push_back(&item);
        for (;;) {
            if (item.done) {
                return item.ok;
            }
            if (!m_committing) {
                m_committing = true;
                std::vector<Item*> batch;
                while (!m_queue.empty() && batch.size() < kMaxBatch) {
                    batch.push_back(m_queue.front());
                    batch.back()->taken = true;
                    m_queue.pop_front();
                }
                lock.unlock();
                commit(batch);
                lock.lock();
                for (Item* i : batch) {
                    i->done = true;
                }
                m_committing = false;
                m_finished.notify_all();
                continue;
            }
            if (item.taken || deadline == kNoDeadline) {
                m_finished.wait(lock);
            } else if (m_finished.wait_until(lock, deadline) == std::cv_status::timeout && !item.taken &&
                       !item.done) {
                m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &item));
                return false;
            }
        }
    }

private:
    struct Item {
        const Work* work;
        Clock::time_point deadline;
        bool taken = false;
        bool done = false;
        bool ok = false;
    };

    void commit(const std::vector<Item*>& batch)
    {
        Connection& c = *m_connection;
        // Waits for another process's writer end with the first deadline of the batch.
        Clock::time_point deadline = kNoDeadline;
        for (const Item* item : batch) {
            deadline = std::min(deadline, item->deadline);
        }
        c.setDeadline(deadline);
        if (!c.begin(true)) {
            c.rollback();
            return;
        }
        bool any = false, broken = false;
        for (Item* item : batch) {
            if (!c.savepoint()) {
                broken = true;
                break;
            }
            const bool ok = (*item->work)(c);
            // SQLite may give up the whole transaction by itself (a full disk, an I/O error):
            // then nothing of the batch is in, and what ran after would commit on its own.
            if (!c.inTransaction() || !(ok ? c.releaseSavepoint() : c.undoSavepoint())) {
                broken = true;
                break;
            }
            item->ok = ok;
            any = any || ok;
        }
        if (broken || !any || !c.commit()) {
            c.rollback();
            for (Item* item : batch) {
                item->ok = false;
            }
        }
    }

    std::unique_ptr<Connection> m_connection; // used by the one caller committing
    std::mutex m_mutex;                       // guards the queue, the items' flags and m_committing
    std::condition_variable m_finished;
    std::deque<Item*> m_queue;
    bool m_committing = false;
};

std::unique_ptr<RankingStore> SqliteStore::open(const std::string& path, std::string* error,
                                                const StoreOptions& options)
{
    // SQLite counts every allocation of the process under one global mutex, which every reading
    // thread would take several times a request; the counts are never read. Only possible before
    // SQLite's first use in the process, so it is asked once, here, and a refusal changes nothing.
    static std::once_flag uncounted;
    std::call_once(uncounted, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    std::unique_ptr<SqliteStore> store(new SqliteStore());
    // A database in memory belongs to its connection, so it gets exactly one.
    const bool file = path != ":memory:" && !path.empty();
    // One reader at the start, which lays out the tables; the others open as reads come
    // together, so that a start (the desktop's embedded service's above all) prepares one
    // statement set, not one per reader it may never need.
    const int readers = file ? std::max(1, options.readers) : 1;
    const int busyTimeoutMs = std::max(1, options.timeoutMs);
    {
        auto c = std::make_unique<Connection>();
        if (!c->open(path, options.durable, busyTimeoutMs, true, error)) {
            return nullptr;
        }
        if (file) {
            store->m_walIndex = c->walIndexHeader();
        }
        store->m_pool.add(std::move(c));
    }
    if (!file) {
        return store;
    }
    store->m_checkpointer = std::make_unique<Checkpointer>();
    if (!store->m_checkpointer->start(path, options.durable, error)) {
        return nullptr;
    }
    for (const auto& c : store->m_pool.all()) {
        c->reportCommitsTo(store->m_checkpointer.get());
    }
    Checkpointer* checkpointer = store->m_checkpointer.get();
    store->m_pool.growUpTo(static_cast<size_t>(readers), [path, durable = options.durable, busyTimeoutMs,
                                                          checkpointer](Clock::time_point deadline) {
        auto c = std::make_unique<Connection>();
        if (!c->open(path, durable, std::clamp(millisecondsLeft(deadline), 1, busyTimeoutMs), false, nullptr)) {
            return std::unique_ptr<Connection>();
        }
        c->reportCommitsTo(checkpointer);
        return c;
    });
    checkpointer->sweepWith([s = store.get()] { s->sweepKeptReads(); });
    if (options.groupCommit) {
        auto c = std::make_unique<Connection>();
        if (!c->open(path, options.durable, busyTimeoutMs, false, error)) {
            return nullptr;
        }
        c->reportCommitsTo(store->m_checkpointer.get());
        store->m_committer = std::make_unique<Committer>(std::move(c));
    }
    return store;
}

SqliteStore::~SqliteStore()
{
    if (m_checkpointer) {
        m_checkpointer->sweepWith(nullptr); // before the connections it sweeps go
    }
}

std::optional<RankingStore::CommitMark> SqliteStore::commitMark() const
{
    if (!m_walIndex) {
        return std::nullopt;
    }
    return readCommitMark(m_walIndex);
}

RankingStore::SessionPtr SqliteStore::session(Clock::time_point deadline)
{
    return lease(deadline, false);
}

RankingStore::SessionPtr SqliteStore::standingSession(Clock::time_point deadline)
{
    return lease(deadline, true);
}

RankingStore::SessionPtr SqliteStore::lease(Clock::time_point deadline, bool forStanding)
{
    SessionPtr s = m_pool.lease<Session>(deadline);
    if (s) {
        s->setDeadline(deadline);
        static_cast<Connection*>(s.get())->lease(forStanding, m_walIndex);
    }
    return s;
}

RankingStore::CommitMark SqliteStore::readCommitMark(const volatile uint32_t* walIndexHeader)
{
    // The first copy of the header, written after the second: a mark read while a commit writes
    // it differs from every mark before, which only costs a read of the count.
    CommitMark mark;
    for (size_t i = 0; i < mark.words.size(); ++i) {
        mark.words[i] = walIndexHeader[i];
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return mark;
}

void SqliteStore::sweepKeptReads()
{
    if (m_walIndex == nullptr) {
        return;
    }
    const CommitMark now = readCommitMark(m_walIndex);
    m_pool.forEachIdle([&now](Connection& c) { c.endStaleRead(now); });
}

bool SqliteStore::write(const Work& work, Clock::time_point deadline)
{
    return m_committer ? m_committer->run(work, deadline) : RankingStore::write(work, deadline);
}

} // namespace zsrv
