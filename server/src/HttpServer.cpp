#include "HttpServer.h"

#include "server/FormCodec.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zsrv {

namespace {

using Clock = std::chrono::steady_clock;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

const char* reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

std::string head(int status, const std::string& type, size_t length, bool keepAlive,
                 const std::vector<std::pair<std::string, std::string>>& headers = {})
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    if (!type.empty()) {
        out += "Content-Type: " + type + "\r\n";
    }
    for (const auto& [name, value] : headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + std::to_string(length) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return out;
}

// An answer the server gives itself (limits, malformed requests): always closes.
std::string refusal(int status) { return head(status, {}, 0, false); }

void closeQuietly(int fd)
{
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace

std::optional<std::string> HttpRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> HttpRequest::param(const std::string& name) const
{
    // A query string is a form body by another name; a malformed one has no parameters.
    // Repeated names are accepted here (first wins), unlike in a form body.
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        std::string_view pair(query.data() + start, end - start);
        auto fields = parseForm(pair);
        if (fields) {
            auto it = fields->find(name);
            if (it != fields->end()) {
                return it->second;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

struct HttpServer::Impl {
    enum class Phase { Reading, Handling, Writing };

    struct Connection {
        int fd = -1;
        std::string address;
        Phase phase = Phase::Reading;
        std::string in;
        std::string out;
        size_t written = 0;
        bool closeAfterWrite = false;
        bool continueSent = false;
        Clock::time_point deadline;
        bool idle = true; // no byte of the next request yet
    };

    struct Job {
        uint64_t id;
        HttpRequest request;
        bool keepAlive;
    };

    struct Done {
        uint64_t id;
        std::string bytes;
        bool close;
    };

    explicit Impl(HttpLimits l) : limits(l) {}

    HttpLimits limits;
    std::map<std::string, std::map<std::string, HttpHandler>> routes;   // path -> method -> handler
    std::map<std::string, std::map<std::string, HttpHandler>> prefixes; // prefix -> method -> handler

    int listenFd = -1;
    int wakeFd = -1;
    int boundPort = 0;
    std::thread loop;
    std::vector<std::thread> workers;
    std::atomic<bool> stopping{false};

    // Owned by the loop thread.
    std::unordered_map<uint64_t, Connection> connections;
    std::unordered_map<std::string, size_t> perAddress;
    uint64_t nextId = 1;

    std::mutex mutex; // guards jobs and done, and is held to set stopping
    std::condition_variable jobReady;
    std::deque<Job> jobs;
    std::deque<Done> done;

    void wake()
    {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    void run();
    void accept();
    void drop(uint64_t id);
    void readFrom(uint64_t id, Connection& c);
    void writeTo(uint64_t id, Connection& c);
    // Looks for a whole request in the connection's buffer; queues it, refuses it, or waits.
    void parse(uint64_t id, Connection& c);
    void refuse(Connection& c, int status);
    void finishJobs();
    void work();
    std::string answer(const HttpRequest& request, bool keepAlive, bool& close);
};

HttpServer::HttpServer(HttpLimits limits) : m_impl(std::make_unique<Impl>(limits)) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::route(const std::string& method, const std::string& path, HttpHandler handler)
{
    m_impl->routes[path][method] = std::move(handler);
}

void HttpServer::routePrefix(const std::string& method, const std::string& prefix, HttpHandler handler)
{
    m_impl->prefixes[prefix][method] = std::move(handler);
}

int HttpServer::port() const { return m_impl->boundPort; }

bool HttpServer::listen(const std::string& host, int port, std::string* error)
{
    Impl& d = *m_impl;
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        closeQuietly(d.listenFd);
        d.listenFd = -1;
        return false;
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        return fail("cannot resolve " + host);
    }
    for (addrinfo* a = found; a != nullptr && d.listenFd < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            d.listenFd = fd;
        } else {
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    if (d.listenFd < 0) {
        return fail("cannot bind " + host + ":" + service);
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(d.listenFd, reinterpret_cast<sockaddr*>(&bound), &length);
    d.boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                              : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
    d.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d.wakeFd < 0) {
        return fail("cannot create the wake-up descriptor");
    }
    d.stopping = false;
    for (int i = 0; i < std::max(1, d.limits.workers); ++i) {
        d.workers.emplace_back([&d] { d.work(); });
    }
    d.loop = std::thread([&d] { d.run(); });
    return true;
}

void HttpServer::stop()
{
    Impl& d = *m_impl;
    if (!d.loop.joinable()) {
        return;
    }
    {
        // Under the workers' mutex: a worker between its look at `stopping` and its wait would
        // otherwise miss the notification and sleep through the join.
        std::lock_guard lock(d.mutex);
        d.stopping = true;
    }
    d.wake();
    d.jobReady.notify_all();
    d.loop.join();
    for (std::thread& t : d.workers) {
        t.join();
    }
    d.workers.clear();
    closeQuietly(d.listenFd);
    closeQuietly(d.wakeFd);
    d.listenFd = d.wakeFd = -1;
}

void HttpServer::Impl::run()
{
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    std::optional<Clock::time_point> drainUntil;
    for (;;) {
        if (stopping) {
            // Stopping: nothing new is read, but requests already being answered are finished
            // and their replies sent, within a bounded time.
            if (!drainUntil) {
                drainUntil = Clock::now() + limits.requestTimeout;
            }
            std::vector<uint64_t> waiting;
            for (auto& [id, c] : connections) {
                if (c.phase == Phase::Reading) {
                    waiting.push_back(id);
                }
            }
            for (uint64_t id : waiting) {
                drop(id);
            }
            if (connections.empty() || Clock::now() >= *drainUntil) {
                break;
            }
        }
        fds.clear();
        ids.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        // At the connection cap the listening socket waits; the kernel's backlog holds new clients.
        bool accepting = !stopping && connections.size() < limits.maxConnections;
        fds.push_back({listenFd, static_cast<short>(accepting ? POLLIN : 0), 0});
        auto now = Clock::now();
        auto next = now + std::chrono::seconds(1);
        for (auto& [id, c] : connections) {
            short events = c.phase == Phase::Reading ? POLLIN : c.phase == Phase::Writing ? POLLOUT : 0;
            fds.push_back({c.fd, events, 0});
            ids.push_back(id);
            if (c.phase != Phase::Handling) {
                next = std::min(next, c.deadline);
            }
        }
        int timeout = static_cast<int>(
            std::clamp<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1, 0, 1000));
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t n = ::read(wakeFd, &count, sizeof count);
        }
        finishJobs();
        if (fds[1].revents & POLLIN) {
            accept();
        }
        now = Clock::now();
        for (size_t i = 0; i < ids.size(); ++i) {
            auto it = connections.find(ids[i]);
            if (it == connections.end()) {
                continue;
            }
            Connection& c = it->second;
            short revents = fds[i + 2].revents;
            if (c.phase == Phase::Reading && (revents & (POLLIN | POLLHUP | POLLERR))) {
                readFrom(ids[i], c);
            } else if (c.phase == Phase::Writing && (revents & (POLLOUT | POLLHUP | POLLERR))) {
                writeTo(ids[i], c);
            } else if (c.phase != Phase::Handling && now >= c.deadline) {
                // An idle kept-alive connection just goes; one caught mid-request hears why.
                if (c.phase == Phase::Reading && !c.idle) {
                    refuse(c, 408);
                    writeTo(ids[i], c);
                } else {
                    drop(ids[i]);
                }
            }
        }
    }
    for (auto& [id, c] : connections) {
        ::close(c.fd);
    }
    connections.clear();
    perAddress.clear();
}

void HttpServer::Impl::accept()
{
    for (int i = 0; i < 64 && connections.size() < limits.maxConnections; ++i) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        char text[INET6_ADDRSTRLEN] = "";
        if (peer.ss_family == AF_INET6) {
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
        } else {
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in&>(peer).sin_addr, text, sizeof text);
        }
        std::string address = text;
        if (perAddress[address] >= limits.maxConnectionsPerAddress) {
            // One address may not take every slot; tell it so and close.
            std::string bytes = refusal(503);
            [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        int yes = 1;
        // Headers and body go out in one write, but a small reply should never wait for a delayed ACK.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ++perAddress[address];
        Connection c;
        c.fd = fd;
        c.address = std::move(address);
        c.deadline = Clock::now() + limits.requestTimeout;
        connections.emplace(nextId++, std::move(c));
    }
}

void HttpServer::Impl::drop(uint64_t id)
{
    auto it = connections.find(id);
    if (it == connections.end()) {
        return;
    }
    ::close(it->second.fd);
    auto count = perAddress.find(it->second.address);
    if (count != perAddress.end() && --count->second == 0) {
        perAddress.erase(count);
    }
    connections.erase(it);
}

void HttpServer::Impl::readFrom(uint64_t id, Connection& c)
{
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (c.idle) {
                // The whole request must arrive within the time-out from its first byte.
                c.idle = false;
                c.deadline = Clock::now() + limits.requestTimeout;
            }
            c.in.append(buffer, static_cast<size_t>(n));
            if (c.in.size() > limits.maxHeaderBytes + limits.maxBodyBytes + 1) {
                break; // more than any acceptable request: parse() refuses it
            }
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            drop(id);
            return;
        }
        if (errno != EINTR) {
            break;
        }
    }
    parse(id, c);
}

void HttpServer::Impl::refuse(Connection& c, int status)
{
    c.out = refusal(status);
    c.written = 0;
    c.closeAfterWrite = true;
    c.phase = Phase::Writing;
    c.deadline = Clock::now() + limits.requestTimeout;
}

void HttpServer::Impl::parse(uint64_t id, Connection& c)
{
    size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (c.in.size() > limits.maxHeaderBytes) {
            refuse(c, 431);
        }
        return;
    }
    if (end > limits.maxHeaderBytes) {
        refuse(c, 431);
        return;
    }
    std::string_view headText(c.in.data(), end);
    HttpRequest request;
    request.remoteAddress = c.address;
    size_t lineEnd = headText.find("\r\n");
    std::string_view line = headText.substr(0, lineEnd);
    size_t sp1 = line.find(' ');
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
        refuse(c, 400);
        return;
    }
    request.method = std::string(line.substr(0, sp1));
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        refuse(c, version.rfind("HTTP/", 0) == 0 ? 505 : 400);
        return;
    }
    size_t question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) {
        request.query = std::string(target.substr(question + 1));
    }
    if (request.path.empty() || request.path.front() != '/') {
        refuse(c, 400);
        return;
    }
    while (lineEnd != std::string_view::npos) {
        size_t start = lineEnd + 2;
        lineEnd = headText.find("\r\n", start);
        std::string_view header = headText.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        size_t colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            refuse(c, 400);
            return;
        }
        request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(trim(header.substr(colon + 1))));
    }
    if (request.header("Transfer-Encoding")) {
        refuse(c, 411); // every client of this service sends a length
        return;
    }
    size_t length = 0;
    if (auto text = request.header("Content-Length")) {
        auto value = parseInteger(*text);
        if (!value || *value < 0 || text->empty() || (*text)[0] == '-') {
            refuse(c, 400);
            return;
        }
        if (static_cast<unsigned long long>(*value) > limits.maxBodyBytes) {
            refuse(c, 413);
            return;
        }
        length = static_cast<size_t>(*value);
    }
    const size_t total = end + 4 + length;
    if (c.in.size() < total) {
        auto expect = request.header("Expect");
        if (expect && equalsIgnoringCase(*expect, "100-continue") && !c.continueSent) {
            // The client waits for this before sending its body.
            c.continueSent = true;
            std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
            [[maybe_unused]] ssize_t n = ::send(c.fd, interim.data(), interim.size(), MSG_NOSIGNAL);
        }
        return;
    }
    request.body = c.in.substr(end + 4, length);
    c.in.erase(0, total);
    c.continueSent = false;
    auto connection = request.header("Connection");
    bool keepAlive = version == "HTTP/1.1" ? !(connection && equalsIgnoringCase(*connection, "close"))
                                           : (connection && equalsIgnoringCase(*connection, "keep-alive"));
    c.phase = Phase::Handling;
    {
        std::lock_guard lock(mutex);
        jobs.push_back({id, std::move(request), keepAlive});
    }
    jobReady.notify_one();
}

void HttpServer::Impl::writeTo(uint64_t id, Connection& c)
{
    while (c.written < c.out.size()) {
        ssize_t n = ::send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL);
        if (n > 0) {
            c.written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return; // poll tells when there is room again
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        drop(id);
        return;
    }
    if (c.closeAfterWrite) {
        drop(id);
        return;
    }
    c.out.clear();
    c.written = 0;
    c.phase = Phase::Reading;
    c.idle = c.in.empty();
    c.deadline = Clock::now() + (c.idle ? limits.idleTimeout : limits.requestTimeout);
    if (!c.in.empty()) {
        parse(id, c); // a request sent behind the last one
    }
}

void HttpServer::Impl::finishJobs()
{
    std::deque<Done> finished;
    {
        std::lock_guard lock(mutex);
        finished.swap(done);
    }
    for (Done& f : finished) {
        auto it = connections.find(f.id);
        if (it == connections.end()) {
            continue;
        }
        Connection& c = it->second;
        c.out = std::move(f.bytes);
        c.written = 0;
        c.closeAfterWrite = f.close;
        c.phase = Phase::Writing;
        c.deadline = Clock::now() + limits.requestTimeout;
        writeTo(f.id, c);
    }
}

std::string HttpServer::Impl::answer(const HttpRequest& request, bool keepAlive, bool& close)
{
    HttpResponse response;
    const std::map<std::string, HttpHandler>* methods = nullptr;
    if (auto exact = routes.find(request.path); exact != routes.end()) {
        methods = &exact->second;
    } else {
        size_t longest = 0;
        for (const auto& [prefix, handlers] : prefixes) {
            if (prefix.size() >= longest && request.path.compare(0, prefix.size(), prefix) == 0) {
                longest = prefix.size();
                methods = &handlers;
            }
        }
    }
    if (methods == nullptr) {
        response.status = 404;
    } else if (auto method = methods->find(request.method); method != methods->end()) {
        method->second(request, response);
    } else {
        response.status = 405;
    }
    close = !keepAlive || response.dropBody;
    std::string bytes = head(response.status, response.contentType, response.body.size(), !close, response.headers);
    if (!response.dropBody) {
        bytes += response.body;
    }
    return bytes;
}

void HttpServer::Impl::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            jobReady.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty()) {
                return; // stopping, and every request taken has been answered
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        bool close = false;
        std::string bytes = answer(job.request, job.keepAlive, close);
        {
            std::lock_guard lock(mutex);
            done.push_back({job.id, std::move(bytes), close});
        }
        wake();
    }
}

} // namespace zsrv
