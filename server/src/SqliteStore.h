// The ranking store in an embedded SQLite database. A file database runs in WAL mode with a
// pool of connections, so reads run beside each other and beside the one writer; ":memory:" has
// one. Writes to a file are committed in groups: the writes waiting at one time run in one
// transaction, and each is acknowledged once that has committed (one sync for all of them). The
// log is copied into the database on a thread of the store's own, so no request waits for a
// checkpoint. A file of an earlier table layout is rebuilt in the current one when it is opened.
#pragma once

#include "ConnectionPool.h"
#include "server/RankingStore.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace zsrv {

class SqliteStore final : public RankingStore {
public:
    [[nodiscard]] static std::unique_ptr<RankingStore> open(const std::string& path, std::string* error,
                                                            const StoreOptions& options);
    ~SqliteStore() override;

    class Connection;
    class Checkpointer;
    class Committer;

protected:
    SessionPtr session(Clock::time_point deadline) override;
    SessionPtr standingSession(Clock::time_point deadline) override;
    bool write(const Work& work, Clock::time_point deadline) override;
    [[nodiscard]] std::optional<CommitMark> commitMark() const override;

private:
    SqliteStore() = default;
    SessionPtr lease(Clock::time_point deadline, bool forStanding);
    static CommitMark readCommitMark(const volatile uint32_t* walIndexHeader);
    // Ends the kept reads of idle connections that a commit has made stale (Connection::lease).
    void sweepKeptReads();

    // Declared before the connections, whose commits call it, so that it goes after them.
    std::unique_ptr<Checkpointer> m_checkpointer;
    ConnectionPool<Connection> m_pool;
    std::unique_ptr<Committer> m_committer; // none: each write commits on its own
    const volatile uint32_t* m_walIndex = nullptr; // the file's WAL index header; none in memory
};

} // namespace zsrv
