// The HTTP client's transport on libcurl, built as a module of its own (see HttpTransport.h).
#include "network/HttpTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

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

} // namespace

// The transfers: one libcurl multi handle running every transfer at once, so that a slow reply
// never holds up the others. Whoever holds `drive` runs it: the worker thread while transfers are
// in flight, but also the dispatching thread, which starts a request inside send() when the worker
// is idle and, inside waitForFinished(), reads the reply itself when it can. A caller that sends and
// waits thus never waits for a thread to wake up twice; a caller that only dispatches (a frame
// loop) leaves the rest to the worker.
struct CurlTransport final : HttpTransport {
    using Outgoing = HttpOutgoing;

    CURLM* multi = nullptr;
    std::mutex drive; // held by the thread running `multi`; guards multi, active and spare
    std::vector<Transfer*> active;
    std::vector<CURL*> spare; // finished handles, reused so that their caches stay warm

    std::mutex mutex; // guards inbox, stop, kicked and polling
    std::condition_variable idle;
    std::vector<Outgoing> inbox; // sent while another thread drove
    bool stop = false;
    bool halted = false;  // halt() has run: no handle is left
    bool kicked = false;  // transfers were started or left in flight by another thread
    bool polling = false; // the worker is inside curl_multi_poll()

    std::vector<HttpRequest*> abandoned; // left by the worker at shutdown, released by shutdown()
    std::thread thread;

    // Replies finished, waiting for dispatchReplies().
    std::mutex repliesMutex;
    std::condition_variable arrived;
    std::vector<HttpFinished> finished;

    CurlTransport();
    ~CurlTransport() override;

    // Stops the worker and closes every handle, whatever is in flight: what it held waits in
    // `abandoned` for shutdown(). Once only; later sends wait in the inbox for shutdown() too.
    void halt()
    {
        {
            std::lock_guard lock(mutex);
            if (halted) {
                return;
            }
            halted = stop = true;
        }
        wake();
        if (thread.joinable()) {
            thread.join();
        }
        std::lock_guard driving(drive);
        for (Transfer* t : std::vector<Transfer*>(active)) { // started by a send the worker never saw
            abandoned.push_back(t->request);
            retire(t);
        }
        for (CURL* easy : spare) {
            curl_easy_cleanup(easy);
        }
        spare.clear();
        curl_multi_cleanup(multi);
        multi = nullptr;
    }

    // Interrupts the worker's wait, whether it sleeps idle or inside curl_multi_poll(). The poll
    // is only interrupted while the worker is in it: a wake-up left behind would cut short the
    // next poll, which may be the dispatching thread's own.
    void wake()
    {
        bool inPoll = false;
        {
            std::lock_guard lock(mutex);
            kicked = true;
            inPoll = polling;
        }
        idle.notify_one();
        if (inPoll) {
            curl_multi_wakeup(multi);
        }
    }

    // The worker's poll, skipped when it has been woken since it last looked.
    void poll()
    {
        {
            std::lock_guard lock(mutex);
            if (stop || kicked || !inbox.empty()) {
                kicked = false;
                return;
            }
            polling = true;
        }
        // Sleeps until a socket is ready, a transfer's timer is due, or send() or shutdown()
        // wakes it.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        std::lock_guard lock(mutex);
        polling = false;
    }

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

    // With `drive` held: starts what waits in the inbox, moves every transfer on as far as it
    // goes without blocking, and hands over the finished ones. False once the client stops.
    bool step()
    {
        std::vector<Outgoing> incoming;
        {
            std::lock_guard lock(mutex);
            if (stop) {
                return false;
            }
            incoming.swap(inbox);
        }
        for (const Outgoing& out : incoming) {
            start(out);
        }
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
            finish(request, std::move(response));
        }
        return true;
    }

    void finish(HttpRequest* request, HttpResponse response)
    {
        {
            std::lock_guard lock(repliesMutex);
            finished.push_back({request, std::move(response)});
        }
        arrived.notify_all();
    }

    [[nodiscard]] bool hasReplies()
    {
        std::lock_guard lock(repliesMutex);
        return !finished.empty();
    }

    // The worker's loop. It follows the transfers only when woken and only if no other thread
    // runs them: a thread that runs them wakes it again after letting go, if any are in flight.
    void run()
    {
        for (;;) {
            {
                std::unique_lock lock(mutex);
                idle.wait(lock, [this] { return stop || kicked || !inbox.empty(); });
                if (stop) {
                    break;
                }
                kicked = false;
            }
            std::unique_lock driving(drive, std::try_to_lock);
            if (!driving.owns_lock()) {
                continue;
            }
            bool running = true;
            while ((running = step()) && !active.empty()) {
                poll();
            }
            if (!running) {
                break;
            }
        }
        std::lock_guard driving(drive);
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

    // --- HttpTransport ---

    void send(HttpOutgoing out) override
    {
        {
            std::lock_guard lock(mutex);
            if (halted) {
                inbox.push_back(std::move(out));
                return;
            }
        }
        std::unique_lock driving(drive, std::try_to_lock);
        if (driving.owns_lock()) {
            // Nobody runs the transfers: start this one here, so that the request is on its way
            // before the worker has woken up to follow it.
            start(out);
            step();
            const bool inFlight = !active.empty();
            driving.unlock();
            if (inFlight) {
                wake(); // after letting go of `drive`, so that the worker can take it
            }
            return;
        }
        {
            std::lock_guard lock(mutex);
            inbox.push_back(std::move(out));
        }
        wake();
    }

    void takeFinished(std::vector<HttpFinished>& into) override
    {
        std::lock_guard lock(repliesMutex);
        std::move(finished.begin(), finished.end(), std::back_inserter(into));
        finished.clear();
    }

    bool waitForFinished(std::chrono::steady_clock::time_point end) override
    {
        std::unique_lock driving(drive, std::try_to_lock);
        if (driving.owns_lock()) {
            // The worker is not following the transfers at this moment: read the replies here rather
            // than wait for it to wake, read them, and wake this thread in turn.
            bool running = step();
            while (running && !hasReplies() && !active.empty()) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    break;
                }
                curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 1000)),
                                nullptr);
                running = step();
            }
            const bool inFlight = !active.empty();
            driving.unlock();
            if (inFlight) {
                wake(); // the worker follows what is left
            }
        }
        std::unique_lock lock(repliesMutex);
        return arrived.wait_until(lock, end, [this] { return !finished.empty(); });
    }

    void shutdown(std::vector<HttpRequest*>& held) override
    {
        halt();
        held.insert(held.end(), abandoned.begin(), abandoned.end());
        abandoned.clear();
        {
            std::lock_guard lock(mutex);
            for (const Outgoing& out : inbox) {
                held.push_back(out.request);
            }
            inbox.clear();
        }
        std::lock_guard lock(repliesMutex);
        for (HttpFinished& f : finished) {
            held.push_back(f.request);
        }
        finished.clear();
    }
};

namespace {

// The transports alive in the process, for the handler below; never destroyed, so that it can
// run at any point of the exit.
std::mutex& liveMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<CurlTransport*>& live()
{
    static auto* transports = new std::vector<CurlTransport*>;
    return *transports;
}

// At exit, before libcurl's TLS library tears itself down. That library registers its clean-up
// with atexit() when curl_global_init() first starts it, which is here, with the first request and
// long after the shared client was made: the client's destructor would run only after the
// clean-up, with the worker still running and the connections still open. This handler is
// registered right after the clean-up's, so it runs before it.
void haltEveryTransport()
{
    std::lock_guard lock(liveMutex());
    for (CurlTransport* transport : live()) {
        transport->halt();
    }
}

} // namespace

CurlTransport::CurlTransport()
{
    multi = curl_multi_init();
    std::lock_guard lock(liveMutex());
    live().push_back(this);
}

CurlTransport::~CurlTransport()
{
    halt();
    std::lock_guard lock(liveMutex());
    std::erase(live(), this);
}

} // namespace zen

extern "C" __attribute__((visibility("default"))) zen::HttpTransport* zindrel_curl_http_open()
{
    // Once per process, before the first handle: the module is loaded once and never unloaded.
    static const bool started = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return false;
        }
        std::atexit(zen::haltEveryTransport);
        return true;
    }();
    if (!started) {
        return nullptr;
    }
    auto* transport = new zen::CurlTransport;
    transport->thread = std::thread([transport] { transport->run(); });
    return transport;
}
