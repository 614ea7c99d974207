// The service's HTTP layer against the least an HTTP server can do: a fixed-body server written
// here (a thread per connection, one read and one write a request, the same headers and body size
// as the service's reply). The same load generator (ranking-loadgen, kept-alive connections)
// loads both in turn, round after round, with the top-100 list and then the own-rank request of
// seeded players, on a SQLite file of 100,000 players. Each figure is the median over the rounds;
// `ratio` is the service's rate over the fixed-body server's in the same round (median).
//
//   bench_ranking_http --benchmark_filter=AgainstFixedBody
#include "server/RankingServer.h"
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

using Figures = std::map<std::string, double>;

constexpr int kPlayers = 100000;
constexpr int kRounds = 3;
constexpr int kRequestsPerLoad = 20000;
constexpr int kLoadSeconds = 30;

Figures runLoad(int port, int threads, const std::string& mix)
{
    std::string command = std::string(ZINDREL_LOADGEN_EXE) + " --urls http://127.0.0.1:" + std::to_string(port) +
                          " --players " + std::to_string(kPlayers) + " --threads " + std::to_string(threads) +
                          " --requests " + std::to_string(kRequestsPerLoad) + " --seconds " +
                          std::to_string(kLoadSeconds) + " --mix " + mix + " --addend " +
                          std::to_string(settings::kSubmitKeyAddend);
    Figures figures;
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

// The reference: answers every request on a kept-alive connection with the same bytes.
class FixedBodyServer {
public:
    explicit FixedBodyServer(std::string body)
    {
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, SOMAXCONN);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~FixedBodyServer()
    {
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        ::close(m_listen);
        std::lock_guard lock(m_mutex);
        for (int fd : m_fds) {
            ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : m_connections) {
            t.join();
        }
    }
    FixedBodyServer(const FixedBodyServer&) = delete;
    FixedBodyServer& operator=(const FixedBodyServer&) = delete;

    [[nodiscard]] int port() const { return m_port; }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            std::lock_guard lock(m_mutex);
            m_fds.push_back(fd);
            m_connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Reads each request's head and the body its length promises, and answers it.
    void serve(int fd)
    {
        std::string in;
        char buffer[8192];
        for (;;) {
            size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t at = in.find("Content-Length: ");
                size_t length = at < end ? std::strtoul(in.c_str() + at + 16, nullptr, 10) : 0;
                if (in.size() >= end + 4 + length) {
                    in.erase(0, end + 4 + length);
                    if (::send(fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL) != ssize_t(m_reply.size())) {
                        break;
                    }
                    continue;
                }
            }
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            in.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
    }

    std::string m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_fds;
    std::vector<std::thread> m_connections;
};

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
    FixedBodyServer fixed(body);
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
