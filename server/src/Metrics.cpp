/*
 * Counts requests in atomics as they are answered and turns the counts into text when asked. A
 * handler gets its Route once from route() and hands it to request(), which adds to one status
 * count, one latency bucket and the sum of microseconds. exposition() walks the routes under
 * m_mutex and loads each figure on its own, so text made while requests run is not the picture of
 * one instant. Relaxed adds are enough, because no figure is used to order other memory.
 */
#include "Metrics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zsrv {

namespace {

// A label value with its backslashes, quotes and line breaks escaped.
std::string labelValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The shortest text that reads back as the same double ("0.0005", not "0.00050000000000000001").
std::string number(double value)
{
    // 17 significant digits bring back any finite double, so the loop has its match by the last
    // turn; 0.0005 already matches at one digit.
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

void family(std::string& out, const char* name, const char* type, const char* help)
{
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

} // namespace

// Statuses from 100 to 599 are counted apart; any other (a handler's mistake) shares one count
// a route with the others like it, under the route's mutex.
struct Metrics::Route {
    static constexpr int kFirst = 100;
    static constexpr int kLast = 599;
    // One slot for each status: 404 is counted at index 304.
    std::array<std::atomic<uint64_t>, kLast - kFirst + 1> byStatus{};
    std::mutex otherMutex;
    std::map<int, uint64_t> other;
};

Metrics::Metrics() = default;
Metrics::~Metrics() = default;

Metrics::Route& Metrics::route(const std::string& name)
{
    // The lock covers the lookup alone. The reference stays good after it, since each Route has
    // its own allocation and nothing erases from the map.
    std::lock_guard lock(m_mutex);
    auto& route = m_routes[name];
    if (!route) {
        route = std::make_unique<Route>();
    }
    return *route;
}

void Metrics::request(Route& route, int status, std::chrono::microseconds taken)
{
    if (status >= Route::kFirst && status <= Route::kLast) {
        route.byStatus[static_cast<size_t>(status - Route::kFirst)].fetch_add(1, std::memory_order_relaxed);
    } else {
        std::lock_guard lock(route.otherMutex);
        ++route.other[status];
    }
    const double seconds = static_cast<double>(taken.count()) / 1e6;
    // Finds the first bound that is not below the time: 3 ms passes 0.0025 and stops at 0.005,
    // index 3. A time equal to a bound stays in that bucket, as "le" asks, and one above 2.5 s
    // lands in the extra last slot.
    size_t bucket = 0;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) {
        ++bucket;
    }
    m_latency[bucket].fetch_add(1, std::memory_order_relaxed);
    // A negative duration counts as 0; cast to unsigned it would add a huge number to the sum.
    m_latencyMicroseconds.fetch_add(static_cast<uint64_t>(std::max<int64_t>(0, taken.count())),
                                    std::memory_order_relaxed);
}

void Metrics::storeError()
{
    m_storeErrors.fetch_add(1, std::memory_order_relaxed);
}

void Metrics::submission(bool accepted)
{
    (accepted ? m_accepted : m_refused).fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::exposition(size_t openConnections) const
{
    // The order is m_mutex first, then a route's otherMutex. request() holds otherMutex alone, so
    // the two cannot wait for each other.
    std::lock_guard lock(m_mutex);
    std::string out;
    family(out, "zindrel_http_requests_total", "counter", "Requests answered, by route and status.");
    for (const auto& [name, route] : m_routes) {
        std::map<int, uint64_t> counts;
        for (int status = Route::kFirst; status <= Route::kLast; ++status) {
            if (uint64_t n = route->byStatus[static_cast<size_t>(status - Route::kFirst)].load()) {
                counts[status] = n;
            }
        }
        {
            std::lock_guard otherLock(route->otherMutex);
            // The two sources never share a status, so insert() drops nothing, and the map puts
            // them all in order.
            counts.insert(route->other.begin(), route->other.end());
        }
        for (const auto& [status, count] : counts) {
            out += "zindrel_http_requests_total{path=\"" + labelValue(name) + "\",status=\"" +
                   std::to_string(status) + "\"} " + std::to_string(count) + "\n";
        }
    }
    family(out, "zindrel_http_request_duration_seconds", "histogram", "Time from a whole request to its answer.");
    uint64_t cumulative = 0;
    for (size_t i = 0; i < m_latency.size(); ++i) {
        // Each slot holds its own bucket only, while the format wants running totals: 2, 1, 0
        // become 2, 3, 3.
        cumulative += m_latency[i].load();
        const std::string bound = i < kBuckets.size() ? number(kBuckets[i]) : "+Inf";
        out += "zindrel_http_request_duration_seconds_bucket{le=\"" + bound + "\"} " + std::to_string(cumulative) + "\n";
    }
    const double sum = static_cast<double>(m_latencyMicroseconds.load()) / 1e6;
    out += "zindrel_http_request_duration_seconds_sum " + number(sum) + "\n";
    // Reuses the running total, so that the count equals the +Inf bucket even if requests were
    // counted meanwhile.
    out += "zindrel_http_request_duration_seconds_count " + std::to_string(cumulative) + "\n";
    family(out, "zindrel_http_open_connections", "gauge", "Client connections open now.");
    out += "zindrel_http_open_connections " + std::to_string(openConnections) + "\n";
    family(out, "zindrel_store_errors_total", "counter", "Requests the store could not answer.");
    out += "zindrel_store_errors_total " + std::to_string(m_storeErrors.load()) + "\n";
    family(out, "zindrel_submissions_total", "counter", "Score submissions, accepted or refused.");
    out += "zindrel_submissions_total{result=\"accepted\"} " + std::to_string(m_accepted.load()) + "\n";
    out += "zindrel_submissions_total{result=\"refused\"} " + std::to_string(m_refused.load()) + "\n";
    return out;
}

} // namespace zsrv
