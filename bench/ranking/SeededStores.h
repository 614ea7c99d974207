// What the ranking benchmarks share: the seeded players' scores, a temporary folder for SQLite
// files, and one throw-away PostgreSQL server per benchmark program.
#pragma once

#include "support/PostgresCluster.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace benchranking {

// Scores of the seeded players, in ms: every value from 10,000 to 99,999 is taken once before any
// is taken twice.
inline int64_t seededScore(int i) { return 10000 + (i * 7919LL) % 90000; }

// A temporary folder, removed with what is in it.
struct TempDir {
    std::string path;
    TempDir()
    {
        char pattern[] = "/tmp/zindrel-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path = pattern;
        }
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// The program's PostgreSQL server, with fsync on like a deployment's.
inline testsupport::PostgresCluster& cluster()
{
    static testsupport::PostgresCluster instance(true);
    return instance;
}

} // namespace benchranking
