/*
 * Turns the record of an answered request into one line of text and appends it to a file or to
 * standard error. A single mutex guards the stream and its path, so writers and a rotation can run
 * on different threads. The line is built before the lock is taken, which keeps the locked part
 * down to the output itself. Until open has succeeded there is no stream, and records are dropped.
 */
#include "AccessLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zsrv {

namespace {

constexpr size_t kMaxPathBytes = 256;

// The limit counts bytes of input, not of output: each may grow to three characters, as a space
// does to "%20". Text of exactly limit bytes is written whole, and one byte more adds "...". Empty
// text becomes "-" so that the column is still there.
void appendEscaped(std::string& out, const std::string& text, size_t limit)
{
    static const char* const hex = "0123456789ABCDEF";
    size_t written = 0;
    for (unsigned char c : text) {
        if (written >= limit) {
            out += "...";
            return;
        }
        if (c <= 0x20 || c >= 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
        ++written;
    }
    if (text.empty()) {
        out += '-';
    }
}

// Mode "a" puts every write at the end of the file, and "e" closes the descriptor on exec.
std::FILE* openFile(const std::string& path, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "ae");
    if (file == nullptr && error) {
        *error = "cannot open the access log " + path + ": " + std::strerror(errno);
    }
    return file;
}

} // namespace

std::string accessLine(const AccessRecord& r)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(r.time.time_since_epoch());
    // The type is spelt out in full because inside its own initializer the plain name already
    // means the variable.
    const std::time_t seconds = static_cast<std::time_t>(duration_cast<std::chrono::seconds>(sinceEpoch).count());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char millis[8];
    // The remainder gives the milliseconds: a count of 1700000000123 leaves 123, written ".123Z".
    std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(sinceEpoch.count() % 1000));

    std::string line = std::string(stamp) + millis + " ";
    appendEscaped(line, r.client, 64);
    line += ' ';
    appendEscaped(line, r.method, 16);
    line += ' ';
    appendEscaped(line, r.path, kMaxPathBytes);
    line += ' ' + std::to_string(r.status) + ' ' + std::to_string(r.bytes) + ' ' + std::to_string(r.micros);
    return line;
}

AccessLog::~AccessLog()
{
    if (m_file != nullptr && m_file != stderr) {
        std::fclose(m_file);
    }
}

bool AccessLog::open(const std::string& target, std::string* error)
{
    std::lock_guard lock(m_mutex);
    if (target == "-") {
        // An empty path marks standard error, and reopen then has nothing to do.
        m_path.clear();
        m_file = stderr;
        return true;
    }
    std::FILE* file = openFile(target, error);
    if (file == nullptr) {
        return false;
    }
    m_path = target;
    m_file = file;
    return true;
}

bool AccessLog::reopen(std::string* error)
{
    std::lock_guard lock(m_mutex);
    if (m_path.empty()) {
        return true;
    }
    std::FILE* file = openFile(m_path, error);
    if (file == nullptr) {
        return false;
    }
    // A path is set, so this stream came from openFile and is not stderr. It is closed only now
    // that its successor is open.
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
    m_file = file;
    return true;
}

void AccessLog::write(const AccessRecord& record)
{
    std::string line = accessLine(record) + "\n";
    std::lock_guard lock(m_mutex);
    if (m_file != nullptr) {
        std::fwrite(line.data(), 1, line.size(), m_file);
        // Flushed per line, so that a record does not wait in the buffer.
        std::fflush(m_file);
    }
}

} // namespace zsrv
