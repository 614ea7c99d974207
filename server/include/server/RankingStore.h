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
//
// Changes made outside a service's requests (an operator's clean-ups, bulk loads) move a count in
// the database in the transaction that makes them, so that a service can tell that what it read
// before is out of date: reads that feed its caches hand the count back with what they read.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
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

struct StoreOptions {
    // Sync every commit to stable storage before it is acknowledged, so that what was
    // acknowledged survives a power loss; otherwise (SQLite only) a power loss may take back the
    // last commits. A PostgreSQL store follows its server's settings.
    bool durable = true;
    // A call whose database has not answered within this time fails as unavailable, and its
    // thread is free again: waits for a connection, for locks, for a statement and for a server
    // that does not answer at all.
    int timeoutMs = 3000;
    // SQLite file: the writes waiting at one time (submissions, registrations) share one
    // transaction and one sync, and each is acknowledged only once that sync is done.
    bool groupCommit = true;
    // SQLite file: the most connections that read at once, opened as reads come together; a read
    // takes a millisecond or less, and more readers wait for one of them (until the time-out).
    // Writes go to a connection of their own.
    int readers = 8;
    // How many weeks' and days' boards are kept, and the time submissions are filed under (the
    // system's when empty).
    PeriodKeeping keep;
    StoreClock clock;
};

// One player's entry on one board, as an operator's clean-up names it.
struct Entry {
    std::string kvs;
    int64_t mode = 0;
    std::string uuid;
    int64_t score = 0;
};

// What a clean-up changed: the entries it took off their boards and, when it removed the player
// too, the name they had.
struct CleanUp {
    std::vector<Entry> entries;
    std::optional<std::string> removedPlayer;
};

// One board's counts rebuilt from its scores: how many entries it has and how many of its
// counts (per score, group or block) were wrong.
struct Recount {
    std::string kvs;
    int64_t mode = 0;
    int64_t entries = 0;
    int64_t corrected = 0;
};

// Every method is safe to call from several threads at once. Every statement is prepared with
// bound parameters. A method that could not reach its database, or whose change the database did
// not commit, answers nothing and, when asked, sets `*unavailable` (the service then answers 503,
// not "no such player", and acknowledges nothing).
class RankingStore {
public:
    // "postgresql://..." or "postgres://..." (a libpq connection URI) for a PostgreSQL database;
    // anything else names a SQLite file, ":memory:" one that lives as long as the store.
    [[nodiscard]] static std::unique_ptr<RankingStore> open(const std::string& spec, std::string* error = nullptr,
                                                            const StoreOptions& options = {});
    [[nodiscard]] static std::unique_ptr<RankingStore> open(const std::string& spec, std::string* error, bool durable);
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
    // entries are 0) and `outsideChanges`, when given, gets the count of outside changes read in
    // the same transaction. It is left alone when counted, or when the uuid or the password is
    // empty (nothing is read).
    [[nodiscard]] std::optional<OwnRank> authenticatedRank(const Board& board, const std::string& uuid,
                                                           const std::string& password, bool* matched,
                                                           bool* unavailable = nullptr, bool counted = true,
                                                           int64_t* outsideChanges = nullptr);

    // Keeps the better of the stored and the given score, on the board and on its boards of the
    // current week and day, in one transaction, and answers the player's standing after it (and,
    // when asked, in the week's and the day's boards) once that has committed. Boards of periods
    // past keeping are pruned once a day.
    [[nodiscard]] std::optional<OwnRank> submit(const Board& board, const std::string& uuid, int64_t score,
                                                bool* unavailable = nullptr, PeriodStandings* periods = nullptr);
    // Nothing when the player has no score on the board.
    [[nodiscard]] std::optional<OwnRank> ownRank(const Board& board, const std::string& uuid,
                                                 bool* unavailable = nullptr);
    // The best `limit` rows; `uuid` (may be empty) marks the player's own row. `outsideChanges`,
    // when given, gets the count of outside changes the rows were read at.
    [[nodiscard]] std::vector<RankRow> top(const Board& board, const std::string& uuid, int limit,
                                           bool* unavailable = nullptr, int64_t* outsideChanges = nullptr);
    // Up to `limit` rows with the player's row near the middle; empty when the player has no score.
    [[nodiscard]] std::vector<RankRow> around(const Board& board, const std::string& uuid, int limit,
                                              bool* unavailable = nullptr);

    // The public reads. `limit` rows from place `offset` (0-based) in board order, each with its
    // player's public id; the place is found from the counts, so a late page costs no more than
    // the first. `outsideChanges`, when given, gets the count of outside changes the rows were
    // read at.
    [[nodiscard]] std::optional<BoardPage> page(const Board& board, int64_t offset, int limit,
                                                bool* unavailable = nullptr, int64_t* outsideChanges = nullptr);
    // Nothing when no player has that public id.
    [[nodiscard]] std::optional<PublicPlayer> publicPlayer(int64_t id, const std::vector<Board>& boards,
                                                           bool* unavailable = nullptr);
    // The count of outside changes now, in one statement, or in none while the store can tell
    // that nothing was committed since it last read it; nothing when the database failed.
    [[nodiscard]] std::optional<int64_t> outsideChanges(bool* unavailable = nullptr);

    // An operator's clean-up, on every board of the store, each in one transaction that keeps the
    // counts exact and, when it changed anything, moves the count of outside changes on; nothing
    // when the database failed. A service running on the same database sees the change at its
    // next request.
    // The player and their entries; an unknown player changes nothing.
    [[nodiscard]] std::optional<CleanUp> removePlayer(const std::string& uuid);
    // The player's entries; the player stays registered.
    [[nodiscard]] std::optional<CleanUp> resetScore(const std::string& uuid);
    // Every entry with exactly this score.
    [[nodiscard]] std::optional<CleanUp> purgeScore(int64_t score);
    // Every board's counts made again from its scores.
    [[nodiscard]] std::optional<std::vector<Recount>> recount();

    // Bulk load for tests and benchmarks: `count` players "seed-<i>" (password "pw<i>", name
    // "p<i>") with scores from `scoreOf`, added to what is there; an outside change. Not bound by
    // the time-out.
    bool seed(const Board& board, int count, int64_t (*scoreOf)(int index));

protected:
    RankingStore() = default;

    using Clock = std::chrono::steady_clock;
    // No bound at all (bulk loads).
    static constexpr Clock::time_point kNoDeadline = Clock::time_point::max();
    // Milliseconds left before `deadline`, at least 0 and at most a day.
    static int millisecondsLeft(Clock::time_point deadline);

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
    // The three levels of counts.
    enum class Level { Score, Group, Block };
    // What a request that names a player reads of them.
    struct PlayerStanding {
        std::optional<std::pair<std::string, std::string>> player; // stored password and name
        std::optional<Key> key;                                     // the score on the board
        int64_t ahead = 0;   // players with a better score, when counted
        int64_t entries = 0; // players on the board, when counted
        int64_t outsideChanges = 0; // when not counted
    };

    // One connection for the length of one call. Every primitive returns false when the
    // database failed (an error, a lost connection, or the call's deadline passed); its
    // out-parameters are then unspecified.
    class Session {
    public:
        virtual ~Session();
        // Every wait of the call that follows ends by this time.
        void setDeadline(Clock::time_point deadline) { m_deadline = deadline; }
        [[nodiscard]] Clock::time_point deadline() const { return m_deadline; }
        // True when the last failure was a conflict with another transaction (a deadlock, or a
        // serialisation failure) that the same transaction may well pass when it runs again.
        [[nodiscard]] virtual bool retryable() const { return false; }

        // A transaction: a writing one orders itself before any read-modify-write (SQLite takes
        // the write lock at once, PostgreSQL the player's row lock); a reading one sees one
        // snapshot.
        virtual bool begin(bool write) = 0;
        // False when the transaction did not commit, whatever the reason.
        virtual bool commit() = 0;
        virtual void rollback() = 0;

        // Registers the player, or gives a registered one a new password and name (on their
        // scores too).
        virtual bool putPlayer(const std::string& uuid, const std::string& password, const std::string& name) = 0;
        // The stored password and name, or nothing.
        virtual bool getPlayer(const std::string& uuid, std::optional<std::pair<std::string, std::string>>& out) = 0;
        // The player's stored credentials, their score on the board and, when `counted` and there
        // is a score, the players ahead of it and on the board; without `counted`, the count of
        // outside changes instead (a request that counts keeps no pages by it). One statement, so one snapshot with no transaction around it: a request that names a
        // player pays one round trip for its credentials and its standing together.
        virtual bool playerStanding(const Board& board, const std::string& uuid, bool counted,
                                    PlayerStanding& out) = 0;
        // The credentials and the score alone, for a read that has what it counts already.
        virtual bool playerKey(const Board& board, const std::string& uuid, PlayerStanding& out)
        {
            return playerStanding(board, uuid, false, out);
        }
        // Locks the player's row until the transaction ends (nothing when there is none).
        virtual bool lockPlayer(const std::string& uuid) = 0;
        virtual bool getScore(const Board& board, const std::string& uuid, std::optional<Key>& out) = 0;
        // Sets the player's score, with their registered name and a tie-break number: the one in
        // `seq` when it is not 0 (one this transaction was given for the same player, so no other
        // player holds it), else a new one from the database, which `seq` gets. A store may take a
        // new one every time.
        virtual bool putScore(const Board& board, const std::string& uuid, int64_t score, int64_t& seq) = 0;
        // Adds `delta` to one count: of a score, a group or a block (by its number).
        virtual bool addCount(const Board& board, Level level, int64_t key, int64_t delta) = 0;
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

        // The clean-up's primitives. The entries of a player, or with a score, on every board,
        // locked (their players first) until the transaction ends.
        virtual bool entriesOf(const std::string& uuid, std::vector<Entry>& out) = 0;
        virtual bool entriesWithScore(int64_t score, std::vector<Entry>& out) = 0;
        virtual bool deleteEntry(const Entry& entry) = 0;
        virtual bool deletePlayer(const std::string& uuid) = 0;
        // Every board that has scores or counts.
        virtual bool boards(std::vector<Board>& out) = 0;
        // Keeps every other writer of the counts waiting until the transaction ends; reads go on.
        virtual bool lockCounts() = 0;
        // How many of the board's counts differ from what its scores say.
        virtual bool countsWrong(const Board& board, int64_t& out) = 0;
        // Recounts the board's per-score, per-group and per-block counts from its scores.
        virtual bool recount(const Board& board) = 0;

        // The count of outside changes, in a transaction or on its own (one statement sees one
        // snapshot either way).
        virtual bool outsideChanges(int64_t& out) = 0;
        // Moves the count of outside changes on by one. Taken last in a transaction: its row
        // lock then closes no circle with the players' and the counts' locks.
        virtual bool countOutsideChange() = 0;

        // A bulk insert of seeded players, inside the caller's transaction.
        virtual bool seedRows(const Board& board, int count, int64_t (*scoreOf)(int index)) = 0;
        // Upkeep after a bulk load has committed, outside any transaction.
        virtual bool afterBulkLoad() { return true; }

    protected:
        Clock::time_point m_deadline = kNoDeadline;
    };

    // A session on a connection of its own, handed back to its pool when the pointer goes; null
    // when the database cannot be reached, or no connection came free, by the deadline.
    using SessionPtr = std::unique_ptr<Session, std::function<void(Session*)>>;
    [[nodiscard]] virtual SessionPtr session(Clock::time_point deadline) = 0;
    // A session for one read of a player's standing, the own-rank request's: a store may run it in
    // a snapshot it keeps from one such read to the next while nothing is committed. By default a
    // session like any other.
    [[nodiscard]] virtual SessionPtr standingSession(Clock::time_point deadline) { return session(deadline); }

    // What runs inside a transaction: false when the database failed.
    using Work = std::function<bool(Session&)>;
    // Runs `work` in a writing transaction and commits it; true only once it has committed. A
    // transaction that conflicted with another is run again, a few times, while time is left.
    // A store may commit several callers' work together.
    virtual bool write(const Work& work, Clock::time_point deadline);
    // Runs `work` in a transaction on `s` (already leased), with the same retries.
    static bool transact(Session& s, bool write, const Work& work);

    [[nodiscard]] Clock::time_point deadlineFromNow() const { return Clock::now() + m_timeout; }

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

    std::chrono::milliseconds m_timeout{3000};

    // A mark of what the database has committed, taken without a statement: two equal marks
    // mean that nothing was committed between them, by any connection or process. Stores that
    // cannot take one leave it empty, and their count of outside changes is read every time.
    struct CommitMark {
        std::array<uint32_t, 12> words{};
        bool operator==(const CommitMark& other) const { return words == other.words; }
    };
    [[nodiscard]] virtual std::optional<CommitMark> commitMark() const { return std::nullopt; }

private:
    // A move of entries on a board: the counts of `score`, its group and its block change by
    // `delta`.
    struct CountMove {
        Board board;
        int64_t score = 0;
        int64_t delta = 0;
    };
    // Runs `work` in a reading transaction, bounded by the time-out.
    bool read(const Work& work, bool* unavailable);
    // Runs `work` (a callable taking the session), one statement, on a leased session with no
    // transaction around it, bounded by the time-out.
    template <class OneStatement> bool readOne(const OneStatement& work, bool* unavailable, bool standing = false);
    // Runs `work` through write(), bounded by the time-out.
    bool change(const Work& work, bool* unavailable);
    // Moves the counts. The changes are summed per count first, so that what cancels out is not
    // written, and written in one order over every board, by board (name, then mode), then level,
    // then number, so that two writers never wait for each other's counts in a circle.
    static bool moveCounts(Session& s, const std::vector<CountMove>& moves);
    // Takes the entries off their boards, with their counts.
    static bool removeEntries(Session& s, const std::vector<Entry>& entries);
    // The key of the row at `position` (0-based, below the board's count) in board order.
    bool keyAt(Session& s, const Board& board, int64_t position, std::optional<Key>& out);
    // Keeps the better of the stored and the given score on the board, and sets `kept` to it;
    // the counts it moves are added to `moves`, for the caller to write once every board's score
    // row is in. A row written takes the tie-break number in `seq` (a new one when it is 0), and
    // `seq` keeps the one it took.
    static bool keepBetter(Session& s, const Board& board, const std::string& uuid, int64_t score,
                           std::vector<CountMove>& moves, int64_t& seq, int64_t& kept);
    // Prunes the period boards past keeping, when the day has changed since this store last did.
    void pruneIfDue(const Board& board, std::chrono::system_clock::time_point now);
    std::optional<OwnRank> standing(Session& s, const Board& board, const std::string& uuid, bool& failed);
    // The standing of a score the caller knows to be the player's on the board.
    static std::optional<OwnRank> standingOf(Session& s, const Board& board, int64_t score, bool& failed);
    // Ranks the rows, the first of which is `position` (0-based) in board order: equal scores
    // share a rank, one more than the number of players strictly ahead. `known`, when set, is a
    // score and the number of players ahead of it that the caller has counted already.
    bool rank(Session& s, const Board& board, std::vector<Row>& rows, int64_t position,
              std::optional<std::pair<int64_t, int64_t>> known, const std::string& uuid, std::vector<RankRow>& out);

    PeriodKeeping m_keep;
    StoreClock m_clock;
    std::mutex m_pruneMutex; // guards m_prunedOn
    std::string m_prunedOn;  // the day (and board) of the last pruning
    std::mutex m_markMutex;  // guards the two below
    std::optional<CommitMark> m_countMark; // taken before the count below was read
    int64_t m_countAtMark = 0;

    // The players at each score of a board, read while the database stood at one commit mark:
    // while the mark holds, a player's rank is counted from them in memory instead of from the
    // count tables (five index searches a rank). Made only once a mark has held for
    // kRanksBeforeTally ranks of the board on one thread, so that a board that changes all the
    // time never pays for reading it whole.
    struct ScoreTally {
        uint64_t store = 0; // the store's m_id
        std::pair<std::string, int64_t> board;
        CommitMark mark;
        std::vector<int64_t> scores; // in board order, each once
        std::vector<int64_t> ahead;  // players before each score, in the same order
        int64_t entries = 0;
    };
    struct TallyState {
        std::shared_ptr<const ScoreTally> tally;
        bool making = false;
    };
    static constexpr int kRanksBeforeTally = 256;
    static constexpr size_t kMostTallies = 32;
    // The count of outside changes a thread read last, and the mark it held at.
    struct CountAtMark {
        uint64_t store = 0; // the store's m_id
        CommitMark mark;
        int64_t count = 0;
    };
    // The board's tally when it is at `mark`, or null; may make one first (see above). It stays
    // valid on the calling thread until its next call.
    const ScoreTally* tallyAt(const Board& board, const CommitMark& mark);
    static uint64_t nextId();
    const uint64_t m_id = nextId(); // tells this store's from others' in what a thread read last
    std::mutex m_tallyMutex; // guards the map below
    std::map<std::pair<std::string, int64_t>, TallyState> m_tallies;
};

} // namespace zsrv
