// Frames the requests of one connection from the bytes it sends, however they are split: heads
// are checked strictly (a line must end in CRLF, no folded lines, no space before a colon, one
// Host in HTTP/1.1, one length), bodies are read by length or in chunks, and several requests in
// one read come out one by one, in order. No socket here, so the framing can be driven by tests
// and fuzzers alike.
#pragma once

#include "HttpServer.h"

#include <cstddef>
#include <memory>
#include <string>

namespace zsrv {

class HttpRequestReader {
public:
    explicit HttpRequestReader(const HttpLimits& limits);
    ~HttpRequestReader();
    HttpRequestReader(const HttpRequestReader&) = delete;
    HttpRequestReader& operator=(const HttpRequestReader&) = delete;

    // Room for `n` more bytes; commit() says how many of them arrived.
    char* prepare(size_t n);
    void commit(size_t n);
    void append(const char* bytes, size_t n);

    enum class Step {
        NeedMore, // no whole request yet
        Continue, // the head asks for "100 Continue" before its body is sent (answered once)
        Request,  // `request` and `keepAlive` are set; the bytes after it stay for the next call
        Refuse,   // `status` says why; the connection cannot be read further
    };
    struct Result {
        Step step = Step::NeedMore;
        int status = 0;
        bool keepAlive = false;
    };
    // The next step; `request` is filled for Step::Request.
    Result next(HttpRequest& request);

    // Whether some bytes of a request that has not come whole are buffered.
    [[nodiscard]] bool partial() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace zsrv
