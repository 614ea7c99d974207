// The service's HTTP layer under clients that are slow, late or too many, over real sockets on
// 127.0.0.1. Every wait here is bounded.
#include "HttpServer.h"
#include "server/FormCodec.h"
#include "server/RankingServer.h"
#include "server/SubmitKeyCheck.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int32_t kAddend = 1234;

// A raw TCP connection, for clients that do not behave like an HTTP library.
class RawClient {
public:
    // From `from` (a loopback address) when given.
    explicit RawClient(int port, const char* from = nullptr)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    [[nodiscard]] bool connected() const { return m_connected; }
    bool send(const std::string& bytes) { return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }

    // What arrives until the server closes or `limit` passes.
    std::string readUntilClosed(std::chrono::milliseconds limit)
    {
        std::string got;
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            char buffer[1024];
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    [[nodiscard]] bool closed() const { return m_closed; }
    // One whole reply (head and the body its length promises), or what came within `limit`.
    std::string readReply(std::chrono::milliseconds limit)
    {
        std::string got;
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            size_t end = got.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t at = got.find("Content-Length: ");
                size_t length = at == std::string::npos ? 0 : std::strtoul(got.c_str() + at + 16, nullptr, 10);
                if (got.size() >= end + 4 + length) {
                    break;
                }
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) {
                continue;
            }
            char buffer[1024];
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }
    // Closes with a reset instead of an orderly close.
    void reset()
    {
        linger now{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

std::string loginRequest(const std::string& uuid, const std::string& password)
{
    std::string body = "uuid=" + uuid + "&password=" + password;
    return "POST " + std::string(zsrv::kLoginPath) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class HttpServerTest : public ::testing::Test {
protected:
    void start(zsrv::ServerOptions options)
    {
        options.submitKeyAddend = kAddend;
        m_server = std::make_unique<zsrv::RankingServer>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(&error)) << error;
    }

    // One request on a connection of its own, as a fresh client would send it.
    int post(const char* path, const std::string& body, std::string* reply = nullptr,
             std::chrono::milliseconds timeout = 2000ms)
    {
        httplib::Client client("127.0.0.1", m_server->port());
        client.set_connection_timeout(timeout);
        client.set_read_timeout(timeout);
        auto res = client.Post(path, body, "application/x-www-form-urlencoded");
        if (res && reply) {
            *reply = res->body;
        }
        return res ? res->status : 0;
    }

    std::unique_ptr<zsrv::RankingServer> m_server;
};

} // namespace

// More clients trickling a byte at a time than there are workers: the others are served as
// usual meanwhile, and every trickler is cut off once its request has taken too long.
TEST_F(HttpServerTest, SlowClientsNeitherStallOthersNorStayForever)
{
    zsrv::ServerOptions options;
    options.workers = 4;
    options.requestTimeoutMs = 1500;
    start(options);

    constexpr int kSlow = 24;
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<RawClient>(m_server->port()));
        ASSERT_TRUE(slow.back()->connected());
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        const std::string request = loginRequest("slow", "x");
        for (size_t b = 0; b < request.size() && trickling; ++b) {
            for (auto& c : slow) {
                c->send(request.substr(b, 1));
            }
            std::this_thread::sleep_for(100ms);
        }
    });

    std::string pw;
    ASSERT_EQ(post(zsrv::kRegisterPath, "uuid=fast&name=Fast", &pw, 1000ms), 200);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(post(zsrv::kLoginPath, "uuid=fast&password=x", nullptr, 1000ms), 401) << "request " << i;
    }

    int cutOff = 0;
    for (auto& c : slow) {
        std::string reply = c->readUntilClosed(3000ms);
        cutOff += c->closed() ? 1 : 0;
        EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.1 408", 0) == 0) << reply;
    }
    trickling = false;
    trickle.join();
    EXPECT_EQ(cutOff, kSlow);
}

// What the slow side of the test below saw, sent from its process.
struct SlowOutcome {
    int opened = 0, closed = 0, early = 0, late = 0, never = 0, without408 = 0;
};

// Opens `count` connections from `addresses` loopback addresses to the port read from `portPipe`,
// says how many on `resultPipe`, sends each one byte of a request a second, and watches each close. Runs in a process of its own
// so that the service's process has the open-file limit to itself.
SlowOutcome trickle(int portPipe, int resultPipe, int count, int addresses, std::chrono::milliseconds deadline)
{
    using Clock = std::chrono::steady_clock;
    SlowOutcome out;
    int port = 0;
    if (::read(portPipe, &port, sizeof port) != sizeof port) {
        return out;
    }
    const std::string request = loginRequest("slow", "x");
    struct Slow {
        int fd = -1;
        Clock::time_point opened, closed;
        std::string got;
    };
    std::vector<Slow> slow(static_cast<size_t>(count));
    int epoll = ::epoll_create1(0);
    for (int i = 0; i < count; ++i) {
        Slow& c = slow[static_cast<size_t>(i)];
        c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 10 + static_cast<uint32_t>(i % addresses));
        int yes = 1;
        ::setsockopt(c.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (c.fd < 0 || ::bind(c.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(c.fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
            ::send(c.fd, request.data(), 1, MSG_NOSIGNAL) != 1) {
            break;
        }
        c.opened = Clock::now();
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u32 = static_cast<uint32_t>(i);
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, c.fd, &e);
        ++out.opened;
    }
    [[maybe_unused]] ssize_t told = ::write(resultPipe, &out.opened, sizeof out.opened); // every one is open
    int open = out.opened;
    size_t sent = 1;
    auto nextByte = Clock::now() + 1s;
    const auto until = Clock::now() + deadline + 5s;
    std::vector<epoll_event> events(1024);
    while (open > 0 && Clock::now() < until) {
        if (Clock::now() >= nextByte && sent < request.size()) {
            for (Slow& c : slow) {
                if (c.fd >= 0) {
                    ::send(c.fd, request.data() + sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
            ++sent;
            nextByte += 1s;
        }
        int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 50);
        for (int k = 0; k < n; ++k) {
            Slow& c = slow[events[static_cast<size_t>(k)].data.u32];
            char buffer[512];
            ssize_t got = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                c.got.append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            c.closed = Clock::now();
            ::close(c.fd);
            c.fd = -1;
            --open;
        }
    }
    for (Slow& c : slow) {
        if (c.fd >= 0) {
            ++out.never;
            ::close(c.fd);
        } else if (c.opened != Clock::time_point()) {
            ++out.closed;
            auto lived = c.closed - c.opened;
            out.early += lived < deadline - 100ms ? 1 : 0;
            out.late += lived > deadline + 1500ms ? 1 : 0;
            out.without408 += c.got.rfind("HTTP/1.1 408", 0) == 0 ? 0 : 1;
        }
    }
    ::close(epoll);
    return out;
}

// Ten thousand clients from fifty addresses trickle a byte a second: each costs the service a
// socket, not a place in a queue, so a player on another address is answered at once all along,
// and each trickler is cut off at its deadline.
TEST_F(HttpServerTest, TenThousandSlowConnectionsCostASocketEach)
{
    constexpr int kSlow = 10000, kAddresses = 50, kNormal = 100;
    constexpr auto kDeadline = 3000ms;
    // The latency of the normal player and the moment of each close are wall-clock figures that
    // a machine busy with other work can spoil for a moment: a round that misses only on them is
    // run again, up to this many times. Every other check holds in every round, and a service
    // whose slow clients take its slots misses the p99 in each round by seconds.
    constexpr int kRounds = 3;
    struct Trickler {
        pid_t pid = -1;
        int port = -1, result = -1; // the ends of its pipes that this process keeps
    };
    // Forked before the service's threads exist, one a round; each waits for the port, and ends
    // at once when its pipe closes without one.
    std::vector<Trickler> tricklers;
    for (int round = 0; round < kRounds; ++round) {
        int portPipe[2], resultPipe[2];
        ASSERT_EQ(::pipe(portPipe), 0);
        ASSERT_EQ(::pipe(resultPipe), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (const Trickler& other : tricklers) {
                ::close(other.port);
                ::close(other.result);
            }
            ::close(portPipe[1]);
            ::close(resultPipe[0]);
            SlowOutcome outcome = trickle(portPipe[0], resultPipe[1], kSlow, kAddresses, kDeadline);
            [[maybe_unused]] ssize_t n = ::write(resultPipe[1], &outcome, sizeof outcome);
            ::_exit(0);
        }
        ::close(portPipe[0]);
        ::close(resultPipe[1]);
        tricklers.push_back({child, portPipe[1], resultPipe[0]});
    }

    zsrv::ServerOptions options;
    options.requestTimeoutMs = static_cast<int>(kDeadline.count());
    options.maxConnectionsPerAddress = kSlow / kAddresses + 10;
    start(options);
    int port = m_server->port();

    double p99 = 0, slowest = 0;
    int late = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        const Trickler& t = tricklers[static_cast<size_t>(round)];
        ASSERT_EQ(::write(t.port, &port, sizeof port), ssize_t(sizeof port));

        // The normal player, on an address of its own, one connection a request, once every
        // slow connection is open and while they trickle and are cut off.
        int opened = 0;
        pollfd ready{t.result, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 30000), 1);
        ASSERT_EQ(::read(t.result, &opened, sizeof opened), ssize_t(sizeof opened));
        std::vector<double> latencies;
        int answered = 0;
        for (int i = 0; i < kNormal; ++i) {
            auto begun = std::chrono::steady_clock::now();
            RawClient client(m_server->port(), "127.0.0.200");
            client.send(loginRequest("nobody", "x"));
            std::string reply = client.readReply(2000ms);
            latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
            answered += reply.rfind("HTTP/1.1 401", 0) == 0 ? 1 : 0;
            std::this_thread::sleep_for(25ms);
        }

        SlowOutcome outcome;
        pollfd done{t.result, POLLIN, 0};
        if (::poll(&done, 1, 30000) == 1) {
            [[maybe_unused]] ssize_t n = ::read(t.result, &outcome, sizeof outcome);
        } else {
            ::kill(t.pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(t.pid, &status, 0);

        EXPECT_EQ(outcome.opened, kSlow);
        EXPECT_EQ(outcome.closed, kSlow);
        EXPECT_EQ(outcome.early, 0) << "closed before their deadline";
        EXPECT_EQ(outcome.never, 0) << "never closed";
        EXPECT_EQ(outcome.without408, 0) << "closed without a 408";
        EXPECT_EQ(answered, kNormal);
        std::sort(latencies.begin(), latencies.end());
        p99 = latencies[kNormal * 99 / 100 - 1];
        slowest = latencies.back();
        late = outcome.late;
        if (HasFailure() || (p99 < 100.0 && late == 0)) {
            break;
        }
    }
    // The tricklers of the rounds not run end without a port.
    for (Trickler& t : tricklers) {
        ::close(t.port);
        int status = 0;
        ::waitpid(t.pid, &status, 0);
        ::close(t.result);
    }
    EXPECT_LT(p99, 100.0) << "p99 in ms of the last round; slowest " << slowest;
    EXPECT_EQ(late, 0) << "closed well after their deadline, in the last round";
}

TEST_F(HttpServerTest, ConnectionsAreCappedPerAddress)
{
    zsrv::ServerOptions options;
    options.maxConnectionsPerAddress = 4;
    start(options);

    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawClient>(m_server->port()));
    }
    std::this_thread::sleep_for(100ms); // let the service take all four
    RawClient extra(m_server->port());
    std::string refused = extra.readUntilClosed(2000ms);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_TRUE(extra.closed());

    idle.pop_back();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=a&password=b"), 401) << "a freed slot serves again";
}

// At the total cap a new client waits in the kernel's backlog, and is served once a connection
// goes.
TEST_F(HttpServerTest, AClientPastTheTotalCapWaitsForAFreedSlot)
{
    zsrv::ServerOptions options;
    options.maxConnections = 3;
    start(options);
    std::vector<std::unique_ptr<RawClient>> held;
    for (const char* from : {"127.0.0.11", "127.0.0.12", "127.0.0.13"}) {
        held.push_back(std::make_unique<RawClient>(m_server->port(), from));
    }
    std::this_thread::sleep_for(100ms);
    RawClient waiting(m_server->port(), "127.0.0.14");
    ASSERT_TRUE(waiting.connected()) << "the backlog takes it";
    ASSERT_TRUE(waiting.send(loginRequest("nobody", "x")));
    EXPECT_EQ(waiting.readReply(300ms), "") << "not served past the cap";
    held.pop_back();
    EXPECT_EQ(waiting.readReply(2000ms).rfind("HTTP/1.1 401", 0), 0u) << "served once a slot is free";
}

// A client whose first byte comes late is answered, not dropped for being idle.
TEST_F(HttpServerTest, AClientThatWaitsBeforeSendingIsAnswered)
{
    start({});
    RawClient client(m_server->port());
    ASSERT_TRUE(client.connected());
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(client.send(loginRequest("nobody", "x")));
    std::string reply;
    for (int i = 0; i < 100 && reply.find("\r\n\r\n") == std::string::npos; ++i) {
        reply += client.readUntilClosed(20ms);
    }
    EXPECT_EQ(reply.rfind("HTTP/1.1 401", 0), 0u) << reply;
}

TEST_F(HttpServerTest, FourHundredConcurrentRegistrationsAndSubmissionsAllSucceed)
{
    zsrv::ServerOptions options;
    options.registrationsPerMinute = 0; // the whole load comes from one address
    start(options);
    constexpr int kThreads = 16;
    constexpr int kEach = 25;
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string uuid = "load-" + std::to_string(t) + "-" + std::to_string(i);
                std::string reply;
                if (post(zsrv::kRegisterPath, "uuid=" + uuid + "&name=p", &reply, 5000ms) != 200) {
                    continue;
                }
                size_t at = reply.find("<power>");
                std::string pw = at == std::string::npos ? "" : reply.substr(at + 7, 24);
                int64_t score = 10000 + t * 100 + i;
                std::string body = "kvs=Zindrel&uuid=" + uuid + "&password=" + pw + "&score=" +
                                   std::to_string(score) + "&mode=0&point=" +
                                   zsrv::expectedSubmitKey(uuid, pw, score, kAddend);
                if (post(zsrv::kScorePath, body, nullptr, 5000ms) == 200) {
                    ++ok;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(ok.load(), kThreads * kEach);
}

// The status codes of every reply in the bytes, in order (interim ones too).
std::vector<int> statusesIn(const std::string& bytes)
{
    std::vector<int> out;
    for (size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos; at = bytes.find("HTTP/1.1 ", at + 1)) {
        out.push_back(std::atoi(bytes.c_str() + at + 9));
    }
    return out;
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Raw requests as hostile or merely unusual clients send them: each row is written on a connection
// of its own (in parts, a moment apart), and every reply it gets, and whether the service then
// closes, must be exactly as listed. A body that could pass for a request of its own must never
// be answered as one.
TEST_F(HttpServerTest, RawRequestsAreFramedExactly)
{
    zsrv::ServerOptions options;
    options.maxConnectionsPerAddress = 256;
    start(options);
    const std::string login = loginRequest("nobody", "x");
    const std::string close = "GET /nothing HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    const std::string smuggled = "GET /nothing HTTP/1.1\r\nHost: h\r\n\r\n"; // 33 bytes
    const std::string body = "uuid=nobody&password=x";
    const std::string head = "POST /dravik/login.php HTTP/1.1\r\nHost: h\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> parts;
        std::vector<int> statuses;
        bool closed = true;
        bool halfClose = false;
    } cases[] = {
        {"no version", {"POST /dravik/login.php\r\n\r\n"}, {400}},
        {"another protocol", {"POST /dravik/login.php HTTP/2.0\r\nHost: h\r\n\r\n"}, {505}},
        {"a header without a colon", {"POST /dravik/login.php HTTP/1.1\r\nHost\r\n\r\n"}, {400}},
        {"a negative length", {head + "Content-Length: -1\r\n\r\n"}, {400}},
        {"a body over the limit", {head + "Content-Length: 99999\r\n\r\n"}, {413}},
        {"headers without end", {"GET / HTTP/1.1\r\nX: " + std::string(9000, 'a')}, {431}},
        {"an unknown path", {close}, {404}},
        {"the wrong method", {"GET /dravik/login.php HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"}, {405}},
        // Pipelining: every request answered, in order, each kept alive by its own head.
        {"a login and a GET in one write", {login + close}, {401, 404}},
        {"200 pipelined logins", {repeat(login, 200) + close}, [] { std::vector<int> v(200, 401); v.push_back(404); return v; }()},
        {"HTTP/1.0 then 1.1", {"POST /dravik/login.php HTTP/1.0\r\nContent-Length: 22\r\n\r\n" + body + login}, {401}},
        {"HTTP/1.0 asking to stay", {"POST /dravik/login.php HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 22\r\n\r\n" + body + close}, {401, 404}},
        {"keep-alive, close", {head + "Connection: keep-alive, close\r\nContent-Length: 22\r\n\r\n" + body}, {401}},
        {"a kept-alive request", {login}, {401}, false},
        {"empty lines between requests", {login + "\r\n" + close}, {401, 404}},
        // Framing that could let a body run as a request.
        {"two different lengths", {head + "Content-Length: 33\r\nContent-Length: 0\r\n\r\n" + smuggled}, {400}},
        {"a space before the colon", {head + "Content-Length : 33\r\n\r\n" + smuggled}, {400}},
        {"a tab before the colon", {head + "Content-Length\t: 33\r\n\r\n" + smuggled}, {400}},
        {"a folded length", {head + "X: y\r\n Content-Length: 33\r\n\r\n" + smuggled}, {400}},
        {"a bare LF before the length", {head + "X: y\nContent-Length: 33\r\n\r\n" + smuggled}, {400}},
        {"LF-only line ends", {"POST /dravik/login.php HTTP/1.1\nHost: h\nContent-Length: 22\n\n" + body}, {400}},
        {"chunked and a length", {head + "Transfer-Encoding: chunked\r\nContent-Length: 33\r\n\r\n0\r\n\r\n" + smuggled}, {400}},
        {"a coding it cannot read", {head + "Transfer-Encoding: gzip\r\n\r\n"}, {501}},
        // Heads that are fine, or must be refused, by the letter of HTTP/1.1.
        {"a chunked body", {head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nuuid=\r\n11;x=y\r\nnobody&password=x\r\n0\r\n\r\n"}, {401}},
        {"no Host", {"POST /dravik/login.php HTTP/1.1\r\nContent-Length: 22\r\n\r\n" + body}, {400}},
        {"two Hosts", {head + "Host: h\r\nContent-Length: 22\r\n\r\n" + body}, {400}},
        {"an absolute-form target", {"POST http://127.0.0.1/dravik/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 22\r\n\r\n" + body}, {401}},
        // Timing: a body the client waits to send, and a client that stops sending.
        {"a request and a half-close", {login}, {401}, true, true},
        {"a request in pieces", {head.substr(0, 10), head.substr(10) + "Content-Length: 22\r\n\r\nuuid=", "nobody&password=x" + close}, {401, 404}},
        {"100-continue", {head + "Expect: 100-continue\r\nConnection: close\r\nContent-Length: 22\r\n\r\n", body}, {100, 401}},
        {"no 100-continue to HTTP/1.0", {"POST /dravik/login.php HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 22\r\n\r\n", body}, {401}},
    };
    std::vector<std::string> failures(std::size(cases));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(cases); ++i) {
        threads.emplace_back([&, i] {
            const Case& c = cases[i];
            RawClient client(m_server->port());
            std::string got;
            for (const std::string& part : c.parts) {
                client.send(part);
                got += client.readUntilClosed(150ms);
            }
            if (c.halfClose) {
                client.shutdownWrite();
            }
            // Well inside the service's 5 s deadlines: a reply that waits for one is a failure.
            got += client.readUntilClosed(1500ms);
            if (statusesIn(got) != c.statuses || client.closed() != c.closed) {
                std::string seen;
                for (int status : statusesIn(got)) {
                    seen += std::to_string(status) + " ";
                }
                failures[i] = std::string(c.what) + ": got " + seen + (client.closed() ? "(closed)" : "(open)");
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::string& failure : failures) {
        EXPECT_TRUE(failure.empty()) << failure;
    }
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=a&password=b"), 401) << "the service still answers";
}

// A reply far larger than the socket takes at once, to a client that reads only after a while:
// what did not fit goes when there is room, whole and in order, and the request sent behind it
// on the same connection is answered after it.
TEST(HttpServerLargeReply, WhatDoesNotFitTheSocketFollowsAndTheNextRequestIsAnswered)
{
    zsrv::HttpServer server;
    std::string big(6 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 4096) {
        big[i] = static_cast<char>('a' + (i / 4096) % 26);
    }
    server.route("GET", "/big", [&big](const zsrv::HttpRequest&, zsrv::HttpResponse& res) {
        res.set(200, big, "application/octet-stream");
    });
    server.route("GET", "/small", [](const zsrv::HttpRequest&, zsrv::HttpResponse& res) {
        res.set(200, "small", "text/plain");
    });
    ASSERT_TRUE(server.listen("127.0.0.1", 0));

    RawClient client(server.port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send("GET /big HTTP/1.1\r\nHost: a\r\n\r\n"
                            "GET /small HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
    std::this_thread::sleep_for(300ms);
    const std::string got = client.readUntilClosed(10s);
    EXPECT_TRUE(client.closed());
    const size_t end = got.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(got.substr(0, end).find("Content-Length: " + std::to_string(big.size())), std::string::npos);
    ASSERT_GE(got.size(), end + 4 + big.size());
    EXPECT_TRUE(got.compare(end + 4, big.size(), big) == 0) << "the body came out of order";
    const std::string second = got.substr(end + 4 + big.size());
    EXPECT_EQ(second.rfind("HTTP/1.1 200", 0), 0u) << second;
    EXPECT_EQ(second.substr(second.find("\r\n\r\n") + 4), "small");
    server.stop();
}

// A handler that throws answers 500, and the next request is served as usual.
TEST_F(HttpServerTest, AHandlerThatThrowsAnswers500AndTheServiceGoesOn)
{
    start({});
    std::atomic<int> throws{1};
    m_server->setRequestObserver([&](const std::string&, const std::string&) {
        if (throws-- > 0) {
            throw std::runtime_error("handler fault");
        }
    });
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=a&password=b"), 500);
    EXPECT_EQ(post(zsrv::kLoginPath, "uuid=a&password=b"), 401);
}

// A client that resets its connection while its request is being answered costs the service no
// more than its socket: no thread turns in a loop over the dead connection meanwhile.
TEST_F(HttpServerTest, AClientResetDuringItsRequestCostsNoCpu)
{
    start({});
    zsrv::Fault slow;
    slow.path = zsrv::kLoginPath;
    slow.delayMs = 800;
    m_server->setFault(slow);
    RawClient client(m_server->port());
    ASSERT_TRUE(client.send(loginRequest("nobody", "x")));
    std::this_thread::sleep_for(100ms);
    client.reset();
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    auto before = cpu();
    std::this_thread::sleep_for(600ms);
    EXPECT_LT(cpu() - before, 200ms) << "CPU spent while the handler ran";
    m_server->clearFaults();
}

// Behind a trusted proxy the registration limit and the per-address cap count the players the
// proxy forwards for, each on their own; anyone else's X-Forwarded-For is ignored.
TEST_F(HttpServerTest, ATrustedProxyForwardsThePlayersOwnAddresses)
{
    zsrv::ServerOptions options;
    options.trustedProxies = {"127.0.0.1/32", "::1"};
    options.maxConnectionsPerAddress = 4;
    options.registrationsPerMinute = 3;
    start(options);
    // Registrations on one kept-alive connection from `from`; the statuses in order.
    auto registrations = [&](const char* from, const std::vector<std::string>& forwardedFor) {
        RawClient client(m_server->port(), from);
        std::vector<int> statuses;
        for (size_t i = 0; i < forwardedFor.size(); ++i) {
            std::string body = "uuid=u" + std::to_string(i) + "&name=p";
            std::string header = forwardedFor[i].empty() ? "" : "X-Forwarded-For: " + forwardedFor[i] + "\r\n";
            client.send("POST " + std::string(zsrv::kRegisterPath) + " HTTP/1.1\r\nHost: h\r\n" + header +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
            std::string reply = client.readReply(2000ms);
            statuses.push_back(reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0);
        }
        return statuses;
    };
    // Five players behind the proxy, each within the limit.
    EXPECT_EQ(registrations("127.0.0.1", {"203.0.113.1", "203.0.113.2", "203.0.113.3", "203.0.113.4", "203.0.113.5"}),
              (std::vector<int>{200, 200, 200, 200, 200}));
    // One player, however the hops before the proxy's are forged, has its share only; the last
    // hop the proxy added is the player's.
    EXPECT_EQ(registrations("127.0.0.1", {"203.0.113.9", "1.1.1.1, 203.0.113.9", "203.0.113.9, 127.0.0.1", "9.9.9.9,203.0.113.9"}),
              (std::vector<int>{200, 200, 200, 429}));
    // A peer that is no trusted proxy is counted as itself, whatever it forwards for.
    EXPECT_EQ(registrations("127.0.0.2", {"198.51.100.1", "198.51.100.2", "198.51.100.3", "198.51.100.4"}),
              (std::vector<int>{200, 200, 200, 429}));
    // The players behind the proxy took no one else's share.
    EXPECT_EQ(registrations("127.0.0.3", {""}), (std::vector<int>{200}));

    // The proxy's connections carry many players: more of them than one address may hold.
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawClient>(m_server->port(), "127.0.0.1"));
    }
    std::this_thread::sleep_for(100ms);
    for (auto& c : held) {
        c->send(loginRequest("nobody", "x"));
        EXPECT_EQ(c->readReply(2000ms).rfind("HTTP/1.1 401", 0), 0u);
    }

    zsrv::ServerOptions bad;
    bad.trustedProxies = {"10.0.0.0/33"};
    zsrv::RankingServer refused(bad);
    std::string error;
    EXPECT_FALSE(refused.start(&error));
    EXPECT_NE(error.find("10.0.0.0/33"), std::string::npos) << error;
}

TEST(RankingServerProgram, HelpPrintsTheUsageOnStandardOutputAndSucceeds)
{
    const std::string program = ZINDREL_SERVER_PATH;
    for (const char* flag : {"--help", "-h"}) {
        std::string printed;
        if (FILE* pipe = popen((program + " " + flag + " 2>/dev/null").c_str(), "r")) {
            char buffer[512];
            while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
                printed.append(buffer, n);
            }
            int status = pclose(pipe);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << flag;
        }
        EXPECT_NE(printed.find("Usage: zindrel-ranking-server"), std::string::npos) << flag << ": " << printed;
    }
    EXPECT_NE(std::system((program + " --bogus >/dev/null 2>&1").c_str()) >> 8, 0) << "an unknown option fails";
}
