// The service's access log: one line per answered request,
//   2026-12-25T20:30:00.123Z 192.0.2.7 POST /dravik/login.php 200 95 412
// (time in UTC, client address, method, path, status, body bytes, microseconds taken). Only the
// path is written, never the query or the body, so no identifier, password or key reaches it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace zsrv {

struct AccessRecord {
    std::chrono::system_clock::time_point time;
    std::string client;
    std::string method;
    std::string path;
    int status = 0;
    size_t bytes = 0;
    int64_t micros = 0;
};

// The line for a record, without its newline. Bytes of the fields outside printable ASCII, and
// spaces, are written as %XX (the path arrives still encoded, so its own escapes stay as they
// are), so that a line always has its seven fields and no terminal codes; a long path is cut short.
[[nodiscard]] std::string accessLine(const AccessRecord& record);

class AccessLog {
public:
    AccessLog() = default;
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // "-" writes to standard error; anything else is a file, appended to. False with the reason
    // when the file cannot be opened.
    [[nodiscard]] bool open(const std::string& target, std::string* error = nullptr);
    // Opens the file again under its name, after a rotation has moved it away; the old one stays
    // in use when that fails.
    [[nodiscard]] bool reopen(std::string* error = nullptr);
    void write(const AccessRecord& record);

private:
    std::mutex m_mutex;
    std::string m_path; // empty: standard error
    std::FILE* m_file = nullptr;
};

} // namespace zsrv
