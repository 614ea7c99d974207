// The HTTP client of the web edition: the browser transfers each request (emscripten's fetch,
// which runs every transfer at once), and the reply waits in a queue for the start of the next
// frame, exactly as the worker thread's replies do on the desktop. The browser has one thread
// for all of this, so nothing here locks.
#include "engine/HttpClient.h"

#include "engine/Log.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zen {

namespace {

// Replies larger than this are reported as failed transfers, as the desktop client does.
constexpr uint64_t kMaxBodyBytes = 16u << 20;

// Forms as the desktop client posts them.
const char* const kPostHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};

} // namespace

struct HttpClient::Worker {
    // A transfer in the browser's hands; owns one reference to its request.
    struct InFlight {
        HttpClient* client;
        HttpRequest* request;
    };
    std::vector<InFlight*> inFlight;
    std::vector<Finished> finished;

    static void arrived(emscripten_fetch_t* fetch)
    {
        auto* flight = static_cast<InFlight*>(fetch->userData);
        HttpResponse response;
        // A status means an HTTP reply came, whatever the status; 0 means none came.
        response.statusCode = fetch->status;
        if (fetch->status != 0 && fetch->numBytes <= kMaxBodyBytes) {
            response.succeeded = true;
            if (fetch->data != nullptr && fetch->numBytes > 0) {
                response.body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
            }
        } else if (fetch->status != 0) {
            response.error = "reply too large";
        } else {
            response.error = fetch->statusText[0] != '\0' ? fetch->statusText : "no reply (network error or time-out)";
        }
        emscripten_fetch_close(fetch);
        Worker& worker = *flight->client->m_worker;
        std::erase(worker.inFlight, flight);
        if (flight->client->m_shutDown) {
            flight->request->release();
        } else {
            worker.finished.push_back({flight->request, std::move(response)});
        }
        delete flight;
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
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    const bool post = request->method() == HttpRequest::Method::Post;
    std::strcpy(attr.requestMethod, post ? "POST" : "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    // The browser has no connect time of its own to bound: the whole exchange gets both.
    attr.timeoutMSecs = static_cast<unsigned long>(m_connectTimeout + m_readTimeout) * 1000UL;
    attr.onsuccess = &Worker::arrived;
    attr.onerror = &Worker::arrived;
    if (post) {
        // The request keeps its body alive until the reply is dispatched.
        attr.requestData = request->requestData().data();
        attr.requestDataSize = request->requestData().size();
        attr.requestHeaders = kPostHeaders;
    }
    request->retain();
    auto* flight = new Worker::InFlight{this, request.get()};
    attr.userData = flight;
    m_worker->inFlight.push_back(flight);
    ++m_pending;
    if (emscripten_fetch(&attr, request->url().c_str()) == nullptr) {
        log("HTTP: the browser refused %s", request->url().c_str());
        std::erase(m_worker->inFlight, flight);
        HttpResponse response;
        response.error = "the browser refused the request";
        m_worker->finished.push_back({request.get(), std::move(response)});
        delete flight;
    }
    return true;
}

size_t HttpClient::dispatchReplies()
{
    std::vector<Finished> ready;
    ready.swap(m_worker->finished);
    for (Finished& f : ready) {
        --m_pending;
        Ptr<HttpRequest> request(f.request);
        f.request->release(); // the reference taken by send(), now held by `request`
        if (request->callback()) {
            request->callback()(*request, f.response);
        }
    }
    return ready.size();
}

bool HttpClient::waitForReplies(int)
{
    // The page cannot block: replies arrive between frames.
    return !m_worker->finished.empty();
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
    // Transfers still out release their request when the browser ends them.
    for (Finished& f : m_worker->finished) {
        f.request->release();
    }
    m_worker->finished.clear();
    m_pending = 0;
}

} // namespace zen
