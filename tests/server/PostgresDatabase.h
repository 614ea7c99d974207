// The test program's one throw-away PostgreSQL server, made on first use, and a new database on it
// for each test that asks.
#pragma once

#include "support/PostgresCluster.h"

#include <string>

#include <unistd.h>

inline testsupport::PostgresCluster& postgresCluster()
{
    static testsupport::PostgresCluster instance;
    return instance;
}

// The URI of a new empty database, or "" when the server is not there.
inline std::string freshPostgresDatabase()
{
    static int databases = 0;
    return postgresCluster().createDatabase("test" + std::to_string(getpid()) + "_" + std::to_string(databases++));
}
