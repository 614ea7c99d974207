// A small HTTP/1.1 server for the ranking service. A few threads share every connection; each
// request is read whole, under a deadline, and its handler runs on the thread that read its last
// byte, so a client that trickles its bytes, or never sends them, costs a socket and a timer until
// its deadline, never a thread. Requests on one connection are answered in order.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zsrv {

struct HttpRequest {
    std::string method;
    std::string path;  // without the query
    std::string query; // after '?', still encoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The client's address: the peer's, or for a peer that is a trusted proxy, the one it
    // forwarded for.
    std::string remoteAddress;

    // The first header of that name (case-insensitive), or nothing.
    [[nodiscard]] std::optional<std::string> header(const std::string& name) const;
    // A decoded query parameter, or nothing when it is absent or malformed.
    [[nodiscard]] std::optional<std::string> param(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    // A body kept elsewhere and shared between replies, sent instead of `body` when set.
    std::shared_ptr<const std::string> sharedBody;
    // Further header lines, each name with its value.
    std::vector<std::pair<std::string, std::string>> headers;
    // Promise the body's length, then close without sending it (a fault for tests).
    bool dropBody = false;

    void set(int code, std::string content, std::string type)
    {
        status = code;
        body = std::move(content);
        contentType = std::move(type);
    }
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

struct HttpLimits {
    size_t maxBodyBytes = 4096;
    size_t maxHeaderBytes = 8192;
    // From the first byte of a request (or the connection's opening) to its last byte; also the
    // time a reply may take to leave.
    std::chrono::milliseconds requestTimeout{5000};
    // How long a kept-alive connection may wait for its next request.
    std::chrono::milliseconds idleTimeout{5000};
    // 0: as many as the open-file limit leaves room for (listen() raises that limit as far as
    // the system lets it).
    size_t maxConnections = 0;
    // Not counted for trusted proxies, whose connections carry many clients.
    size_t maxConnectionsPerAddress = 64;
    int workers = 8;
    // Peers (addresses or CIDR ranges, IPv4 or IPv6) whose X-Forwarded-For names the client.
    std::vector<std::string> trustedProxies;
};

class HttpServer {
public:
    explicit HttpServer(HttpLimits limits = {});
    ~HttpServer(); // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routes are set before listen(). An unknown path answers 404, a known one with another
    // method 405.
    void route(const std::string& method, const std::string& path, HttpHandler handler);
    // Every path below `prefix` that no exact route takes; the longest prefix wins.
    void routePrefix(const std::string& method, const std::string& prefix, HttpHandler handler);

    // Binds (port 0: any free port) and starts the threads; false with the reason on failure.
    [[nodiscard]] bool listen(const std::string& host, int port, std::string* error = nullptr);
    [[nodiscard]] int port() const;
    // Client connections open at this moment.
    [[nodiscard]] size_t openConnections() const;
    // The connection cap in force once listening.
    [[nodiscard]] size_t maxConnections() const;
    // Closes every connection and joins the threads; a handler still running is waited for.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace zsrv
