// The ranking store on a PostgreSQL server, through libpq: a pool of connections, each with its
// statements prepared once. Several service processes may share one database; a connection lost
// to a server restart is made again on its next use, and the call that found it lost fails. Every
// wait for the server ends at the call's deadline: the server itself gives up statements and lock
// waits a little before it, and a server that does not answer at all has its connection dropped
// (and made again on its next use).
#pragma once

#include "ConnectionPool.h"
#include "server/RankingStore.h"

#include <memory>
#include <string>
#include <vector>

namespace zsrv {

class PostgresStore final : public RankingStore {
public:
    [[nodiscard]] static std::unique_ptr<RankingStore> open(const std::string& uri, std::string* error,
                                                            const StoreOptions& options);
    ~PostgresStore() override;

    class Connection;

protected:
    SessionPtr session(Clock::time_point deadline) override;

private:
    PostgresStore() = default;

    ConnectionPool<Connection> m_pool;
};

} // namespace zsrv
