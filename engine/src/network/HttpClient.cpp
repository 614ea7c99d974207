// The client's side of the HTTP client: references, the pending count and the callbacks. The
// transfers themselves are libcurl's, in the module that HttpTransport.h describes; the first
// request loads it on a thread of its own, and requests sent meanwhile wait in a queue, so that
// neither a start nor the frame that sends first waits for libcurl and its libraries to load.
#include "engine/HttpClient.h"

#include "EngineModule.h"
#include "engine/Log.h"
#include "network/HttpTransport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zen {

struct HttpClient::Worker {
    std::mutex mutex; // guards everything below but `live`
    std::condition_variable changed;
    std::vector<HttpOutgoing> queued; // sent before the transport was there
    bool loading = false;
    std::string failure;                 // why no transport could be had, once that is known
    std::vector<HttpFinished> refused;   // requests failed for want of a transport
    std::unique_ptr<HttpTransport> owned;
    std::atomic<HttpTransport*> live{nullptr}; // set once, after the queue has gone to it
    std::thread loader;

    HttpFinished refusal(HttpRequest* request) const
    {
        HttpResponse response;
        response.error = failure;
        return {request, std::move(response)};
    }

    // On the loader thread: the module, its transport, then the queue.
    void load()
    {
        using OpenFn = HttpTransport* (*)();
        std::string error;
        auto open = reinterpret_cast<OpenFn>(loadEngineModule(ZINDREL_CURL_HTTP_MODULE_FILE, "zindrel_curl_http_open", error));
        HttpTransport* transport = open != nullptr ? open() : nullptr;
        if (open != nullptr && transport == nullptr) {
            error = "libcurl does not start";
        }
        std::lock_guard lock(mutex);
        if (transport != nullptr) {
            owned.reset(transport);
            for (HttpOutgoing& out : queued) {
                transport->send(std::move(out));
            }
            live.store(transport, std::memory_order_release);
        } else {
            log("HTTP: %s; every request fails", error.c_str());
            failure = "no HTTP transport: " + error;
            for (HttpOutgoing& out : queued) {
                refused.push_back(refusal(out.request));
            }
        }
        queued.clear();
        loading = false;
        changed.notify_all();
    }
};

HttpClient::HttpClient() : m_worker(std::make_unique<Worker>()) {}

HttpClient::~HttpClient()
{
    shutdown();
}

HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

bool HttpClient::send(const Ptr<HttpRequest>& request)
{
    if (!request || request->url().empty() || m_shutDown) {
        return false;
    }
    // The transport never touches the reference count (it is not atomic): the reference taken
    // here travels with the raw pointer and is given back on the dispatching thread.
    request->retain();
    ++m_pending;
    Worker& w = *m_worker;
    HttpOutgoing out{request.get(), m_connectTimeout, m_readTimeout, m_caFile};
    if (HttpTransport* transport = w.live.load(std::memory_order_acquire)) {
        transport->send(std::move(out));
        return true;
    }
    std::unique_lock lock(w.mutex);
    if (HttpTransport* transport = w.live.load(std::memory_order_acquire)) {
        lock.unlock();
        transport->send(std::move(out));
        return true;
    }
    if (!w.failure.empty()) {
        w.refused.push_back(w.refusal(out.request));
        w.changed.notify_all();
        return true;
    }
    w.queued.push_back(std::move(out));
    if (!w.loading && !w.loader.joinable()) {
        w.loading = true;
        w.loader = std::thread([&w] { w.load(); });
    }
    return true;
}

size_t HttpClient::dispatchReplies()
{
    Worker& w = *m_worker;
    std::vector<HttpFinished> ready;
    {
        std::lock_guard lock(w.mutex);
        ready.swap(w.refused);
        if (!w.loading && w.loader.joinable()) {
            // Its work is done, but the thread itself may still be ending, and the end of the
            // thread that started libcurl runs the TLS library's own per-thread clean-up: joined
            // here, that cannot meet the library's clean-up at exit.
            w.loader.join();
        }
    }
    if (HttpTransport* transport = w.live.load(std::memory_order_acquire)) {
        transport->takeFinished(ready);
    }
    for (HttpFinished& f : ready) {
        --m_pending;
        Ptr<HttpRequest> request(f.request);
        f.request->release(); // the reference taken by send(), now held by `request`
        if (request->callback()) {
            request->callback()(*request, f.response);
        }
    }
    return ready.size();
}

bool HttpClient::waitForReplies(int timeoutMs)
{
    Worker& w = *m_worker;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    HttpTransport* transport = w.live.load(std::memory_order_acquire);
    if (transport == nullptr) {
        // The transport is still loading (or never came): wait for it, or for the refusals.
        std::unique_lock lock(w.mutex);
        w.changed.wait_until(lock, end, [&w] { return !w.refused.empty() || w.live.load() != nullptr; });
        if (!w.refused.empty()) {
            return true;
        }
        transport = w.live.load(std::memory_order_acquire);
    }
    return transport != nullptr && transport->waitForFinished(end);
}

size_t HttpClient::pendingCount() const
{
    return m_pending;
}

void HttpClient::shutdown()
{
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    Worker& w = *m_worker;
    if (w.loader.joinable()) {
        w.loader.join(); // a load under way cannot be cut short
    }
    std::vector<HttpRequest*> held;
    if (w.owned) {
        w.owned->shutdown(held);
        w.live.store(nullptr);
        w.owned.reset();
    }
    for (HttpOutgoing& out : w.queued) {
        held.push_back(out.request);
    }
    w.queued.clear();
    for (HttpFinished& f : w.refused) {
        held.push_back(f.request);
    }
    w.refused.clear();
    for (HttpRequest* r : held) {
        r->release();
    }
    m_pending = 0;
}

} // namespace zen
