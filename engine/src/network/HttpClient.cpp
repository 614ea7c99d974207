#include "engine/HttpClient.h"

#include "engine/Log.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zen {

namespace {

// Replies larger than this are cut off and reported as failed transfers.
constexpr size_t kMaxBodyBytes = 16u << 20;

struct Transfer {
    CURL* easy = nullptr;
    HttpRequest* request = nullptr;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
    bool tooLarge = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > kMaxBodyBytes) {
        t->tooLarge = true;
        return 0; // makes libcurl end the transfer with an error
    }
    t->body.append(data, n);
    return n;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// The worker thread's side: a libcurl multi handle running every transfer at once, so that a
// slow reply never holds up the others.
struct HttpClient::Worker {
    struct Outgoing {
        HttpRequest* request;
        long connectTimeout;
        long readTimeout;
        std::string caFile;
    };

    CURLM* multi = nullptr;
    std::mutex mutex; // guards inbox and stop
    std::vector<Outgoing> inbox;
    bool stop = false;
    std::vector<Transfer*> active;       // worker thread only
    std::vector<CURL*> spare;            // finished handles, reused so that their caches stay warm
    std::vector<HttpRequest*> abandoned; // left by the worker at shutdown, released by shutdown()
    std::thread thread;

    // Replies the worker has finished, waiting for dispatchReplies().
    std::mutex repliesMutex;
    std::condition_variable arrived;
    std::vector<Finished> finished;

    Worker() { multi = curl_multi_init(); }
    ~Worker()
    {
        for (CURL* easy : spare) {
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi);
    }

    void wake() { curl_multi_wakeup(multi); }

    void start(const Outgoing& out)
    {
        auto* t = new Transfer;
        t->request = out.request;
        if (!spare.empty()) {
            t->easy = spare.back();
            spare.pop_back();
            curl_easy_reset(t->easy);
        } else {
            t->easy = curl_easy_init();
        }
        CURL* e = t->easy;
        const HttpRequest& r = *out.request;
        curl_easy_setopt(e, CURLOPT_URL, r.url().c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!out.caFile.empty()) {
            curl_easy_setopt(e, CURLOPT_CAINFO, out.caFile.c_str()); // libcurl keeps its own copy
        }
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, out.connectTimeout);
        // libcurl has no separate read time-out: bound the whole exchange by the connect time
        // plus the read time, and also give up on a body that stalls for the read time.
        curl_easy_setopt(e, CURLOPT_TIMEOUT, out.connectTimeout + out.readTimeout);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, out.readTimeout);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
        if (r.method() == HttpRequest::Method::Post) {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.requestData().size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.requestData().data());
        }
        curl_multi_add_handle(multi, e);
        active.push_back(t);
    }

    HttpResponse complete(Transfer* t, CURLcode code)
    {
        HttpResponse response;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
        response.succeeded = code == CURLE_OK;
        if (!response.succeeded) {
            response.error =
                t->tooLarge ? "reply too large" : (t->error[0] ? t->error : curl_easy_strerror(code));
        }
        response.body = std::move(t->body);
        return response;
    }

    void retire(Transfer* t)
    {
        curl_multi_remove_handle(multi, t->easy);
        spare.push_back(t->easy);
        std::erase(active, t);
        delete t;
    }

    void run(HttpClient& client)
    {
        std::vector<Outgoing> incoming;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stop) {
                    break;
                }
                incoming.swap(inbox);
            }
            for (const Outgoing& out : incoming) {
                start(out);
            }
            incoming.clear();

            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) {
                    continue;
                }
                Transfer* t = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
                CURLcode code = msg->data.result;
                HttpRequest* request = t->request;
                HttpResponse response = complete(t, code);
                retire(t);
                client.finish(request, std::move(response));
            }
            // Sleeps until a socket is ready, a transfer's timer is due, or send() or shutdown()
            // wakes it; an idle worker costs no CPU.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (Transfer* t : std::vector<Transfer*>(active)) {
            abandoned.push_back(t->request);
            retire(t);
        }
        std::lock_guard lock(mutex);
        for (const Outgoing& out : inbox) {
            abandoned.push_back(out.request);
        }
        inbox.clear();
    }
};

HttpClient::HttpClient()
{
    initCurlOnce();
    m_worker = std::make_unique<Worker>();
    m_worker->thread = std::thread([this] { m_worker->run(*this); });
}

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
    // The worker never touches the reference count (it is not atomic): the reference taken here
    // travels with the raw pointer and is given back on the dispatching thread.
    request->retain();
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->inbox.push_back({request.get(), m_connectTimeout, m_readTimeout, m_caFile});
    }
    ++m_pending;
    m_worker->wake();
    return true;
}

void HttpClient::finish(HttpRequest* request, HttpResponse response)
{
    {
        std::lock_guard lock(m_worker->repliesMutex);
        m_worker->finished.push_back({request, std::move(response)});
    }
    m_worker->arrived.notify_all();
}

size_t HttpClient::dispatchReplies()
{
    std::vector<Finished> ready;
    {
        std::lock_guard lock(m_worker->repliesMutex);
        ready.swap(m_worker->finished);
    }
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

bool HttpClient::waitForReplies(int timeoutMs)
{
    std::unique_lock lock(m_worker->repliesMutex);
    return m_worker->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [this] { return !m_worker->finished.empty(); });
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
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stop = true;
    }
    m_worker->wake();
    if (m_worker->thread.joinable()) {
        m_worker->thread.join();
    }
    for (HttpRequest* r : m_worker->abandoned) {
        r->release();
    }
    m_worker->abandoned.clear();
    std::vector<Finished> dropped;
    {
        std::lock_guard lock(m_worker->repliesMutex);
        dropped.swap(m_worker->finished);
    }
    for (Finished& f : dropped) {
        f.request->release();
    }
    m_pending = 0;
}

} // namespace zen
