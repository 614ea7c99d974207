#include "Metrics.h"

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

void Metrics::request(const std::string& route, int status, std::chrono::microseconds taken)
{
    const double seconds = static_cast<double>(taken.count()) / 1e6;
    std::lock_guard lock(m_mutex);
    ++m_requests[{route, status}];
    size_t bucket = 0;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) {
        ++bucket;
    }
    ++m_latency[bucket];
    m_latencySum += seconds;
}

void Metrics::storeError()
{
    std::lock_guard lock(m_mutex);
    ++m_storeErrors;
}

void Metrics::submission(bool accepted)
{
    std::lock_guard lock(m_mutex);
    ++(accepted ? m_accepted : m_refused);
}

std::string Metrics::exposition(size_t openConnections) const
{
    std::lock_guard lock(m_mutex);
    std::string out;
    family(out, "zindrel_http_requests_total", "counter", "Requests answered, by route and status.");
    for (const auto& [key, count] : m_requests) {
        out += "zindrel_http_requests_total{path=\"" + labelValue(key.first) + "\",status=\"" +
               std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    }
    family(out, "zindrel_http_request_duration_seconds", "histogram", "Time from a whole request to its answer.");
    uint64_t cumulative = 0;
    for (size_t i = 0; i < m_latency.size(); ++i) {
        cumulative += m_latency[i];
        const std::string bound = i < kBuckets.size() ? number(kBuckets[i]) : "+Inf";
        out += "zindrel_http_request_duration_seconds_bucket{le=\"" + bound + "\"} " + std::to_string(cumulative) + "\n";
    }
    out += "zindrel_http_request_duration_seconds_sum " + number(m_latencySum) + "\n";
    out += "zindrel_http_request_duration_seconds_count " + std::to_string(cumulative) + "\n";
    family(out, "zindrel_http_open_connections", "gauge", "Client connections open now.");
    out += "zindrel_http_open_connections " + std::to_string(openConnections) + "\n";
    family(out, "zindrel_store_errors_total", "counter", "Requests the store could not answer.");
    out += "zindrel_store_errors_total " + std::to_string(m_storeErrors) + "\n";
    family(out, "zindrel_submissions_total", "counter", "Score submissions, accepted or refused.");
    out += "zindrel_submissions_total{result=\"accepted\"} " + std::to_string(m_accepted) + "\n";
    out += "zindrel_submissions_total{result=\"refused\"} " + std::to_string(m_refused) + "\n";
    return out;
}

} // namespace zsrv
