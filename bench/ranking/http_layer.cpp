// The service's HTTP layer against the least an HTTP server can do: a fixed-body server written
// here (a thread per connection, one read and one write a request, the same headers and body size
// as the service's reply). The same load generator (ranking-loadgen, kept-alive connections)
// loads both in turn, round after round, with the top-100 list and then the own-rank request of
// seeded players, on a SQLite file of 100,000 players. Each figure is the median over the rounds
// (seven: a machine busy with other work moves single rounds a lot); `ratio` is the service's
// rate over the fixed-body server's in the same round (median).
//
//   bench_ranking_http --benchmark_filter=AgainstFixedBody
//
// The figures, and what they were measured with, are in SCALING.md beside this file.
#include "server/RankingServer.h"
#include "FixedBodyServer.h"
#include "LoadGenerator.h"
#include "SeededStores.h"

#include <benchmark/benchmark.h>
#include <zindrel/Settings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using benchranking::Figures;

constexpr int kPlayers = 100000;
constexpr int kRounds = 7;
constexpr int kRequestsPerLoad = 20000;
constexpr int kLoadSeconds = 30;

Figures runLoad(int port, int threads, const std::string& mix)
{
    return benchranking::runLoad("http://127.0.0.1:" + std::to_string(port), kPlayers, threads, kRequestsPerLoad, mix,
                                 kLoadSeconds);
}

// Sends `request` to the port and answers the reply's body.
std::string fetchBody(int port, const std::string& request)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            got.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    size_t end = got.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : got.substr(end + 4);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Args: the operation (0 the top-100 list, 1 the own rank) and the number of clients.
void BM_AgainstFixedBody(benchmark::State& state)
{
    const bool top = state.range(0) == 0;
    const int clients = static_cast<int>(state.range(1));
    benchranking::TempDir dir;
    zsrv::ServerOptions options;
    options.dbPath = dir.path + "/ranking.db";
    options.submitKeyAddend = settings::kSubmitKeyAddend;
    options.registrationsPerMinute = 0;
    options.maxConnectionsPerAddress = 1024;
    zsrv::RankingServer service(options);
    std::string error;
    if (!service.start(&error) || !service.store().seed(zsrv::gameBoards().front(), kPlayers, benchranking::seededScore)) {
        state.SkipWithError(("service did not start: " + error).c_str());
        return;
    }
    // The reference sends what the service sends the load generator's players.
    const std::string form = "kvs=Zindrel&mode=0&uuid=seed-7&password=pw7";
    const std::string path = top ? zsrv::kTop100Path : zsrv::kOnlyRankPath;
    const std::string body = fetchBody(service.port(), "POST " + path + " HTTP/1.1\r\nHost: b\r\nConnection: close\r\n"
                                                       "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
    if (body.empty()) {
        state.SkipWithError("the service gave no reply to copy");
        return;
    }
    benchranking::FixedBodyServer fixed(body);
    const std::string mix = top ? "top=100" : "rank=100";
    runLoad(service.port(), clients, mix); // warms the store's pages and connections
    runLoad(fixed.port(), clients, mix);

    std::vector<double> serviceRates, fixedRates, ratios, serviceP99, fixedP99;
    double errors = 0, seconds = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Figures reference = runLoad(fixed.port(), clients, mix);
            Figures measured = runLoad(service.port(), clients, mix);
            if (reference["requests"] == 0 || measured["requests"] == 0) {
                state.SkipWithError("load generator failed");
                return;
            }
            fixedRates.push_back(reference["req_per_s"]);
            serviceRates.push_back(measured["req_per_s"]);
            ratios.push_back(measured["req_per_s"] / reference["req_per_s"]);
            serviceP99.push_back(measured["p99_us"]);
            fixedP99.push_back(reference["p99_us"]);
            errors += measured["errors"] + reference["errors"];
            seconds += measured["seconds"];
        }
        state.SetIterationTime(seconds);
    }
    state.SetLabel(std::string(top ? "top 100" : "own rank") + ", " + std::to_string(clients) + " clients");
    state.counters["req_per_s"] = median(serviceRates);
    state.counters["fixed_req_per_s"] = median(fixedRates);
    state.counters["ratio"] = median(ratios);
    state.counters["p99_us"] = median(serviceP99);
    state.counters["fixed_p99_us"] = median(fixedP99);
    state.counters["errors"] = errors;
}
BENCHMARK(BM_AgainstFixedBody)
    ->ArgsProduct({{0, 1}, {8, 64}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
