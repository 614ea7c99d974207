// The service's HTTP layer under clients that are slow, late or too many, over real sockets on
// 127.0.0.1. Every wait here is bounded.
#include "server/FormCodec.h"
#include "server/RankingServer.h"
#include "server/SubmitKeyCheck.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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
    explicit RawClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(m_fd); }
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

TEST_F(HttpServerTest, MalformedRequestsAreRefusedAndTheConnectionClosed)
{
    start({});
    struct Case {
        const char* what;
        std::string bytes;
        const char* status;
    } cases[] = {
        {"no version", "POST /dravik/login.php\r\n\r\n", "400"},
        {"another protocol", "POST /dravik/login.php HTTP/2.0\r\n\r\n", "505"},
        {"a header without a colon", "POST /dravik/login.php HTTP/1.1\r\nHost\r\n\r\n", "400"},
        {"a negative length", "POST /dravik/login.php HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "400"},
        {"a body over the limit", "POST /dravik/login.php HTTP/1.1\r\nContent-Length: 99999\r\n\r\n", "413"},
        {"chunked", "POST /dravik/login.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "411"},
        {"headers without end", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'), "431"},
        {"an unknown path", "GET /nothing HTTP/1.1\r\nConnection: close\r\n\r\n", "404"},
        {"the wrong method", "GET /dravik/login.php HTTP/1.1\r\nConnection: close\r\n\r\n", "405"},
    };
    for (const Case& c : cases) {
        RawClient client(m_server->port());
        ASSERT_TRUE(client.send(c.bytes)) << c.what;
        std::string reply = client.readUntilClosed(2000ms);
        EXPECT_EQ(reply.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << c.what << ": " << reply;
        EXPECT_TRUE(client.closed()) << c.what;
    }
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
