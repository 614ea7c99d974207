// The service's storage: players and their best scores per ranking, in one SQLite database.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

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
};

struct OwnRank {
    int64_t rank = 0;
    int64_t score = 0;
    int64_t entries = 0;
};

// Every method is safe to call from several threads; calls are serialised on one connection.
// Every statement is prepared with bound parameters.
class RankingStore {
public:
    RankingStore();
    ~RankingStore();
    RankingStore(const RankingStore&) = delete;
    RankingStore& operator=(const RankingStore&) = delete;

    // ":memory:" for a store that lives only as long as the object. A durable store syncs every
    // commit to stable storage before it returns, so what it acknowledged survives a power loss;
    // otherwise a crash of the process still loses nothing, but a power loss may lose the last
    // commits.
    [[nodiscard]] bool open(const std::string& path, std::string* error = nullptr, bool durable = true);

    // Registers the device (or re-registers it under a new name) and returns the password issued.
    [[nodiscard]] std::optional<std::string> registerPlayer(const std::string& uuid, const std::string& name);
    // The registered name when the credentials match, else nothing.
    [[nodiscard]] std::optional<std::string> authenticate(const std::string& uuid, const std::string& password);

    // Keeps the better of the stored and the given score and answers the player's standing after it.
    [[nodiscard]] std::optional<OwnRank> submit(const Board& board, const std::string& uuid, int64_t score);
    // Nothing when the player has no score on the board.
    [[nodiscard]] std::optional<OwnRank> ownRank(const Board& board, const std::string& uuid);
    // The best `limit` rows; `uuid` (may be empty) marks the player's own row.
    [[nodiscard]] std::vector<RankRow> top(const Board& board, const std::string& uuid, int limit);
    // Up to `limit` rows with the player's row near the middle; empty when the player has no score.
    [[nodiscard]] std::vector<RankRow> around(const Board& board, const std::string& uuid, int limit);

    // Bulk load for tests and benchmarks: `count` players "p<i>" with scores from `scoreOf`.
    bool seed(const Board& board, int count, int64_t (*scoreOf)(int index));

private:
    struct Statements;
    std::optional<OwnRank> standing(const Board& board, const std::string& uuid);
    std::vector<RankRow> rows(const Board& board, const std::string& uuid, int64_t offset, int limit);

    // Entries per board, counted once and then kept up to date: a COUNT over every row of a
    // board on each submission would dominate the service's time.
    int64_t& entries(const Board& board);
    std::map<std::pair<std::string, int64_t>, int64_t> m_entries;

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::unique_ptr<Statements> m_st;
    int64_t m_seq = 0;
};

} // namespace zsrv
