// The service's figures in the Prometheus text format, version 0.0.4: requests by route and status,
// a latency histogram, open connections, store errors, submissions accepted and refused.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace zsrv {

class Metrics {
public:
    // Upper bounds of the latency histogram's buckets, in seconds (+Inf follows).
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

    // `route` is the path a handler is registered for (a prefix for a family of paths), never the
    // path of the request, so that a client cannot make new series.
    void request(const std::string& route, int status, std::chrono::microseconds taken);
    void storeError();
    void submission(bool accepted);

    [[nodiscard]] std::string exposition(size_t openConnections) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, int>, uint64_t> m_requests;
    std::array<uint64_t, kBuckets.size() + 1> m_latency{};
    double m_latencySum = 0;
    uint64_t m_storeErrors = 0;
    uint64_t m_accepted = 0;
    uint64_t m_refused = 0;
};

} // namespace zsrv
