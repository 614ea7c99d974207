#include "HttpServer.h"

#include "AddressRange.h"
#include "HttpRequestReader.h"
#include "server/FormCodec.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <future>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <sys/resource.h>
#include <sys/socket.h>

namespace zsrv {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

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
    case 301: return "Moved Permanently";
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

void appendNumber(std::string& out, size_t value)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The status line and headers of a reply, into `out` (cleared first).
void writeHead(std::string& out, int status, const std::string& type, size_t length, bool keepAlive,
               const std::vector<std::pair<std::string, std::string>>& headers = {})
{
    out.clear();
    out += "HTTP/1.1 ";
    appendNumber(out, static_cast<size_t>(status));
    out += ' ';
    out += reason(status);
    out += "\r\n";
    if (!type.empty()) {
        out += "Content-Type: ";
        out += type;
        out += "\r\n";
    }
    for (const auto& [name, value] : headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "Content-Length: ";
    appendNumber(out, length);
    out += "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
}

// A hop of X-Forwarded-For: an address, "[v6]", "[v6]:port" or "v4:port".
std::optional<IpAddress> forwardedHop(std::string_view text)
{
    text = trim(text);
    if (text.size() > 2 && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        text = text.substr(1, close - 1);
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        text = text.substr(0, text.find(':'));
    }
    return IpAddress::parse(text);
}

// Raises the soft open-file limit to the hard one, as far as the system lets this process go
// without privileges, and answers it.
size_t raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? size_t(1) << 20 : static_cast<size_t>(limit.rlim_cur);
}

// Deadlines run on the monotonic clock.
using Clock = std::chrono::steady_clock;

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
    class Connection;

    explicit Impl(HttpLimits l) : limits(std::move(l)) {}

    HttpLimits limits;
    std::vector<AddressRange> trusted; // from limits.trustedProxies
    std::map<std::string, std::map<std::string, HttpHandler>> routes;   // path -> method -> handler
    std::map<std::string, std::map<std::string, HttpHandler>> prefixes; // prefix -> method -> handler
    int boundPort = 0;
    size_t connectionCap = 0;
    std::atomic<bool> stopping{false};

    std::mutex mutex; // guards the fields below
    std::condition_variable drained;
    size_t open = 0;
    bool acceptPaused = false;
    std::unordered_map<std::string, size_t> perAddress;
    std::unordered_map<uint64_t, std::weak_ptr<Connection>> live;
    uint64_t nextId = 1;

    // Last, so that they go first: pending handlers hold connections that count themselves out
    // in the fields above. One context a thread, each connection on one of them for its life:
    // a request is read, handled and answered on one thread, with no hand-over between threads.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    size_t nextContext = 0; // on the acceptor's thread
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> acceptRetry;
    std::vector<std::thread> threads;


    // The client a trusted proxy forwarded for: the rightmost address of X-Forwarded-For that is
    // not itself a trusted proxy. Without one (no header, or every hop trusted), the leftmost hop;
    // a hop that is no address stops the walk at the last trusted one.
    std::string forwardedClient(const HttpRequest& request, const std::string& peer) const
    {
        std::vector<std::string_view> hops;
        for (const auto& [key, value] : request.headers) {
            if (!equalsIgnoringCase(key, "X-Forwarded-For")) {
                continue;
            }
            std::string_view list(value);
            while (!list.empty()) {
                size_t comma = list.find(',');
                hops.push_back(trim(list.substr(0, comma)));
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
        }
        std::string client = peer;
        for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
            auto address = forwardedHop(*hop);
            if (!address) {
                break;
            }
            client = address->text();
            if (!anyContains(trusted, *address)) {
                break;
            }
        }
        return client;
    }

    asio::io_context::executor_type nextExecutor()
    {
        nextContext = (nextContext + 1) % contexts.size();
        return contexts[nextContext]->get_executor();
    }
    void accept();
    void onAccepted(tcp::socket socket);
    void release(uint64_t id, const std::string& address, bool counted);
    // Runs the route's handler; a handler that throws answers 500.
    void answer(const HttpRequest& request, HttpResponse& response);
};

class HttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& server, tcp::socket socket, uint64_t id, std::string peer, bool trusted, bool counted)
        : m_server(server), m_socket(std::move(socket)), m_timer(m_socket.get_executor()), m_reader(server.limits),
          m_id(id), m_peer(std::move(peer)), m_trusted(trusted), m_counted(counted)
    {
    }
    ~Connection() { m_server.release(m_id, m_peer, m_counted); }

    [[nodiscard]] tcp::socket::executor_type executor() { return m_socket.get_executor(); }

    void start()
    {
        error_code ignored;
        m_socket.set_option(tcp::no_delay(true), ignored);
        m_socket.non_blocking(true, ignored); // a direct write that would wait says so instead
        arm(m_server.limits.requestTimeout);
        read();
    }

    // The server is stopping: a connection between requests goes now, one answering finishes.
    void stop()
    {
        if (m_phase == Phase::Reading || m_phase == Phase::Lingering) {
            close();
        }
    }

private:
    enum class Phase { Reading, Writing, Lingering, Closed };

    // Sets the connection's one deadline. The timer is only restarted when the deadline comes
    // sooner than it is set for; a later one is found when it fires, so a request costs no timer
    // operation of its own.
    void arm(std::chrono::milliseconds after)
    {
        m_deadline = Clock::now() + after;
        if (!m_timerSet || m_deadline < m_timer.expiry()) {
            startTimer();
        }
    }

    void startTimer()
    {
        m_timerSet = true;
        m_timer.expires_at(m_deadline);
        m_timer.async_wait([self = shared_from_this(), generation = ++m_timerGeneration](error_code ec) {
            if (ec || generation != self->m_timerGeneration || self->m_phase == Phase::Closed) {
                return;
            }
            if (Clock::now() < self->m_deadline) {
                self->startTimer(); // moved on since
                return;
            }
            self->m_timerSet = false;
            self->onDeadline();
        });
    }

    void read()
    {
        m_phase = Phase::Reading;
        m_socket.async_read_some(asio::buffer(m_reader.prepare(kReadBytes), kReadBytes),
                                 [self = shared_from_this()](error_code ec, size_t n) { self->onRead(ec, n); });
    }

    void onRead(error_code ec, size_t n)
    {
        if (m_phase != Phase::Reading) {
            return; // the deadline came first
        }
        m_reader.commit(n);
        if (n > 0 && !m_requestStarted) {
            // The whole request must arrive within the time-out from its first byte.
            m_requestStarted = true;
            arm(m_server.limits.requestTimeout);
        }
        if (ec) {
            if (ec != asio::error::eof) {
                close(); // a reset, or the socket closed under us
                return;
            }
            // The client has sent all it will: what came whole is still answered.
            m_peerDone = true;
        }
        process();
    }

    void process()
    {
        HttpRequestReader::Result result = m_reader.next(m_request);
        switch (result.step) {
        case HttpRequestReader::Step::NeedMore:
            if (m_peerDone || m_server.stopping) {
                close();
            } else {
                read();
            }
            return;
        case HttpRequestReader::Step::Continue:
            send(kContinue, {}, false, [](Connection& c) { c.process(); });
            return;
        case HttpRequestReader::Step::Refuse:
            refuse(result.status);
            return;
        case HttpRequestReader::Step::Request:
            break;
        }
        m_request.remoteAddress = m_trusted ? m_server.forwardedClient(m_request, m_peer) : m_peer;
        m_response = HttpResponse();
        m_server.answer(m_request, m_response);
        const bool close = !result.keepAlive || m_response.dropBody || m_server.stopping;
        const std::string_view body = m_response.sharedBody ? *m_response.sharedBody : m_response.body;
        writeHead(m_head, m_response.status, m_response.contentType, body.size(), !close, m_response.headers);
        arm(m_server.limits.requestTimeout);
        send(m_head, m_response.dropBody ? std::string_view() : body, close,
             [](Connection& c) { c.nextRequest(); });
    }

    void nextRequest()
    {
        m_requestStarted = m_reader.partial();
        arm(m_requestStarted ? m_server.limits.requestTimeout : m_server.limits.idleTimeout);
        process(); // a request sent behind the last one, or a read for the next
    }

    void refuse(int status)
    {
        writeHead(m_head, status, {}, 0, false);
        arm(m_server.limits.requestTimeout);
        send(m_head, {}, true, nullptr);
    }

    // Sends head and body in one write; then closes, or goes on with `then`. A reply that fits
    // the socket's buffer, as nearly all do, leaves at once and the connection goes on here,
    // with no trip through the reactor; the rest of a longer one waits for room.
    void send(std::string_view head, std::string_view body, bool closeAfter, void (*then)(Connection&))
    {
        m_phase = Phase::Writing;
        error_code ec;
        size_t written = 0;
        if (m_inlineSends < kMostInlineSends) {
            std::array<asio::const_buffer, 2> buffers{asio::buffer(head.data(), head.size()),
                                                      asio::buffer(body.data(), body.size())};
            written = m_socket.write_some(buffers, ec);
            if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
                close();
                return;
            }
        }
        if (written == head.size() + body.size()) {
            // Bounded, so that a long run of pipelined requests does not deepen the stack.
            ++m_inlineSends;
            afterSend(closeAfter, then);
            --m_inlineSends;
            return;
        }
        const size_t headLeft = written < head.size() ? head.size() - written : 0;
        const size_t bodyFrom = written < head.size() ? 0 : written - head.size();
        std::array<asio::const_buffer, 2> rest{asio::buffer(head.data() + head.size() - headLeft, headLeft),
                                               asio::buffer(body.data() + bodyFrom, body.size() - bodyFrom)};
        asio::async_write(m_socket, rest, [self = shared_from_this(), closeAfter, then](error_code e, size_t) {
            if (self->m_phase != Phase::Writing) {
                return;
            }
            if (e) {
                self->close();
            } else {
                self->afterSend(closeAfter, then);
            }
        });
    }

    void afterSend(bool closeAfter, void (*then)(Connection&))
    {
        if (closeAfter) {
            linger();
        } else {
            then(*this);
        }
    }

    // Closes the sending side and reads what the client still sends for a moment, so that its
    // unread bytes do not turn the close into a reset that could destroy the reply in flight.
    void linger()
    {
        error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        m_phase = Phase::Lingering;
        arm(std::min(m_server.limits.requestTimeout, std::chrono::milliseconds(1000)));
        drain();
    }

    void drain()
    {
        m_socket.async_read_some(asio::buffer(m_discard), [self = shared_from_this()](error_code ec, size_t) {
            if (self->m_phase != Phase::Lingering) {
                return;
            }
            if (ec) {
                self->close();
            } else {
                self->drain();
            }
        });
    }

    void onDeadline()
    {
        if (m_phase == Phase::Reading && m_requestStarted && m_reader.partial()) {
            // Caught mid-request: say why before closing.
            m_phase = Phase::Writing;
            error_code ignored;
            m_socket.cancel(ignored);
            refuse(408);
            return;
        }
        close(); // idle between requests, or a reply the client does not take
    }

    void close()
    {
        if (m_phase == Phase::Closed) {
            return;
        }
        m_phase = Phase::Closed;
        error_code ignored;
        m_timer.cancel();
        m_socket.close(ignored);
    }

    static constexpr size_t kReadBytes = 4096;
    static constexpr int kMostInlineSends = 16;
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

    Impl& m_server;
    tcp::socket m_socket;
    asio::steady_timer m_timer;
    HttpRequestReader m_reader;
    uint64_t m_id;
    std::string m_peer;
    bool m_trusted;
    bool m_counted;
    Phase m_phase = Phase::Reading;
    bool m_requestStarted = false;
    bool m_peerDone = false;
    unsigned m_timerGeneration = 0;
    bool m_timerSet = false;
    int m_inlineSends = 0; // replies sent and gone on from within this one's call
    Clock::time_point m_deadline;
    HttpRequest m_request;
    HttpResponse m_response;
    std::string m_head;
    std::array<char, 1024> m_discard{};
};

void HttpServer::Impl::accept()
{
    acceptor->async_accept(nextExecutor(), [this](error_code ec, tcp::socket socket) {
        if (stopping || !acceptor->is_open()) {
            return;
        }
        if (ec) {
            // Out of descriptors, most likely: wait a little instead of spinning on the error.
            acceptRetry->expires_after(std::chrono::milliseconds(50));
            acceptRetry->async_wait([this](error_code e) {
                if (!e && !stopping) {
                    accept();
                }
            });
            return;
        }
        onAccepted(std::move(socket));
        // Take whoever else is waiting before going back to the reactor.
        for (int i = 0; i < 64; ++i) {
            {
                std::lock_guard lock(mutex);
                if (open >= connectionCap) {
                    acceptPaused = true; // the kernel's backlog holds new clients until a slot frees
                    return;
                }
            }
            error_code again;
            tcp::socket next(nextExecutor());
            acceptor->accept(next, again);
            if (again) {
                break;
            }
            onAccepted(std::move(next));
        }
        accept();
    });
}

void HttpServer::Impl::onAccepted(tcp::socket socket)
{
    error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (ec) {
        return;
    }
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    std::string text = address.to_string();
    const bool fromProxy = anyContains(trusted, text);
    uint64_t id = 0;
    {
        std::lock_guard lock(mutex);
        if (!fromProxy && perAddress[text] >= limits.maxConnectionsPerAddress) {
            // One address may not take every slot; tell it so and close.
            static const std::string kRefusal = [] {
                std::string out;
                writeHead(out, 503, {}, 0, false);
                return out;
            }();
            [[maybe_unused]] ssize_t n =
                ::send(socket.native_handle(), kRefusal.data(), kRefusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            return;
        }
        if (!fromProxy) {
            ++perAddress[text];
        }
        ++open;
        id = nextId++;
    }
    auto connection = std::make_shared<Connection>(*this, std::move(socket), id, text, fromProxy, !fromProxy);
    {
        std::lock_guard lock(mutex);
        live[id] = connection;
    }
    asio::post(connection->executor(), [connection] { connection->start(); });
}

void HttpServer::Impl::release(uint64_t id, const std::string& address, bool counted)
{
    bool resume = false;
    {
        std::lock_guard lock(mutex);
        live.erase(id);
        if (counted) {
            auto count = perAddress.find(address);
            if (count != perAddress.end() && --count->second == 0) {
                perAddress.erase(count);
            }
        }
        --open;
        if (acceptPaused && open < connectionCap && !stopping) {
            acceptPaused = false;
            resume = true;
        }
        if (open == 0) {
            drained.notify_all();
        }
    }
    if (resume) {
        asio::post(acceptor->get_executor(), [this] { accept(); });
    }
}

void HttpServer::Impl::answer(const HttpRequest& request, HttpResponse& response)
{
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
        return;
    }
    auto method = methods->find(request.method);
    if (method == methods->end()) {
        response.status = 405;
        return;
    }
    try {
        method->second(request, response);
    } catch (...) {
        // One request failed, not the service.
        response = HttpResponse();
        response.status = 500;
    }
}

HttpServer::HttpServer(HttpLimits limits) : m_impl(std::make_unique<Impl>(std::move(limits))) {}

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

size_t HttpServer::maxConnections() const { return m_impl->connectionCap; }

size_t HttpServer::openConnections() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->open;
}

bool HttpServer::listen(const std::string& host, int port, std::string* error)
{
    Impl& d = *m_impl;
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        d.acceptor.reset();
        d.contexts.clear();
        return false;
    };
    std::string why;
    auto trusted = parseAddressRanges(d.limits.trustedProxies, &why);
    if (!trusted) {
        return fail(why);
    }
    d.trusted = std::move(*trusted);
    // Each connection is a descriptor; keep some for the store's files and the service itself.
    const size_t files = raiseOpenFileLimit();
    const size_t reserve = 64 + files / 16;
    const size_t fit = files > reserve + 16 ? files - reserve : 16;
    d.connectionCap = d.limits.maxConnections == 0 ? fit : std::min(d.limits.maxConnections, fit);

    for (int i = 0; i < std::max(1, d.limits.workers); ++i) {
        d.contexts.push_back(std::make_unique<asio::io_context>(1));
    }
    error_code ec;
    tcp::resolver resolver(*d.contexts.front());
    auto found = resolver.resolve(host, std::to_string(port), asio::ip::resolver_base::passive, ec);
    if (ec || found.empty()) {
        return fail("cannot resolve " + host);
    }
    for (const auto& entry : found) {
        tcp::acceptor acceptor(*d.contexts.front());
        error_code e;
        acceptor.open(entry.endpoint().protocol(), e);
        if (!e) {
            acceptor.set_option(asio::socket_base::reuse_address(true), e);
        }
        if (!e) {
            acceptor.bind(entry.endpoint(), e);
        }
        if (!e) {
            acceptor.listen(asio::socket_base::max_listen_connections, e);
        }
        if (!e) {
            d.acceptor.emplace(std::move(acceptor));
            break;
        }
    }
    if (!d.acceptor) {
        return fail("cannot bind " + host + ":" + std::to_string(port));
    }
    d.boundPort = d.acceptor->local_endpoint().port();
    d.acceptor->non_blocking(true, ec);
    d.acceptRetry.emplace(d.acceptor->get_executor());
    d.stopping = false;
    asio::post(d.acceptor->get_executor(), [&d] { d.accept(); });
    for (auto& context : d.contexts) {
        d.keepRunning.push_back(asio::make_work_guard(*context));
        d.threads.emplace_back([&io = *context] { io.run(); });
    }
    return true;
}

void HttpServer::stop()
{
    Impl& d = *m_impl;
    if (d.threads.empty()) {
        return;
    }
    d.stopping = true;
    // Nothing new is read; replies already being made are finished and sent, within a bound.
    std::promise<void> closed;
    asio::post(d.acceptor->get_executor(), [&d, &closed] {
        error_code ignored;
        d.acceptor->close(ignored);
        d.acceptRetry->cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    std::vector<std::shared_ptr<Impl::Connection>> connections;
    {
        std::lock_guard lock(d.mutex);
        for (auto& [id, weak] : d.live) {
            if (auto c = weak.lock()) {
                connections.push_back(std::move(c));
            }
        }
    }
    for (auto& c : connections) {
        asio::post(c->executor(), [c] { c->stop(); });
    }
    connections.clear();
    {
        std::unique_lock lock(d.mutex);
        d.drained.wait_for(lock, d.limits.requestTimeout + std::chrono::milliseconds(500), [&d] { return d.open == 0; });
    }
    d.keepRunning.clear();
    for (auto& context : d.contexts) {
        context->stop();
    }
    for (std::thread& t : d.threads) {
        t.join();
    }
    d.threads.clear();
    d.acceptRetry.reset();
    d.acceptor.reset();
    d.contexts.clear(); // drops what was left, and with it the last connections
}

} // namespace zsrv
