// The debug log: printf formats, one replaceable sink (standard error by default).
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zen {

// Receives one finished line, without its trailing newline. Called from whichever thread logs;
// the log serialises calls to the sink.
using LogSink = std::function<void(std::string_view line)>;

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logv(const char* format, va_list args);

// Installs a sink and returns the previous one; an empty sink restores standard error.
LogSink setLogSink(LogSink sink);

// Collects every line logged while it lives, then puts the previous sink back. For tests and
// tools that need to look at what was logged.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] std::vector<std::string> lines() const;
    [[nodiscard]] bool contains(std::string_view fragment) const;
    [[nodiscard]] int count(std::string_view fragment) const;
    void clear();

private:
    struct State;
    State* m_state;
    LogSink m_previous;
};

} // namespace zen
