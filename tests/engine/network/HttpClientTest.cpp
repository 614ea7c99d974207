// The engine's HTTP client against small servers on 127.0.0.1.
#include "engine/HttpClient.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A request that counts its own destruction, to prove the client lets go of it.
struct CountedRequest : zen::HttpRequest {
    explicit CountedRequest(std::atomic<int>& gone) : m_gone(gone) {}
    ~CountedRequest() override { ++m_gone; }
    // The counter must outlive the request. It is atomic because the last reference may be dropped
    // on a thread other than the test's.
    std::atomic<int>& m_gone;
};

// Runs an httplib server on a thread of its own, on a free port, until destroyed. It makes its own
// server or borrows one that already has its handlers, or that speaks TLS; a borrowed server must
// outlive this object. Handlers run on the server's threads, beside the test.
class LoopbackServer {
public:
    explicit LoopbackServer(httplib::Server* server = nullptr) : m_owned(server ? nullptr : new httplib::Server),
                                                                 m_server(server ? server : m_owned.get())
    {
        // Binding comes before the thread starts, so the port is known as soon as the constructor
        // returns.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // Waits up to about five seconds (5000 naps of 1 ms) for the listening loop, so that
        // stop() in the destructor finds a running server to end.
        for (int i = 0; i < 5000 && !m_server->is_running(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~LoopbackServer()
    {
        // stop() makes listen_after_bind return, and only then can the join finish. Destroying a
        // thread that was not joined would end the program.
        m_server->stop();
        m_thread.join();
    }
    httplib::Server& http() { return *m_server; }
    std::string url(const char* path, const char* scheme = "http") const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    // Declared before m_server, whose initialiser reads it: members are initialised in the order
    // of declaration.
    std::unique_ptr<httplib::Server> m_owned;
    httplib::Server* m_server;
    int m_port = 0;
    std::thread m_thread;
};

// What a request's callback saw. `response` stays empty until the callback has run, which is how
// the tests tell "no reply yet" from a failed one. The callback holds a reference to it, so it
// must live as long as the request can still be answered.
struct Outcome {
    std::optional<zen::HttpResponse> response;
    std::thread::id thread;
};

zen::Ptr<zen::HttpRequest> request(const std::string& url, Outcome& out, const char* body = nullptr)
{
    auto r = zen::make<zen::HttpRequest>();
    r->setUrl(url);
    // No body leaves the request's default method; any body, even an empty one, makes it a POST.
    // The text comes as a C string, so it ends at the first NUL.
    if (body) {
        r->setMethod(zen::HttpRequest::Method::Post);
        r->setRequestData(body);
    }
    r->setCallback([&out](zen::HttpRequest&, const zen::HttpResponse& res) {
        // Copied, since the callback is only lent the response.
        out.response = res;
        out.thread = std::this_thread::get_id();
    });
    return r;
}

// Dispatches until `done` holds, bounded by a wall-clock limit (these are real transfers).
template <typename Pred>
bool pumpUntil(zen::HttpClient& client, Pred done, std::chrono::seconds limit = 20s)
{
    auto end = std::chrono::steady_clock::now() + limit;
    // Each round waits at most 50 ms, so the limit is checked often even when nothing arrives.
    // `done` is asked once more after the loop, so a reply dispatched in the last round still
    // counts.
    while (!done() && std::chrono::steady_clock::now() < end) {
        client.waitForReplies(50);
        client.dispatchReplies();
    }
    return done();
}

TEST(HttpClient, PostsTheBodyAndDeliversTheReplyOnTheDispatchingThread)
{
    LoopbackServer server;
    std::string received, contentType;
    server.http().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        received = req.body;
        contentType = req.get_header_value("Content-Type");
        res.status = 201;
        res.set_content("got " + req.body, "text/plain");
    });
    server.http().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });

    zen::HttpClient client;
    Outcome post, missing;
    // The body must arrive as "a=1&b=%20x": cut at the NUL, with %20 neither decoded nor escaped
    // again.
    const char withNul[] = "a=1&b=%20x\0tail";
    ASSERT_TRUE(client.send(request(server.url("/echo"), post, withNul)));
    ASSERT_TRUE(client.send(request(server.url("/missing"), missing)));
    // Replies not yet dispatched count as pending, so this is 2 however fast the server answers.
    EXPECT_EQ(client.pendingCount(), 2u);

    // Nothing is delivered until the client is pumped.
    ASSERT_TRUE(client.waitForReplies(10000));
    EXPECT_FALSE(post.response || missing.response);

    ASSERT_TRUE(pumpUntil(client, [&] { return post.response && missing.response; }));
    EXPECT_EQ(post.thread, std::this_thread::get_id());
    EXPECT_EQ(received, "a=1&b=%20x");
    // The request names no content type; this is the one a POST body gets by default.
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
    EXPECT_TRUE(post.response->succeeded);
    EXPECT_EQ(post.response->statusCode, 201);
    EXPECT_EQ(post.response->body, "got a=1&b=%20x");
    // An HTTP error status is still a completed transfer.
    EXPECT_TRUE(missing.response->succeeded);
    EXPECT_EQ(missing.response->statusCode, 404);
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST(HttpClient, ReportsTransfersThatDoNotComplete)
{
    std::atomic<bool> release{false};
    httplib::Server http;
    // Holds its reply for up to ten seconds, or until `release`, so the client's short read
    // timeout ends the transfer first.
    http.Post("/slow", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 10000 && !release; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        res.set_content("late", "text/plain");
    });
    http.Post("/drop", [](const httplib::Request&, httplib::Response& res) {
        // Promises 100 bytes and gives none, so the connection ends with the body incomplete.
        res.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
    });
    // `http` is declared first, so it is still there when the wrapper that borrows it stops it.
    LoopbackServer server(&http);

    // A port nobody listens on: bind one, note it, close it.
    int closedPort;
    {
        httplib::Server probe;
        closedPort = probe.bind_to_any_port("127.0.0.1");
    }

    zen::HttpClient client;
    client.setConnectTimeout(1);
    client.setReadTimeout(1);
    Outcome slow, drop, refused;
    ASSERT_TRUE(client.send(request(server.url("/slow"), slow, "x=1")));
    ASSERT_TRUE(client.send(request(server.url("/drop"), drop, "x=1")));
    ASSERT_TRUE(client.send(request("http://127.0.0.1:" + std::to_string(closedPort) + "/", refused)));
    ASSERT_TRUE(pumpUntil(client, [&] { return slow.response && drop.response && refused.response; }));

    for (Outcome* o : {&slow, &drop, &refused}) {
        EXPECT_FALSE(o->response->succeeded);
        EXPECT_FALSE(o->response->error.empty());
    }
    // Only the refused request is sure to have no status: a dropped reply may have sent its status
    // line before its body failed.
    EXPECT_EQ(refused.response->statusCode, 0);
    // Lets the slow handler return now; otherwise stopping the server would wait for it.
    release = true;
}

TEST(HttpClient, ASlowReplyDoesNotHoldUpOthers)
{
    std::atomic<bool> release{false};
    httplib::Server http;
    http.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 10000 && !release; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        res.set_content("slow", "text/plain");
    });
    http.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("fast", "text/plain"); });
    LoopbackServer server(&http);

    zen::HttpClient client;
    Outcome slow, fast;
    ASSERT_TRUE(client.send(request(server.url("/slow"), slow)));
    ASSERT_TRUE(client.send(request(server.url("/fast"), fast)));
    ASSERT_TRUE(pumpUntil(client, [&] { return fast.response.has_value(); }));
    // Were transfers sent one after another, /fast would be answered only once /slow had given up
    // after ten seconds, still within the 20 s limit, and this check would fail.
    EXPECT_FALSE(slow.response);
    release = true;
    ASSERT_TRUE(pumpUntil(client, [&] { return slow.response.has_value(); }));
    EXPECT_EQ(slow.response->body, "slow");
}

// A frame loop only dispatches, it never waits: transfers the loop started itself, and those left
// in flight by a wait that timed out, must go on without it.
TEST(HttpClient, TransfersMoveOnWhileTheCallerOnlyDispatches)
{
    httplib::Server http;
    http.Get("/late", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(50ms);
        res.set_content("late", "text/plain");
    });
    LoopbackServer server(&http);
    zen::HttpClient client;

    // Stands in for a frame loop: up to 2000 frames of 5 ms, with dispatchReplies and never
    // waitForReplies.
    auto frames = [&](const Outcome& out) {
        for (int i = 0; i < 2000 && !out.response; ++i) {
            std::this_thread::sleep_for(5ms);
            client.dispatchReplies();
        }
        return out.response.has_value();
    };
    Outcome first, second;
    ASSERT_TRUE(client.send(request(server.url("/late"), first)));
    ASSERT_TRUE(frames(first));
    EXPECT_EQ(first.response->body, "late");

    ASSERT_TRUE(client.send(request(server.url("/late"), second)));
    // A 1 ms wait against a 50 ms handler times out, which leaves the transfer in flight for the
    // frames below.
    EXPECT_FALSE(client.waitForReplies(1));
    ASSERT_TRUE(frames(second));
    EXPECT_EQ(second.response->body, "late");
}

TEST(HttpClient, ShutdownAbandonsTransfersAndReleasesTheirRequests)
{
    std::atomic<bool> release{false};
    httplib::Server http;
    http.Get("/hang", [&](const httplib::Request&, httplib::Response&) {
        for (int i = 0; i < 10000 && !release; ++i) {
            std::this_thread::sleep_for(1ms);
        }
    });
    LoopbackServer server(&http);

    std::atomic<int> gone{0};
    bool called = false;
    {
        zen::HttpClient client;
        auto r = zen::make<CountedRequest>(gone);
        r->setUrl(server.url("/hang"));
        r->setCallback([&](zen::HttpRequest&, const zen::HttpResponse&) { called = true; });
        ASSERT_TRUE(client.send(r));
        // Drops the test's own reference, so from here on only the client keeps the request alive.
        r = nullptr;
        EXPECT_EQ(gone, 0); // the client holds it
        client.shutdown();
        // The request is gone by the time shutdown() returns, not at some later dispatch.
        EXPECT_EQ(gone, 1);
        EXPECT_FALSE(client.send(zen::make<zen::HttpRequest>()));
        // Dispatching after a shutdown is allowed and runs no callback; the block's end then
        // destroys a client already shut down.
        client.dispatchReplies();
    }
    release = true;
    EXPECT_FALSE(called);
}

TEST(HttpClient, RefusesRequestsItCannotSend)
{
    zen::HttpClient client;
    // These refusals show in send()'s result alone: nothing is queued, so no callback would
    // follow.
    EXPECT_FALSE(client.send(zen::Ptr<zen::HttpRequest>()));
    EXPECT_FALSE(client.send(zen::make<zen::HttpRequest>())); // no URL
    EXPECT_EQ(client.pendingCount(), 0u);
}

// The libcurl transport is a module beside the engine's library, loaded with the first request.
// Run on the engine alone, every request, those sent while the module was being looked for and
// those after, fails with the reason instead of waiting or going missing.
TEST(HttpClient, WithoutItsTransportEveryRequestFailsWithTheReason)
{
    if (!testsupport::engineAlone()) {
        // The second process runs this same test by its name and takes the path below, so the
        // string must follow the test if it is renamed.
        EXPECT_EQ(testsupport::rerunWithEngineAlone("HttpClient.WithoutItsTransportEveryRequestFailsWithTheReason"), 0);
        return;
    }
    zen::HttpClient client;
    Outcome first, second, later;
    // send() still accepts the request: the missing module is reported through the callback, as a
    // failed transfer.
    ASSERT_TRUE(client.send(request("http://127.0.0.1:9/a", first)));
    ASSERT_TRUE(client.send(request("http://127.0.0.1:9/b", second, "x=1")));
    ASSERT_TRUE(pumpUntil(client, [&] { return first.response && second.response; }));
    // Sent once the failure is known, so it takes the other path from the two above.
    ASSERT_TRUE(client.send(request("http://127.0.0.1:9/c", later)));
    ASSERT_TRUE(pumpUntil(client, [&] { return later.response.has_value(); }));
    for (const Outcome* o : {&first, &second, &later}) {
        EXPECT_FALSE(o->response->succeeded);
        EXPECT_EQ(o->response->statusCode, 0);
        EXPECT_NE(o->response->error.find("zindrel-curl-http"), std::string::npos) << o->response->error;
    }
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST(HttpClient, ChecksServerCertificates)
{
    testsupport::TempDir dir;
    std::string cert = dir.str() + "cert.pem", key = dir.str() + "key.pem";
    // Needs the openssl program on the machine. The key is left without a passphrase so that the
    // server can load it unattended, and the certificate is signed by itself alone.
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
                       " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    httplib::SSLServer https(cert.c_str(), key.c_str());
    ASSERT_TRUE(https.is_valid());
    bool reached = false;
    https.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        reached = true;
        res.set_content("secret", "text/plain");
    });
    LoopbackServer server(&https);

    zen::HttpClient client;
    Outcome out;
    ASSERT_TRUE(client.send(request(server.url("/", "https"), out)));
    ASSERT_TRUE(pumpUntil(client, [&] { return out.response.has_value(); }));
    // A self-signed certificate is not trusted, so nothing is exchanged.
    EXPECT_FALSE(out.response->succeeded);
    EXPECT_TRUE(out.response->body.empty());
    // The handshake fails before any HTTP request is sent, so the handler never runs.
    EXPECT_FALSE(reached);
}

} // namespace
