// The service's storage: players and their best scores per ranking. Two kinds of database keep
// it with the same meaning: an embedded SQLite file (the default, and the tests'), and a
// PostgreSQL server that several service processes can share. No state that matters lives in a
// process: registrations, best scores, the tie-break order and the counts behind every rank are in
// the database.
//
// Ranks never walk the players ahead: beside the scores, the database keeps how many players
// hold each score, each group of 32 score values and each block of 1024, so counting the players
// ahead reads the blocks ahead, at most 31 groups of the score's own block and at most 31 scores
// of its own group, however many players there are. Lists start from a player's (score,
// tie-break) key instead of skipping rows, and read one index that holds each row whole (the
// player's name is kept beside the score for it).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zsrv {

// One ranking: its name and mode, whether a higher score is better, and the highest score it
// takes (scores are never negative).
struct Board {
    std::string kvs;
    int64_t mode = -1;
    bool reverse = false;
    int64_t maxScore = UINT32_MAX;
};

struct RankRow {
    int64_t rank = 0;
    std::string name;
    int64_t score = 0;
    bool mine = false;
    int64_t player = 0; // the player's public id, in public lists only
};

struct OwnRank {
    int64_t rank = 0;
    int64_t score = 0;
    int64_t entries = 0;
};

// Where a submission stands in the boards of its week and its day.
struct PeriodStandings {
    OwnRank week, day;
};

// The time a store files a submission under, for its week's and its day's boards.
using StoreClock = std::function<std::chrono::system_clock::time_point()>;

// How many weeks' and days' boards a store keeps, the current ones among them; older ones are
// pruned.
struct PeriodKeeping {
    int weeks = 12;
    int days = 14;
};

// Rows of a board from some place on, and the number of players on it.
struct BoardPage {
    int64_t entrants = 0;
    std::vector<RankRow> rows;
};

// A player as public pages show them: the number the store gave them when they first registered
// (never their identifier or password), their name, and their standing on each board asked for
// (nothing where they have no score).
struct PublicPlayer {
    int64_t id = 0;
    std::string name;
    std::vector<std::optional<OwnRank>> standings;
};

// Every method is safe to call from several threads at once. Every statement is prepared with
// bound parameters. A method that could not reach its database answers nothing and, when asked,
// sets `*unavailable` (the service then answers 503, not "no such player").
class RankingStore {
public:
    // "postgresql://..." or "postgres://..." (a libpq connection URI) for a PostgreSQL database;
    // anything else names a SQLite file, ":memory:" one that lives as long as the store. A durable
    // store syncs every commit to stable storage before it returns, so what it acknowledged
    // survives a power loss; otherwise (SQLite only) a power loss may take back the last commits.
    // Submissions are filed under `clock`'s time (the system's when empty).
    [[nodiscard]] static std::unique_ptr<RankingStore> open(const std::string& spec, std::string* error = nullptr,
                                                            bool durable = true, PeriodKeeping keep = {},
                                                            StoreClock clock = {});
    [[nodiscard]] static bool isPostgresSpec(const std::string& spec);

    virtual ~RankingStore();
    RankingStore(const RankingStore&) = delete;
    RankingStore& operator=(const RankingStore&) = delete;

    // Registers the device (or re-registers it under a new name) and returns the password issued.
    [[nodiscard]] std::optional<std::string> registerPlayer(const std::string& uuid, const std::string& name,
                                                            bool* unavailable = nullptr);
    // The registered name when the credentials match, else nothing.
    [[nodiscard]] std::optional<std::string> authenticate(const std::string& uuid, const std::string& password,
                                                          bool* unavailable = nullptr);
    // The player's standing on the board, read in the transaction that checks the credentials:
    // nothing with `*matched` false when they do not match, nothing with `*matched` true when the
    // player has no score on the board. Without `counted`, only the score is read (rank and
    // entries are 0).
    [[nodiscard]] std::optional<OwnRank> authenticatedRank(const Board& board, const std::string& uuid,
                                                           const std::string& password, bool* matched,
                                                           bool* unavailable = nullptr, bool counted = true);

    // Keeps the better of the stored and the given score, on the board and on its boards of the
    // current week and day, and answers the player's standing after it (and, when asked, in the
    // week's and the day's boards). Boards of periods past keeping are pruned once a day.
    [[nodiscard]] std::optional<OwnRank> submit(const Board& board, const std::string& uuid, int64_t score,
                                                bool* unavailable = nullptr, PeriodStandings* periods = nullptr);
    // Nothing when the player has no score on the board.
    [[nodiscard]] std::optional<OwnRank> ownRank(const Board& board, const std::string& uuid,
                                                 bool* unavailable = nullptr);
    // The best `limit` rows; `uuid` (may be empty) marks the player's own row.
    [[nodiscard]] std::vector<RankRow> top(const Board& board, const std::string& uuid, int limit,
                                           bool* unavailable = nullptr);
    // Up to `limit` rows with the player's row near the middle; empty when the player has no score.
    [[nodiscard]] std::vector<RankRow> around(const Board& board, const std::string& uuid, int limit,
                                              bool* unavailable = nullptr);

    // The public reads. `limit` rows from place `offset` (0-based) in board order, each with its
    // player's public id; the place is found from the counts, so a late page costs no more than
    // the first.
    [[nodiscard]] std::optional<BoardPage> page(const Board& board, int64_t offset, int limit,
                                                bool* unavailable = nullptr);
    // Nothing when no player has that public id.
    [[nodiscard]] std::optional<PublicPlayer> publicPlayer(int64_t id, const std::vector<Board>& boards,
                                                           bool* unavailable = nullptr);

    // Bulk load for tests and benchmarks: `count` players "seed-<i>" (password "pw<i>", name
    // "p<i>") with scores from `scoreOf`, added to what is there.
    bool seed(const Board& board, int count, int64_t (*scoreOf)(int index));

protected:
    RankingStore() = default;

    struct Row {
        std::string uuid;
        std::string name;
        int64_t score = 0;
        int64_t seq = 0;
    };
    struct Key {
        int64_t score = 0;
        int64_t seq = 0;
    };

    // One connection for the length of one call. Every primitive returns false when the
    // database failed (an error, or a lost connection); its out-parameters are then unspecified.
    class Session {
    public:
        virtual ~Session();
        // A transaction: a writing one takes the write lock at once (so a read-modify-write
        // cannot interleave with another); a reading one sees one snapshot.
        virtual bool begin(bool write) = 0;
        virtual bool commit() = 0;
        virtual void rollback() = 0;

        // Registers the player, or gives a registered one a new password and name (on their
        // scores too).
        virtual bool putPlayer(const std::string& uuid, const std::string& password, const std::string& name) = 0;
        // The stored password and name, or nothing.
        virtual bool getPlayer(const std::string& uuid, std::optional<std::pair<std::string, std::string>>& out) = 0;
        // Locks the player's row until the transaction ends (the player must exist).
        virtual bool lockPlayer(const std::string& uuid) = 0;
        virtual bool getScore(const Board& board, const std::string& uuid, std::optional<Key>& out) = 0;
        // Sets the player's score, with their registered name and a new tie-break number from
        // the database; `seq` gets it.
        virtual bool putScore(const Board& board, const std::string& uuid, int64_t score, int64_t& seq) = 0;
        // Adds `delta` to the counts of the score, of its group and of its block.
        virtual bool addCount(const Board& board, int64_t score, int64_t delta) = 0;
        // Players with a strictly better score: the sum over `aheadOf(board, score)`.
        virtual bool countAhead(const Board& board, int64_t score, int64_t& out) = 0;
        // Players with exactly this score.
        virtual bool countScore(const Board& board, int64_t score, int64_t& out) = 0;
        // Players with this very score whose tie-break number is lower.
        virtual bool countTiesBefore(const Board& board, Key key, int64_t& out) = 0;
        virtual bool countAll(const Board& board, int64_t& out) = 0;
        // Rows in board order from the best (`from` empty) or from `from` on (included), or the
        // rows just ahead of `from` (excluded), nearest first when `backwards`.
        virtual bool rows(const Board& board, std::optional<Key> from, bool backwards, int limit,
                          std::vector<Row>& out) = 0;
        // The public ids of the rows' players, in the rows' order.
        virtual bool playerIds(const std::vector<Row>& rows, std::vector<int64_t>& out) = 0;
        // The identifier and name of the player with that public id, or nothing.
        virtual bool playerById(int64_t id, std::optional<std::pair<std::string, std::string>>& out) = 0;
        // The counts of one level (0: scores, 1: groups, 2: blocks) with a key in [from, to), in
        // board order, as (key, players); keys that hold nobody may be left out.
        virtual bool levelCounts(const Board& board, int level, int64_t from, int64_t to,
                                 std::vector<std::pair<int64_t, int64_t>>& out) = 0;
        // The key of the player `skip` places after the first with exactly this score, or nothing.
        virtual bool nthOfScore(const Board& board, int64_t score, int64_t skip, std::optional<Key>& out) = 0;
        // The names of the boards of the board's mode that begin with `prefix`.
        virtual bool boardNames(const Board& board, const std::string& prefix, std::vector<std::string>& out) = 0;
        // Deletes the board's rows and counts.
        virtual bool dropBoard(const Board& board) = 0;
        // Recounts the board's per-score and per-block counts from its scores (after a bulk load).
        virtual bool recount(const Board& board) = 0;
        // A bulk insert of seeded players, inside the caller's transaction.
        virtual bool seedRows(const Board& board, int count, int64_t (*scoreOf)(int index)) = 0;
        // Upkeep after a bulk load has committed, outside any transaction.
        virtual bool afterBulkLoad() { return true; }
    };

    // A session on a connection of its own, handed back to its pool when the pointer goes; null
    // when the database cannot be reached.
    using SessionPtr = std::unique_ptr<Session, std::function<void(Session*)>>;
    [[nodiscard]] virtual SessionPtr session() = 0;

    // The group of 32 score values and the block of 32 groups a score belongs to.
    static int64_t groupOf(int64_t score) { return score >> 5; }
    static int64_t blockOf(int64_t score) { return score >> 10; }

    // Where the players with a better score than `score` are counted: every block on the better
    // side of `block` (below it, or above it on a reverse board), the groups in [groupFrom,
    // groupTo) and the scores in [scoreFrom, scoreTo). The ranges hold at most 31 entries each.
    struct AheadRanges {
        int64_t block;
        int64_t groupFrom, groupTo;
        int64_t scoreFrom, scoreTo;
    };
    static AheadRanges aheadOf(const Board& board, int64_t score);

private:
    // Runs `work` in a transaction on the session. False, and `*unavailable` set, when the
    // database failed; `work` returns false for that too.
    template <class Work> static bool transact(SessionPtr s, bool write, bool* unavailable, Work work);
    // The key of the row at `position` (0-based, below the board's count) in board order.
    bool keyAt(Session& s, const Board& board, int64_t position, std::optional<Key>& out);
    // Keeps the better of the stored and the given score on the board.
    static bool keepBetter(Session& s, const Board& board, const std::string& uuid, int64_t score);
    // Prunes the period boards past keeping, when the day has changed since this store last did.
    void pruneIfDue(const Board& board, std::chrono::system_clock::time_point now);
    std::optional<OwnRank> standing(Session& s, const Board& board, const std::string& uuid, bool& failed);
    // Ranks the rows, the first of which is `position` (0-based) in board order: equal scores
    // share a rank, one more than the number of players strictly ahead. `known`, when set, is a
    // score and the number of players ahead of it that the caller has counted already.
    bool rank(Session& s, const Board& board, std::vector<Row>& rows, int64_t position,
              std::optional<std::pair<int64_t, int64_t>> known, const std::string& uuid, std::vector<RankRow>& out);

    PeriodKeeping m_keep;
    StoreClock m_clock;
    std::mutex m_pruneMutex; // guards m_prunedOn
    std::string m_prunedOn;  // the day (and board) of the last pruning
};

} // namespace zsrv
