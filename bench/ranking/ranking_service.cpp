// The reference service with 10,000 players in its store, under a bounded load from another
// process on loopback (bench_ranking_loadgen): requests per second and latency percentiles.
#include "server/RankingServer.h"

#include <benchmark/benchmark.h>
#include <zindrel/Settings.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPlayers = 10000;

std::map<std::string, double> runLoad(const std::string& url, int threads, int requests, int submitPercent)
{
    std::string command = std::string(ZINDREL_LOADGEN_EXE) + " " + url + " " + std::to_string(kPlayers) + " " +
                          std::to_string(threads) + " " + std::to_string(requests) + " " +
                          std::to_string(submitPercent) + " " + std::to_string(settings::kSubmitKeyAddend);
    std::map<std::string, double> figures;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return figures;
    }
    char key[64];
    double value = 0;
    while (std::fscanf(pipe, "%63s %lf", key, &value) == 2) {
        figures[key] = value;
    }
    pclose(pipe);
    return figures;
}

void measure(benchmark::State& state, zsrv::ServerOptions options, int threads, int perThread, int submitPercent)
{
    options.submitKeyAddend = settings::kSubmitKeyAddend;
    zsrv::RankingServer server(options);
    if (!server.start() ||
        !server.store().seed(zsrv::gameBoards().front(), kPlayers, [](int i) { return int64_t(10000 + (i * 7919) % 90000); })) {
        state.SkipWithError("service did not start");
        return;
    }
    double requests = 0, errors = 0, seconds = 0, p50 = 0, p99 = 0;
    for (auto _ : state) {
        auto f = runLoad(server.baseUrl(), threads, perThread, submitPercent);
        if (f.count("requests") == 0 || f["requests"] == 0) {
            state.SkipWithError("load generator failed");
            break;
        }
        state.SetIterationTime(f["seconds"]);
        requests += f["requests"];
        errors += f["errors"];
        seconds += f["seconds"];
        p50 = std::max(p50, f["p50_us"]);
        p99 = std::max(p99, f["p99_us"]);
    }
    state.counters["req_per_s"] = seconds > 0 ? requests / seconds : 0;
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["errors"] = errors;
    server.stop();
}

// Args: load threads, requests per thread, percent of submissions.
void BM_RankingServiceUnderLoad(benchmark::State& state)
{
    measure(state, {}, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
            static_cast<int>(state.range(2)));
}

// Only submissions, to a store in a file: Arg 1 syncs every acknowledged commit to the disk, 0
// syncs at checkpoints only (what a power loss may take back).
void BM_SubmissionsToAFileStore(benchmark::State& state)
{
    char dir[] = "/tmp/zindrel-bench-store-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string path = std::string(dir) + "/ranking.db";
    zsrv::ServerOptions options;
    options.dbPath = path;
    options.durable = state.range(0) != 0;
    measure(state, options, 4, 500, 100);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::remove((path + suffix).c_str());
    }
    rmdir(dir);
}
BENCHMARK(BM_SubmissionsToAFileStore)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RankingServiceUnderLoad)
    ->Args({4, 2000, 50})
    ->Args({8, 1000, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
