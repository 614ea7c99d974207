// One own-rank query, the own rank as a request asks for it (credentials and standing in one
// read) and one neighbourhood list, in this process, straight on each kind of store
// (a SQLite file; a PostgreSQL database on a Unix socket) holding 1,000 to 1,000,000 players: how
// the cost of a rank grows with the number of players. Each call asks for a different seeded
// player. The fitted growth (BigO) comes from the four sizes of each store.
#include "server/RankingServer.h"
#include "server/RankingStore.h"
#include "SeededStores.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using benchranking::cluster;
using benchranking::seededScore;
using benchranking::TempDir;

enum class Kind { Sqlite, Postgres };

// The seeded store of each kind and size, made on first use and kept for the rest of the run, so
// the own-rank and the neighbourhood benchmarks read the same one.
zsrv::RankingStore* seededStore(Kind kind, int players, std::string& error)
{
    static TempDir dir;
    static std::map<std::pair<Kind, int>, std::unique_ptr<zsrv::RankingStore>> stores;
    auto& store = stores[{kind, players}];
    if (!store) {
        std::string spec;
        if (kind == Kind::Postgres) {
            if (!cluster().running()) {
                error = cluster().error();
                return nullptr;
            }
            spec = cluster().createDatabase("store" + std::to_string(getpid()) + "_" + std::to_string(players));
        } else {
            spec = dir.path + "/ranking-" + std::to_string(players) + ".db";
        }
        store = zsrv::RankingStore::open(spec, &error);
        if (store && !store->seed(zsrv::gameBoards().front(), players, seededScore)) {
            error = "seeding failed";
            store.reset();
        }
    }
    return store.get();
}

// Identifiers of seeded players in a random order, the same for every size's share of them.
std::vector<std::string> somePlayers(int players)
{
    std::mt19937 random(42);
    std::vector<std::string> out;
    for (int i = 0; i < 4096; ++i) {
        out.push_back("seed-" + std::to_string(random() % static_cast<unsigned>(players)));
    }
    return out;
}

template <class Call> void measure(benchmark::State& state, Kind kind, Call call)
{
    const int players = static_cast<int>(state.range(0));
    std::string error;
    zsrv::RankingStore* store = seededStore(kind, players, error);
    if (!store) {
        state.SkipWithError(error.c_str());
        return;
    }
    const zsrv::Board board = zsrv::gameBoards().front();
    const std::vector<std::string> uuids = somePlayers(players);
    size_t next = 0;
    for (auto _ : state) {
        if (!call(*store, board, uuids[next++ % uuids.size()])) {
            state.SkipWithError("the store gave no answer");
            return;
        }
    }
    state.SetComplexityN(players);
}

void BM_OwnRank(benchmark::State& state, Kind kind)
{
    measure(state, kind, [](zsrv::RankingStore& store, const zsrv::Board& board, const std::string& uuid) {
        auto own = store.ownRank(board, uuid);
        benchmark::DoNotOptimize(own);
        return own.has_value();
    });
}

// The seeded players' passwords are "pw" and their number.
void BM_AuthenticatedRank(benchmark::State& state, Kind kind)
{
    measure(state, kind, [](zsrv::RankingStore& store, const zsrv::Board& board, const std::string& uuid) {
        bool matched = false;
        auto own = store.authenticatedRank(board, uuid, "pw" + uuid.substr(5), &matched);
        benchmark::DoNotOptimize(own);
        return own.has_value();
    });
}

void BM_Around(benchmark::State& state, Kind kind)
{
    measure(state, kind, [](zsrv::RankingStore& store, const zsrv::Board& board, const std::string& uuid) {
        auto rows = store.around(board, uuid, 100);
        benchmark::DoNotOptimize(rows);
        return rows.size() == 100;
    });
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oAuto)->Unit(benchmark::kMicrosecond);
}
BENCHMARK_CAPTURE(BM_OwnRank, sqlite, Kind::Sqlite)->Apply(sizes);
BENCHMARK_CAPTURE(BM_AuthenticatedRank, sqlite, Kind::Sqlite)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Around, sqlite, Kind::Sqlite)->Apply(sizes);
BENCHMARK_CAPTURE(BM_OwnRank, postgres, Kind::Postgres)->Apply(sizes);
BENCHMARK_CAPTURE(BM_AuthenticatedRank, postgres, Kind::Postgres)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Around, postgres, Kind::Postgres)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
