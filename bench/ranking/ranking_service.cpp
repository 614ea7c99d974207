// The reference service under a bounded mixed load from another process on loopback
// (ranking-loadgen): requests per second and latency percentiles, overall and per operation, as
// the number of stored players grows from 1,000 to 1,000,000. Three set-ups: a SQLite file with
// one service instance, a PostgreSQL database with one instance, and the same with four instances
// (in this process, on one database, the load spread over them). Each set-up seeds a database of
// every size, then loads them in turn, round after round; each figure is given with its ratio to
// the same set-up's figure at 1,000 players in the same round (the median round). After the run
// the whole table is printed as Markdown.
//
//   bench_ranking_service --benchmark_filter=Scaling
#include "server/RankingServer.h"
#include "LoadGenerator.h"
#include "SeededStores.h"

#include <benchmark/benchmark.h>
#include <zindrel/Settings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using benchranking::cluster;
using benchranking::Figures;
using benchranking::runLoad;
using benchranking::seededScore;
using benchranking::TempDir;

// The scaling load: a few thousand requests of the four ranking operations, bounded in time too,
// after a shorter one that warms the connections, their prepared plans and the caches.
constexpr int kLoadThreads = 8;
constexpr int kLoadRequests = 8000;
constexpr int kWarmUpRequests = 1000;
constexpr const char* kScalingMix = "top=25,around=25,submit=25,rank=25";
constexpr const char* kScalingOperations[] = {"top", "around", "submit", "rank"};

// One load's time and its overall figures, as the benchmark's.
void showLoad(benchmark::State& state, Figures& f)
{
    state.SetIterationTime(f["seconds"]);
    for (const char* key : {"req_per_s", "p50_us", "p99_us", "errors"}) {
        state.counters[key] = f[key];
    }
}

// Instances of the service over one database; the first seeds it, and the bulk load's pages are
// written out before any load is measured.
struct Deployment {
    std::vector<std::unique_ptr<zsrv::RankingServer>> servers;
    std::string urls;
    std::string error;

    Deployment(const std::string& db, int instances, int players)
    {
        for (int i = 0; i < instances && error.empty(); ++i) {
            zsrv::ServerOptions options;
            options.dbPath = db;
            options.submitKeyAddend = settings::kSubmitKeyAddend;
            options.registrationsPerMinute = 0;
            servers.push_back(std::make_unique<zsrv::RankingServer>(options));
            if (!servers.back()->start(&error)) {
                error = "service did not start: " + error;
                break;
            }
            urls += (urls.empty() ? "" : ",") + servers.back()->baseUrl();
        }
        if (error.empty() && !servers.front()->store().seed(zsrv::gameBoards().front(), players, seededScore)) {
            error = "seeding failed";
        }
        if (error.empty() && zsrv::RankingStore::isPostgresSpec(db) && !cluster().checkpoint()) {
            error = "checkpoint failed";
        }
    }
};

const char* kSetups[] = {"sqlite x1", "postgres x1", "postgres x4"};
constexpr int kSizes[] = {1000, 10000, 100000, 1000000};
// Rounds of the load over every size in turn. A ratio is read within one round, where the sizes
// are measured seconds apart, and the median round's is kept: the machine's load, which moves
// over minutes, then changes the ratios far less than it changes the rates.
constexpr int kRounds = 3;

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What a set-up measured at one size: each figure's median over the rounds, and each figure's
// median ratio to the same round's figure at 1,000 players.
struct SizeResult {
    Figures median;
    Figures ratio;
};

std::map<std::string, std::map<int, SizeResult>>& results()
{
    static std::map<std::string, std::map<int, SizeResult>> all;
    return all;
}

// Arg: set-up (index into kSetups). Every size of the set-up is seeded first, then loaded in
// rounds.
void BM_Scaling(benchmark::State& state)
{
    const int setup = static_cast<int>(state.range(0));
    const bool postgres = setup > 0;
    if (postgres && !cluster().running()) {
        state.SkipWithError(cluster().error().c_str());
        return;
    }
    TempDir dir;
    std::map<int, std::unique_ptr<Deployment>> deployments;
    for (int players : kSizes) {
        static int databases = 0;
        const std::string db =
            postgres ? cluster().createDatabase("scaling" + std::to_string(getpid()) + "_" + std::to_string(databases++))
                     : dir.path + "/ranking-" + std::to_string(players) + ".db";
        auto deployment = std::make_unique<Deployment>(db, setup == 2 ? 4 : 1, players);
        if (!deployment->error.empty()) {
            state.SkipWithError(deployment->error.c_str());
            return;
        }
        runLoad(deployment->urls, players, kLoadThreads, kWarmUpRequests, kScalingMix);
        deployments[players] = std::move(deployment);
    }

    std::map<int, std::vector<Figures>> rounds;
    double seconds = 0, errors = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int players : kSizes) {
                Figures f = runLoad(deployments[players]->urls, players, kLoadThreads, kLoadRequests, kScalingMix);
                if (f["requests"] == 0) {
                    state.SkipWithError("load generator failed");
                    return;
                }
                seconds += f["seconds"];
                errors += f["errors"];
                rounds[players].push_back(f);
            }
        }
        state.SetIterationTime(seconds);
    }

    const std::string name = kSetups[setup];
    for (int players : kSizes) {
        SizeResult& out = results()[name][players];
        for (const auto& [key, value] : rounds[players].front()) {
            std::vector<double> values, ratios;
            for (int round = 0; round < kRounds; ++round) {
                const double here = rounds[players][round][key];
                const double reference = rounds[1000][round][key];
                values.push_back(here);
                if (reference > 0) {
                    ratios.push_back(here / reference);
                }
            }
            out.median[key] = median(values);
            out.ratio[key] = median(ratios);
        }
    }
    // The counters give the million-player figures; the closing table gives every size.
    const SizeResult& million = results()[name][1000000];
    Figures m = million.median, r = million.ratio;
    state.SetLabel(name + ", 1M players");
    state.counters["req_per_s"] = m["req_per_s"];
    state.counters["x_1k"] = r["req_per_s"];
    state.counters["p99_us"] = m["p99_us"];
    state.counters["errors"] = errors; // in every round at every size
    for (const char* op : kScalingOperations) {
        const std::string prefix = std::string(op) + ".";
        state.counters[std::string(op) + "_x_1k"] = r[prefix + "req_per_s"];
    }
}
BENCHMARK(BM_Scaling)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// All six requests of the game at 10,000 players, the registrations unlimited: Arg 0 a SQLite
// file with one instance, 1 a PostgreSQL database with four.
void BM_AllSixOperations(benchmark::State& state)
{
    constexpr int kPlayers = 10000;
    TempDir dir;
    const bool postgres = state.range(0) != 0;
    if (postgres && !cluster().running()) {
        state.SkipWithError(cluster().error().c_str());
        return;
    }
    Deployment deployment(postgres ? cluster().createDatabase("six" + std::to_string(getpid())) : dir.path + "/ranking.db",
                          postgres ? 4 : 1, kPlayers);
    if (!deployment.error.empty()) {
        state.SkipWithError(deployment.error.c_str());
        return;
    }
    for (auto _ : state) {
        Figures f = runLoad(deployment.urls, kPlayers, kLoadThreads, kLoadRequests,
                            "login=10,register=5,top=20,around=20,submit=25,rank=20");
        if (f["requests"] == 0) {
            state.SkipWithError("load generator failed");
            return;
        }
        showLoad(state, f);
        for (const char* op : {"login", "register", "top", "around", "submit", "rank"}) {
            state.counters[std::string(op) + "_per_s"] = f[std::string(op) + ".req_per_s"];
        }
    }
}
BENCHMARK(BM_AllSixOperations)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Submissions that are each a new best, so that each one writes, at 8 and at 64 submitters (the
// Arg). SQLite, one service instance: the durable store, which commits the submissions waiting at
// once together and acknowledges each after their one sync, against one commit per submission
// with synchronous=NORMAL (no sync: a power loss may take back what was acknowledged), the
// reference, and against one durable commit per submission (a sync each). PostgreSQL, one
// instance on the server with fsync on: durable commits against synchronous_commit=off, the
// reference, which shows whether anything of ours keeps the server from committing concurrent
// submissions together. Every load gets a fresh store of 10,000 players; the rounds take the
// set-ups in turn and each ratio to the reference is read within a round, the median kept. The
// table at the end gives every figure.
//
//   bench_ranking_service --benchmark_filter=DurableSubmissions
struct CommitSetup {
    const char* store;
    const char* name;
    bool postgres;
    bool durable;
    bool group; // SQLite's group commit
};
// The first of each store is its reference.
constexpr CommitSetup kCommitSetups[] = {
    {"sqlite", "NORMAL, one commit each", false, false, false},
    {"sqlite", "FULL, one commit each", false, true, false},
    {"sqlite", "FULL, group commit", false, true, true},
    {"postgres", "synchronous_commit=off", true, false, false},
    {"postgres", "durable", true, true, false},
};
constexpr int kCommitPlayers = 10000;
constexpr int kCommitRequests = 12000;
constexpr int kCommitRounds = 3;

struct CommitResult {
    const CommitSetup* setup;
    int submitters;
    Figures median;
    double ratio; // to the store's reference, median over the rounds
};

std::vector<CommitResult>& commitResults()
{
    static std::vector<CommitResult> all;
    return all;
}

// The WAL syncs the PostgreSQL server has made. A backend counts its own when it ends, so read
// this once the service's connections are closed.
double walSyncs()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return std::atof(cluster().query("SELECT wal_sync FROM pg_stat_wal").c_str());
}

// One load of new bests on a fresh store: seeded and warmed up with plain submissions by one
// instance, which is then stopped, and loaded through another. On PostgreSQL the figures include
// the submissions per WAL sync of the load: 1 when every commit syncs alone, more when the
// server commits concurrent ones together.
Figures newBests(const CommitSetup& setup, int submitters, std::string& error)
{
    static int databases = 0;
    TempDir dir;
    zsrv::ServerOptions options;
    if (setup.postgres) {
        options.dbPath = cluster().createDatabase("bests" + std::to_string(getpid()) + "_" + std::to_string(databases++));
        // libpq passes the setting to the server for this client's sessions alone.
        if (!setup.durable && !options.dbPath.empty()) {
            options.dbPath += "&options=-c%20synchronous_commit%3Doff";
        }
    } else {
        options.dbPath = dir.path + "/ranking.db";
    }
    options.durable = setup.durable;
    options.groupCommit = setup.group;
    options.submitKeyAddend = settings::kSubmitKeyAddend;
    {
        zsrv::RankingServer seeder(options);
        if (!seeder.start(&error) || !seeder.store().seed(zsrv::gameBoards().front(), kCommitPlayers, seededScore)) {
            error = "service did not start: " + error;
            return {};
        }
        runLoad(seeder.baseUrl(), kCommitPlayers, submitters, 1000, "submit=100");
    }
    if (setup.postgres && !cluster().checkpoint()) {
        error = "checkpoint failed";
        return {};
    }
    const double syncsBefore = setup.postgres ? walSyncs() : 0;
    Figures f;
    {
        zsrv::RankingServer server(options);
        if (!server.start(&error)) {
            error = "service did not start: " + error;
            return {};
        }
        f = runLoad(server.baseUrl(), kCommitPlayers, submitters, kCommitRequests, "best=100");
    }
    if (setup.postgres) {
        const double syncs = walSyncs() - syncsBefore;
        f["per_sync"] = syncs > 0 ? f["requests"] / syncs : 0;
    }
    return f;
}

void BM_DurableSubmissions(benchmark::State& state)
{
    const int submitters = static_cast<int>(state.range(0));
    const bool havePostgres = cluster().running();
    std::vector<std::vector<Figures>> rounds(std::size(kCommitSetups));
    double seconds = 0, errors = 0;
    for (auto _ : state) {
        for (int round = 0; round < kCommitRounds; ++round) {
            for (size_t s = 0; s < std::size(kCommitSetups); ++s) {
                if (kCommitSetups[s].postgres && !havePostgres) {
                    continue;
                }
                std::string error;
                Figures f = newBests(kCommitSetups[s], submitters, error);
                if (f["requests"] == 0) {
                    state.SkipWithError(error.empty() ? "load generator failed" : error.c_str());
                    return;
                }
                seconds += f["seconds"];
                errors += f["errors"];
                rounds[s].push_back(f);
            }
        }
        state.SetIterationTime(seconds);
    }
    size_t reference = 0;
    for (size_t s = 0; s < std::size(kCommitSetups); ++s) {
        if (s == 0 || std::string(kCommitSetups[s].store) != kCommitSetups[s - 1].store) {
            reference = s;
        }
        if (rounds[s].empty()) {
            continue;
        }
        CommitResult result{&kCommitSetups[s], submitters, {}, 0};
        for (const auto& [key, value] : rounds[s].front()) {
            std::vector<double> values;
            for (const Figures& f : rounds[s]) {
                values.push_back(f.at(key));
            }
            result.median[key] = median(values);
        }
        std::vector<double> ratios;
        for (size_t round = 0; round < rounds[s].size(); ++round) {
            const double base = rounds[reference][round]["req_per_s"];
            if (base > 0) {
                ratios.push_back(rounds[s][round]["req_per_s"] / base);
            }
        }
        result.ratio = median(ratios);
        commitResults().push_back(result);
    }
    // The counters: SQLite's group commit against its reference.
    for (const CommitResult& r : commitResults()) {
        if (r.submitters == submitters && r.setup == &kCommitSetups[2]) {
            state.counters["req_per_s"] = r.median.at("req_per_s");
            state.counters["x_normal"] = r.ratio;
            state.counters["p99_us"] = r.median.at("p99_us");
        }
    }
    state.counters["errors"] = errors;
}
BENCHMARK(BM_DurableSubmissions)->Arg(8)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void printCommitTable()
{
    if (commitResults().empty()) {
        return;
    }
    std::printf("\n| store | submitters | commits | req/s | x reference | p50 ms | p99 ms | errors | per WAL sync |\n"
                "|---|---:|---|---:|---:|---:|---:|---:|---:|\n");
    for (const CommitResult& r : commitResults()) {
        Figures f = r.median;
        std::printf("| %s | %d | %s | %.0f | %.2f | %.1f | %.1f | %.0f |", r.setup->store, r.submitters, r.setup->name,
                    f["req_per_s"], r.ratio, f["p50_us"] / 1000.0, f["p99_us"] / 1000.0, f["errors"]);
        if (r.setup->postgres && r.setup->durable) {
            std::printf(" %.1f |\n", f["per_sync"]);
        } else {
            std::printf(" |\n");
        }
    }
}

// The scaling figures as Markdown: one row per set-up and size, overall then per operation, each
// rate with its ratio to the set-up's rate at 1,000 players.
void printScalingTable()
{
    if (results().empty()) {
        return;
    }
    std::printf("\n| set-up | players | all req/s (x 1k) | p50 / p99 ms");
    for (const char* op : kScalingOperations) {
        std::printf(" | %s req/s (x 1k), p99 ms", op);
    }
    std::printf(" |\n|---|---:|---:|---:");
    for (size_t i = 0; i < std::size(kScalingOperations); ++i) {
        std::printf("|---:");
    }
    std::printf("|\n");
    for (const char* setup : kSetups) {
        auto found = results().find(setup);
        if (found == results().end()) {
            continue;
        }
        auto rate = [](const SizeResult& r, const std::string& key) {
            char text[64];
            const double value = r.median.count(key) ? r.median.at(key) : 0;
            const double ratio = r.ratio.count(key) ? r.ratio.at(key) : 0;
            std::snprintf(text, sizeof text, "%.0f (%.2f)", value, ratio);
            return std::string(text);
        };
        auto ms = [](const SizeResult& r, const std::string& key) {
            return r.median.count(key) ? r.median.at(key) / 1000.0 : 0.0;
        };
        for (const auto& [players, r] : found->second) {
            std::printf("| %s | %d | %s | %.1f / %.1f", setup, players, rate(r, "req_per_s").c_str(), ms(r, "p50_us"),
                        ms(r, "p99_us"));
            for (const char* op : kScalingOperations) {
                const std::string prefix = std::string(op) + ".";
                std::printf(" | %s, %.1f", rate(r, prefix + "req_per_s").c_str(), ms(r, prefix + "p99_us"));
            }
            std::printf(" |\n");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printScalingTable();
    printCommitTable();
    return 0;
}
