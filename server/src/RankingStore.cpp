#include "server/RankingStore.h"

#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>

namespace zsrv {

namespace {

const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS players (
    uuid TEXT PRIMARY KEY,
    password TEXT NOT NULL,
    name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS scores (
    kvs TEXT NOT NULL,
    mode INTEGER NOT NULL,
    uuid TEXT NOT NULL,
    score INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    PRIMARY KEY (kvs, mode, uuid)
);
CREATE INDEX IF NOT EXISTS scores_order ON scores (kvs, mode, score, seq);
)sql";

// A prepared statement that is reset and unbound whenever a use of it ends.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_ok = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    [[nodiscard]] bool ok() const { return m_ok; }
    sqlite3_stmt* get() { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
};

class Use {
public:
    explicit Use(Statement& s) : m_stmt(s.get()) {}
    ~Use()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& text(const std::string& v)
    {
        sqlite3_bind_text(m_stmt, ++m_index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Use& integer(int64_t v)
    {
        sqlite3_bind_int64(m_stmt, ++m_index, v);
        return *this;
    }
    bool step() { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    bool run() { return sqlite3_step(m_stmt) == SQLITE_DONE; }
    int64_t column(int i) { return sqlite3_column_int64(m_stmt, i); }
    std::string columnText(int i)
    {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, i))) : std::string();
    }

private:
    sqlite3_stmt* m_stmt;
    int m_index = 0;
};

std::string newPassword()
{
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return {};
    }
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

} // namespace

// Ascending order for a time, descending for a reverse board: each ordered query exists twice.
struct RankingStore::Statements {
    explicit Statements(sqlite3* db)
        : putPlayer(db, "INSERT INTO players (uuid, password, name) VALUES (?, ?, ?) "
                        "ON CONFLICT (uuid) DO UPDATE SET password = excluded.password, name = excluded.name"),
          getPlayer(db, "SELECT password, name FROM players WHERE uuid = ?"),
          getScore(db, "SELECT score, seq FROM scores WHERE kvs = ? AND mode = ? AND uuid = ?"),
          putScore(db, "INSERT INTO scores (kvs, mode, uuid, score, seq) VALUES (?, ?, ?, ?, ?) "
                       "ON CONFLICT (kvs, mode, uuid) DO UPDATE SET score = excluded.score, seq = excluded.seq"),
          countAll(db, "SELECT COUNT(*) FROM scores WHERE kvs = ? AND mode = ?"),
          better{{db, "SELECT COUNT(*) FROM scores WHERE kvs = ? AND mode = ? AND score < ?"},
                 {db, "SELECT COUNT(*) FROM scores WHERE kvs = ? AND mode = ? AND score > ?"}},
          before{{db, "SELECT COUNT(*) FROM scores WHERE kvs = ?1 AND mode = ?2 AND "
                      "(score < ?3 OR (score = ?3 AND seq < ?4))"},
                 {db, "SELECT COUNT(*) FROM scores WHERE kvs = ?1 AND mode = ?2 AND "
                      "(score > ?3 OR (score = ?3 AND seq < ?4))"}},
          page{{db, "SELECT s.uuid, s.score, p.name FROM scores s JOIN players p ON p.uuid = s.uuid "
                    "WHERE s.kvs = ? AND s.mode = ? ORDER BY s.score ASC, s.seq ASC LIMIT ? OFFSET ?"},
               {db, "SELECT s.uuid, s.score, p.name FROM scores s JOIN players p ON p.uuid = s.uuid "
                    "WHERE s.kvs = ? AND s.mode = ? ORDER BY s.score DESC, s.seq ASC LIMIT ? OFFSET ?"}}
    {
    }

    [[nodiscard]] bool ok() const
    {
        return putPlayer.ok() && getPlayer.ok() && getScore.ok() && putScore.ok() && countAll.ok() && better[0].ok() &&
               better[1].ok() && before[0].ok() && before[1].ok() && page[0].ok() && page[1].ok();
    }

    Statement putPlayer, getPlayer, getScore, putScore, countAll;
    Statement better[2], before[2], page[2];
};

RankingStore::RankingStore() = default;

RankingStore::~RankingStore()
{
    m_st.reset();
    if (m_db) {
        sqlite3_close(m_db);
    }
}

bool RankingStore::open(const std::string& path, std::string* error, bool durable)
{
    std::lock_guard lock(m_mutex);
    auto fail = [&](const char* what) {
        if (error) {
            *error = std::string(what) + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory");
        }
        m_st.reset();
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    };
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        return fail("cannot open the database");
    }
    if (sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fail("cannot create the tables");
    }
    // In WAL mode NORMAL syncs only at checkpoints: a power loss may take back commits that were
    // acknowledged. FULL syncs the log at every commit.
    if (sqlite3_exec(m_db, durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        return fail("cannot set the durability");
    }
    m_st = std::make_unique<Statements>(m_db);
    if (!m_st->ok()) {
        return fail("cannot prepare the statements");
    }
    Statement maxSeq(m_db, "SELECT COALESCE(MAX(seq), 0) FROM scores");
    Use use(maxSeq);
    m_seq = use.step() ? use.column(0) : 0;
    return true;
}

std::optional<std::string> RankingStore::registerPlayer(const std::string& uuid, const std::string& name)
{
    std::string password = newPassword();
    if (password.empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    if (!m_db || !Use(m_st->putPlayer).text(uuid).text(password).text(name).run()) {
        return std::nullopt;
    }
    return password;
}

std::optional<std::string> RankingStore::authenticate(const std::string& uuid, const std::string& password)
{
    std::lock_guard lock(m_mutex);
    if (!m_db || uuid.empty() || password.empty()) {
        return std::nullopt;
    }
    Use use(m_st->getPlayer);
    if (!use.text(uuid).step()) {
        return std::nullopt;
    }
    std::string stored = use.columnText(0);
    // Compare every byte so that the time taken says nothing about where a guess went wrong.
    unsigned char diff = stored.size() == password.size() ? 0 : 1;
    for (size_t i = 0; i < stored.size() && i < password.size(); ++i) {
        diff |= static_cast<unsigned char>(stored[i] ^ password[i]);
    }
    if (diff != 0) {
        return std::nullopt;
    }
    return use.columnText(1);
}

std::optional<OwnRank> RankingStore::standing(const Board& board, const std::string& uuid)
{
    int64_t score;
    {
        Use use(m_st->getScore);
        if (!use.text(board.kvs).integer(board.mode).text(uuid).step()) {
            return std::nullopt;
        }
        score = use.column(0);
    }
    OwnRank own;
    own.score = score;
    {
        Use use(m_st->better[board.reverse]);
        own.rank = use.text(board.kvs).integer(board.mode).integer(score).step() ? use.column(0) + 1 : 0;
    }
    own.entries = entries(board);
    return own;
}

int64_t& RankingStore::entries(const Board& board)
{
    auto key = std::make_pair(board.kvs, board.mode);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        Use use(m_st->countAll);
        int64_t count = use.text(board.kvs).integer(board.mode).step() ? use.column(0) : 0;
        it = m_entries.emplace(std::move(key), count).first;
    }
    return it->second;
}

std::optional<OwnRank> RankingStore::submit(const Board& board, const std::string& uuid, int64_t score)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return std::nullopt;
    }
    bool keep = false;
    bool fresh = true;
    {
        Use use(m_st->getScore);
        if (use.text(board.kvs).integer(board.mode).text(uuid).step()) {
            int64_t stored = use.column(0);
            keep = board.reverse ? stored >= score : stored <= score;
            fresh = false;
        }
    }
    if (!keep) {
        int64_t& count = entries(board); // counted before the new row goes in
        if (!Use(m_st->putScore).text(board.kvs).integer(board.mode).text(uuid).integer(score).integer(++m_seq).run()) {
            return std::nullopt;
        }
        count += fresh ? 1 : 0;
    }
    return standing(board, uuid);
}

std::optional<OwnRank> RankingStore::ownRank(const Board& board, const std::string& uuid)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return std::nullopt;
    }
    return standing(board, uuid);
}

std::vector<RankRow> RankingStore::rows(const Board& board, const std::string& uuid, int64_t offset, int limit)
{
    std::vector<RankRow> out;
    {
        Use use(m_st->page[board.reverse]);
        use.text(board.kvs).integer(board.mode).integer(limit).integer(offset);
        while (use.step()) {
            RankRow row;
            row.mine = !uuid.empty() && use.columnText(0) == uuid;
            row.score = use.column(1);
            row.name = use.columnText(2);
            out.push_back(std::move(row));
        }
    }
    if (out.empty()) {
        return out;
    }
    // Equal scores share a rank: one more than the number of strictly better scores.
    {
        Use use(m_st->better[board.reverse]);
        out[0].rank = use.text(board.kvs).integer(board.mode).integer(out[0].score).step() ? use.column(0) + 1 : 1;
    }
    for (size_t i = 1; i < out.size(); ++i) {
        out[i].rank = out[i].score == out[i - 1].score ? out[i - 1].rank : offset + static_cast<int64_t>(i) + 1;
    }
    return out;
}

std::vector<RankRow> RankingStore::top(const Board& board, const std::string& uuid, int limit)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return {};
    }
    return rows(board, uuid, 0, limit);
}

std::vector<RankRow> RankingStore::around(const Board& board, const std::string& uuid, int limit)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return {};
    }
    int64_t score, seq;
    {
        Use use(m_st->getScore);
        if (!use.text(board.kvs).integer(board.mode).text(uuid).step()) {
            return {};
        }
        score = use.column(0);
        seq = use.column(1);
    }
    int64_t position, total;
    {
        Use use(m_st->before[board.reverse]);
        position = use.text(board.kvs).integer(board.mode).integer(score).integer(seq).step() ? use.column(0) : 0;
    }
    total = entries(board);
    int64_t offset = std::max<int64_t>(0, std::min<int64_t>(position - limit / 2, total - limit));
    return rows(board, uuid, offset, limit);
}

bool RankingStore::seed(const Board& board, int count, int64_t (*scoreOf)(int index))
{
    std::lock_guard lock(m_mutex);
    if (!m_db || sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return false;
    }
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        std::string uuid = "seed-" + std::to_string(i);
        ok = Use(m_st->putPlayer).text(uuid).text("pw" + std::to_string(i)).text("p" + std::to_string(i)).run() &&
             Use(m_st->putScore).text(board.kvs).integer(board.mode).text(uuid).integer(scoreOf(i)).integer(++m_seq).run();
    }
    m_entries.clear();
    return sqlite3_exec(m_db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

} // namespace zsrv
