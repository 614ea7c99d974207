#include "HttpRequestReader.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/core/string.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace zsrv {

namespace http = boost::beast::http;

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Splits an origin-form or absolute-form target into path and query; false for any other form.
bool splitTarget(std::string_view target, std::string& path, std::string& query)
{
    if (target.empty()) {
        return false;
    }
    if (target.front() != '/') {
        size_t scheme = target.find("://");
        if (scheme == std::string_view::npos ||
            !(boost::beast::iequals(target.substr(0, scheme), "http") ||
              boost::beast::iequals(target.substr(0, scheme), "https"))) {
            return false;
        }
        std::string_view rest = target.substr(scheme + 3);
        size_t slash = rest.find_first_of("/?");
        if (slash == 0) {
            return false; // no authority
        }
        target = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
        if (target.front() == '?') {
            path = "/";
            query = std::string(target.substr(1));
            return true;
        }
    }
    size_t question = target.find('?');
    path = std::string(target.substr(0, question));
    query = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
    return true;
}

int statusOf(boost::beast::error_code ec)
{
    if (ec == http::error::header_limit) {
        return 431;
    }
    if (ec == http::error::body_limit) {
        return 413;
    }
    return 400;
}

// Whether the request line names a well-formed HTTP version other than 1.0 and 1.1.
bool otherVersion(std::string_view head)
{
    std::string_view line = head.substr(0, head.find('\r'));
    std::string_view version = line.substr(line.rfind(' ') + 1);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return version.size() == 8 && version.substr(0, 5) == "HTTP/" && digit(version[5]) && version[6] == '.' &&
           digit(version[7]) && version != "HTTP/1.0" && version != "HTTP/1.1";
}

bool isTokenChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether `ext` is well-formed chunk extensions, all of it:
//   *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] ), read and then dropped.
bool validExtensions(std::string_view ext)
{
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < ext.size() && isSpace(ext[i])) {
            ++i;
        }
    };
    auto token = [&] {
        const size_t from = i;
        while (i < ext.size() && isTokenChar(static_cast<unsigned char>(ext[i]))) {
            ++i;
        }
        return i > from;
    };
    for (;;) {
        skipSpace();
        if (i == ext.size()) {
            return true;
        }
        if (ext[i] != ';') {
            return false;
        }
        ++i;
        skipSpace();
        if (!token()) {
            return false;
        }
        skipSpace();
        if (i == ext.size() || ext[i] != '=') {
            continue;
        }
        ++i;
        skipSpace();
        if (i < ext.size() && ext[i] == '"') {
            // Text and escaped pairs up to the closing quote, which must be on this line.
            for (++i;; ++i) {
                if (i == ext.size()) {
                    return false;
                }
                const auto c = static_cast<unsigned char>(ext[i]);
                if (c == '"') {
                    ++i;
                    break;
                }
                if (c == '\\') {
                    if (++i == ext.size()) {
                        return false;
                    }
                    const auto escaped = static_cast<unsigned char>(ext[i]);
                    if (escaped != '\t' && (escaped < 0x20 || escaped == 0x7f)) {
                        return false;
                    }
                } else if (c != '\t' && (c < 0x20 || c == 0x7f)) {
                    return false;
                }
            }
        } else if (!token()) {
            return false;
        }
    }
}

// Whether `line` (without its CRLF) may be a trailer field: a name, a colon, a value of visible
// characters, spaces and tabs.
bool validTrailer(std::string_view line)
{
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        if (!isTokenChar(static_cast<unsigned char>(line[i]))) {
            return false;
        }
    }
    for (char ch : line.substr(colon + 1)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 0x20 || c == 0x7f)) {
            return false;
        }
    }
    return true;
}

} // namespace

struct HttpRequestReader::Impl {
    using Parser = http::request_parser<http::string_body>;

    explicit Impl(const HttpLimits& l) : limits(l) {}

    HttpLimits limits;
    std::string buffer;
    size_t filled = 0;   // bytes of `buffer` that arrived
    size_t start = 0;    // where the current request begins
    // The head scan, resumed where the last call stopped.
    size_t scanned = 0;  // next byte to look at
    size_t lineStart = 0;
    bool firstLine = true;
    bool colonSeen = false;
    bool headDone = false;
    std::optional<Parser> parser;
    std::string path, query; // of the request being read, once its head is checked
    // A chunked body is read here, not by the parser, so that every chunk line is judged whole
    // and on its own, however its bytes came.
    enum class Chunk { Size, Data, DataEnd, Trailer, Done };
    bool chunked = false;
    Chunk chunk = Chunk::Size;
    size_t chunkLeft = 0;
    size_t trailerBytes = 0;
    std::string chunkedBody;
    bool continueAsked = false;
    bool failed = false;

    std::string_view pending() const { return {buffer.data() + start, filled - start}; }

    void beginRequest()
    {
        // Drop what earlier requests used, so the buffer holds one request's bytes at most.
        buffer.erase(0, start);
        filled -= start;
        start = scanned = lineStart = 0;
        firstLine = true;
        colonSeen = false;
        headDone = false;
        parser.reset();
        chunked = false;
        chunk = Chunk::Size;
        chunkLeft = 0;
        trailerBytes = 0;
        chunkedBody.clear();
        continueAsked = false;
    }

    // The line that begins at `start`, without its CRLF, once it has come whole. A line longer
    // than `cap` is refused with `tooLong` whether or not its end has come.
    enum class Line { Whole, NeedMore, Refused };
    Line takeLine(size_t cap, int tooLong, std::string_view& line, int& status)
    {
        const size_t window = std::min(filled - start, cap + 2);
        const char* from = buffer.data() + start;
        const auto* lf = static_cast<const char*>(std::memchr(from, '\n', window));
        if (lf == nullptr) {
            if (window == cap + 2) {
                status = tooLong;
                return Line::Refused;
            }
            return Line::NeedMore;
        }
        line = std::string_view(from, static_cast<size_t>(lf - from));
        if (line.empty() || line.back() != '\r' || line.substr(0, line.size() - 1).find('\r') != std::string_view::npos) {
            status = 400; // a bare LF, or a CR that does not end the line
            return Line::Refused;
        }
        line.remove_suffix(1);
        start += line.size() + 2;
        return Line::Whole;
    }

    // Reads what has come of a chunked body; 0 while it is well-formed so far, else the status to
    // refuse it with. Extensions and trailers are checked and dropped.
    int readChunks()
    {
        while (chunk != Chunk::Done) {
            if (chunk == Chunk::Data) {
                const size_t n = std::min(chunkLeft, filled - start);
                if (n == 0) {
                    return 0;
                }
                chunkedBody.append(buffer, start, n);
                start += n;
                chunkLeft -= n;
                if (chunkLeft == 0) {
                    chunk = Chunk::DataEnd;
                }
                continue;
            }
            if (chunk == Chunk::DataEnd) {
                if (filled - start < 2) {
                    return filled > start && buffer[start] != '\r' ? 400 : 0;
                }
                if (buffer[start] != '\r' || buffer[start + 1] != '\n') {
                    return 400;
                }
                start += 2;
                chunk = Chunk::Size;
                continue;
            }
            std::string_view line;
            int status = 0;
            const bool trailer = chunk == Chunk::Trailer;
            const size_t cap = trailer ? limits.maxHeaderBytes - std::min(trailerBytes, limits.maxHeaderBytes) : limits.maxHeaderBytes;
            switch (takeLine(cap, trailer ? 431 : 400, line, status)) {
            case Line::NeedMore:
                return 0;
            case Line::Refused:
                return status;
            case Line::Whole:
                break;
            }
            if (trailer) {
                if (line.empty()) {
                    chunk = Chunk::Done;
                } else if (!validTrailer(line)) {
                    return 400;
                } else if ((trailerBytes += line.size() + 2) > limits.maxHeaderBytes) {
                    return 431;
                }
                continue;
            }
            // The hex digits, then extensions; a size too long to count is over any limit.
            size_t size = 0;
            const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
            const auto digits = static_cast<size_t>(end - line.data());
            if (digits == 0 || !validExtensions(line.substr(digits))) {
                return 400;
            }
            if (ec == std::errc::result_out_of_range || size > limits.maxBodyBytes - chunkedBody.size()) {
                return 413;
            }
            chunkLeft = size;
            chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
        }
        return 0;
    }

    // Scans for the end of the head; 0 while it has not come, -1 when the head is malformed.
    int scanHead()
    {
        if (firstLine && scanned <= start) {
            // Empty lines before a request line are ignored (some clients end a body with one).
            while (filled - start >= 2 && buffer[start] == '\r' && buffer[start + 1] == '\n') {
                start += 2;
            }
            if (filled - start == 1 && buffer[start] == '\r') {
                return 0;
            }
            scanned = lineStart = start;
        }
        // No further than one byte past the cap: however the bytes came, a head that long is
        // refused for its length and not for what follows.
        const size_t until = std::min(filled, start + limits.maxHeaderBytes + 1);
        for (; scanned < until; ++scanned) {
            const char c = buffer[scanned];
            if (c == '\n') {
                if (scanned == start || buffer[scanned - 1] != '\r') {
                    return -1; // a bare LF
                }
                if (scanned - lineStart == 1 && !firstLine) {
                    ++scanned;
                    return 1; // the empty line that ends the head
                }
                firstLine = false;
                colonSeen = false;
                lineStart = scanned + 1;
                continue;
            }
            if (scanned > lineStart && buffer[scanned - 1] == '\r') {
                return -1; // a CR that does not end a line
            }
            if (firstLine) {
                continue;
            }
            if (scanned == lineStart && isSpace(c)) {
                return -1; // a folded line
            }
            if (!colonSeen) {
                if (c == ':') {
                    colonSeen = true;
                } else if (isSpace(c)) {
                    return -1; // space inside or after a field name
                }
            }
        }
        return 0;
    }

    Result refuse(int status)
    {
        failed = true;
        return {Step::Refuse, status, false};
    }

    // Checks what the parser cannot: the version, the target's form, Host, the codings.
    int checkHead(const Parser::value_type& m, std::string& path, std::string& query)
    {
        if (m.version() != 10 && m.version() != 11) {
            return 505;
        }
        if (!splitTarget(m.target(), path, query)) {
            return 400;
        }
        const auto hosts = m.count(http::field::host);
        if ((m.version() == 11 && hosts != 1) || hosts > 1) {
            return 400;
        }
        if (m.count(http::field::transfer_encoding) > 0) {
            // Only chunked, alone, is read; and HTTP/1.0 has no transfer codings.
            if (m.version() == 10) {
                return 400;
            }
            auto value = trimmed(m[http::field::transfer_encoding]);
            if (!boost::beast::iequals(value, "chunked")) {
                return 501;
            }
        }
        return 0;
    }

    bool keepAliveOf(const Parser::value_type& m)
    {
        bool close = false, keep = false;
        for (auto [f, end] = m.equal_range(http::field::connection); f != end; ++f) {
            for (auto token : http::token_list(f->value())) {
                close = close || boost::beast::iequals(token, "close");
                keep = keep || boost::beast::iequals(token, "keep-alive");
            }
        }
        return !close && (m.version() == 11 || keep);
    }

    Result next(HttpRequest& request)
    {
        if (failed) {
            return {Step::Refuse, 400, false};
        }
        if (!headDone) {
            int scan = scanHead();
            if (scan < 0) {
                return refuse(400);
            }
            const size_t headBytes = (scan > 0 ? scanned : filled) - start;
            if (headBytes > limits.maxHeaderBytes) {
                return refuse(431);
            }
            if (scan == 0) {
                return {};
            }
            headDone = true;
            if (otherVersion(std::string_view(buffer.data() + start, scanned - start))) {
                return refuse(505);
            }
            parser.emplace();
            parser->eager(true);
            parser->header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes + 4));
            parser->body_limit(limits.maxBodyBytes);
            // The head alone first, so that it is judged before any of the body is read.
            boost::beast::error_code ec;
            start += parser->put(boost::asio::buffer(buffer.data() + start, scanned - start), ec);
            if (ec && ec != http::error::need_more) {
                return refuse(statusOf(ec));
            }
            if (!parser->is_header_done()) {
                // The whole head was there: a parser that wants more of it found the request line
                // malformed before its end.
                return refuse(400);
            }
            if (int status = checkHead(parser->get(), path, query); status != 0) {
                return refuse(status);
            }
            chunked = parser->chunked();
        }
        if (chunked) {
            if (int status = readChunks(); status != 0) {
                return refuse(status);
            }
        }
        while (!chunked && start < filled && !parser->is_done()) {
            boost::beast::error_code ec;
            size_t used = parser->put(boost::asio::buffer(buffer.data() + start, filled - start), ec);
            start += used;
            if (ec == http::error::need_more) {
                break;
            }
            if (ec) {
                return refuse(statusOf(ec));
            }
            if (used == 0) {
                break;
            }
        }
        const auto& m = parser->get();
        if (chunked ? chunk != Chunk::Done : !parser->is_done()) {
            // HTTP/1.0 clients never wait for it.
            if (m.version() == 11 && !continueAsked && boost::beast::iequals(trimmed(m[http::field::expect]), "100-continue")) {
                continueAsked = true;
                return {Step::Continue, 100, false};
            }
            return {};
        }
        auto message = parser->release();
        request.method = std::string(message.method_string());
        request.path = std::move(path);
        request.query = std::move(query);
        request.headers.clear();
        for (const auto& f : message) {
            request.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        }
        request.body = chunked ? std::move(chunkedBody) : std::move(message.body());
        Result result{Step::Request, 0, keepAliveOf(message)};
        beginRequest();
        return result;
    }
};

HttpRequestReader::HttpRequestReader(const HttpLimits& limits) : m_impl(std::make_unique<Impl>(limits)) {}

HttpRequestReader::~HttpRequestReader() = default;

char* HttpRequestReader::prepare(size_t n)
{
    Impl& d = *m_impl;
    if (d.buffer.size() < d.filled + n) {
        d.buffer.resize(d.filled + n);
    }
    return d.buffer.data() + d.filled;
}

void HttpRequestReader::commit(size_t n) { m_impl->filled += n; }

void HttpRequestReader::append(const char* bytes, size_t n)
{
    std::copy(bytes, bytes + n, prepare(n));
    commit(n);
}

HttpRequestReader::Result HttpRequestReader::next(HttpRequest& request) { return m_impl->next(request); }

bool HttpRequestReader::partial() const
{
    const Impl& d = *m_impl;
    if (d.headDone) {
        return true;
    }
    for (size_t i = d.start; i < d.filled; ++i) {
        if (d.buffer[i] != '\r' && d.buffer[i] != '\n') {
            return true;
        }
    }
    return false;
}

} // namespace zsrv
