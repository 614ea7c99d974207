/*
 * Formats printf-style messages and passes them to a replaceable sink, or to stderr when none is
 * set. One mutex covers both calling and swapping the sink, so it is not replaced in the middle of
 * a call. LogCapture builds on that: it installs a sink that stores lines and puts the previous
 * one back when it is destroyed.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace zen {

namespace {

std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}

LogSink& currentSink()
{
    // Created on first use, so logging from another file's static initialiser works whatever the
    // initialisation order.
    static LogSink sink;
    return sink;
}

void writeLine(std::string_view line)
{
    // Held while the sink runs, so a sink must not log or call setLogSink itself: the mutex is not
    // recursive.
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(line);
    } else {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
}

} // namespace

void logv(const char* format, va_list args)
{
    char small[512];
    va_list copy;
    // Formatting uses up a va_list, and a long message needs a second run, so the first works on a
    // copy.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) {
        return;
    }
    // n leaves out the terminator: 511 characters still fit in the buffer, 512 do not and are
    // formatted again at full size.
    if (static_cast<size_t>(n) < sizeof small) {
        writeLine({small, static_cast<size_t>(n)});
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<size_t>(n));
    writeLine(big);
}

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logv(format, args);
    va_end(args);
}

LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

LogCapture::LogCapture() : m_state(new State)
{
    State* state = m_state;
    m_previous = setLogSink([state](std::string_view line) {
        std::lock_guard lock(state->mutex);
        state->lines.emplace_back(line);
    });
}

LogCapture::~LogCapture()
{
    // Restored before the delete: once setLogSink has had the mutex, no thread is still inside the
    // capturing sink. Nested captures must end in reverse order, or a sink with a deleted state
    // comes back.
    setLogSink(std::move(m_previous));
    delete m_state;
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lines;
}

bool LogCapture::contains(std::string_view fragment) const { return count(fragment) > 0; }

// Counts lines, not occurrences: a line holding the fragment twice adds one, and an empty fragment
// matches each line.
int LogCapture::count(std::string_view fragment) const
{
    std::lock_guard lock(m_state->mutex);
    int n = 0;
    for (const std::string& line : m_state->lines) {
        if (line.find(fragment) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_state->mutex);
    m_state->lines.clear();
}

} // namespace zen
