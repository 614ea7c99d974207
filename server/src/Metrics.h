// The service's figures in the Prometheus text format, version 0.0.4: requests by route and status,
// a latency histogram, open connections, store errors, submissions accepted and refused.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace zsrv {

class Metrics {
public:
    // Upper bounds of the latency histogram's buckets, in seconds (+Inf follows).
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

    // The counts of one route, kept for the Metrics' life.
    struct Route;

    Metrics();
    ~Metrics();
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    // `route` is the path a handler is registered for (a prefix for a family of paths), never the
    // path of the request, so that a client cannot make new series. A handler looks its route up
    // once and counts every request with it, so that a request takes no lock here.
    Route& route(const std::string& name);
    void request(Route& route, int status, std::chrono::microseconds taken);
    void request(const std::string& name, int status, std::chrono::microseconds taken)
    {
        request(route(name), status, taken);
    }
    void storeError();
    void submission(bool accepted);

    [[nodiscard]] std::string exposition(size_t openConnections) const;

private:
    mutable std::mutex m_mutex; // guards the map of routes, never their counts
    std::map<std::string, std::unique_ptr<Route>> m_routes;
    std::array<std::atomic<uint64_t>, kBuckets.size() + 1> m_latency{};
    std::atomic<uint64_t> m_latencyMicroseconds{0};
    std::atomic<uint64_t> m_storeErrors{0};
    std::atomic<uint64_t> m_accepted{0};
    std::atomic<uint64_t> m_refused{0};
};

} // namespace zsrv
