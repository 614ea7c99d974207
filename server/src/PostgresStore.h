// The ranking store on a PostgreSQL server, through libpq: a pool of connections, each with its
// statements prepared once. Several service processes may share one database; a connection lost
// to a server restart is made again on its next use, and the call that found it lost fails.
#pragma once

#include "ConnectionPool.h"
#include "server/RankingStore.h"

#include <memory>
#include <string>
#include <vector>

namespace zsrv {

class PostgresStore final : public RankingStore {
public:
    [[nodiscard]] static std::unique_ptr<RankingStore> open(const std::string& uri, std::string* error);
    ~PostgresStore() override;

    class Connection;

protected:
    SessionPtr session() override;

private:
    PostgresStore() = default;

    ConnectionPool<Connection> m_pool;
};

} // namespace zsrv
