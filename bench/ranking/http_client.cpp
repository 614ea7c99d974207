// One POST to a loopback server: through the engine's client (worker thread, reply dispatched on
// this thread) against bare libcurl with one reused easy handle. Beside wall time, the CPU time of
// the whole process (all threads, the loopback server's too, the same for both), which a client
// that spins while it waits drives up.
#include "engine/HttpClient.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <thread>

namespace {

const char* kBody = "kvs=Zindrel&uuid=device-1234567&password=0123456789abcdef&mode=0";

class Loopback {
public:
    Loopback()
    {
        m_http.Post("/dravik/kvs_top100_2_2.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<response><item><rank>1</rank><name>a</name><score>1</score></item></response>",
                            "text/xml");
        });
        m_http.set_tcp_nodelay(true);
        // Binding here, before the thread starts, makes the port known to url() while listening
        // happens on the other thread.
        m_port = m_http.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_http.listen_after_bind(); });
        // Waits for the listening thread to come up, giving up after 5000 naps of a millisecond.
        for (int i = 0; i < 5000 && !m_http.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~Loopback()
    {
        // stop() makes listen_after_bind return, without which the join would not end.
        m_http.stop();
        m_thread.join();
    }
    [[nodiscard]] std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/dravik/kvs_top100_2_2.php";
    }

private:
    httplib::Server m_http;
    int m_port = 0;
    std::thread m_thread;
};

Loopback& server()
{
    // Built on first use and shared by both benchmarks. Each asks for the URL before its timed
    // loop, so starting the server is not measured.
    static Loopback s;
    return s;
}

void BM_EngineHttpClient(benchmark::State& state)
{
    zen::HttpClient client;
    const std::string url = server().url();
    size_t bytes = 0;
    for (auto _ : state) {
        auto request = zen::make<zen::HttpRequest>();
        request->setMethod(zen::HttpRequest::Method::Post);
        request->setUrl(url);
        request->setRequestData(kBody);
        bool done = false;
        // Captures locals by reference, which holds because the iteration does not end before the
        // callback has set `done`. It runs inside dispatchReplies on this thread, so a plain bool
        // is enough.
        request->setCallback([&](zen::HttpRequest&, const zen::HttpResponse& response) {
            done = true;
            bytes += response.body.size();
        });
        if (!client.send(request)) {
            state.SkipWithError("refused");
            break;
        }
        // One request is in flight at a time: the next is made only after this reply is delivered.
        // A wait that ends without it just goes round again.
        while (!done) {
            client.waitForReplies(1000);
            client.dispatchReplies();
        }
    }
    benchmark::DoNotOptimize(bytes);
}
// Real time, not CPU time, decides how many iterations are run.
BENCHMARK(BM_EngineHttpClient)->MeasureProcessCPUTime()->UseRealTime();

// Stores filler of the right length, as only the size is used later. Returning less than size *
// count would make libcurl fail the transfer.
size_t sink(char*, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(size * count, 'x');
    return size * count;
}

void BM_BareLibcurlReusedHandle(benchmark::State& state)
{
    const std::string url = server().url();
    // The handle keeps its connection open between transfers, so later iterations normally skip
    // the connect.
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps this pointer rather than a copy, so the text must outlive the transfers; a
    // string literal does. Setting it also makes the request a POST.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kBody);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        // Emptied each time, so the body holds one reply's length instead of growing with the
        // iterations.
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(body.size());
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_BareLibcurlReusedHandle)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

BENCHMARK_MAIN();
