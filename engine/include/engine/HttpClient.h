// The HTTP client: transfers run on one worker thread (and on the calling thread while it sends or
// waits, so that a request and its reply need no hop between threads); every reply is handed back
// on the thread that calls dispatchReplies() (the main thread, at the start of each frame).
// Neither side spins: the worker sleeps until there is something to transfer, and a reply waits
// for its frame.
#pragma once

#include "engine/Ref.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zen {

struct HttpResponse {
    bool succeeded = false; // the transfer completed (any HTTP status)
    long statusCode = 0;    // 0 when no HTTP reply arrived
    std::string body;
    std::string error; // what went wrong when the transfer did not complete
};

class HttpRequest : public Ref {
public:
    enum class Method { Get, Post };
    using Callback = std::function<void(HttpRequest& request, const HttpResponse& response)>;

    HttpRequest() = default;

    void setMethod(Method method) { m_method = method; }
    void setUrl(std::string url) { m_url = std::move(url); }
    // The body of a POST, taken as it is (binary safe).
    void setRequestData(std::string_view data) { m_data.assign(data.data(), data.size()); }
    // The body of a POST as text: up to its first NUL byte.
    void setRequestData(const char* text) { m_data.assign(text ? text : ""); }
    void setCallback(Callback callback) { m_callback = std::move(callback); }

    [[nodiscard]] Method method() const { return m_method; }
    [[nodiscard]] const std::string& url() const { return m_url; }
    [[nodiscard]] const std::string& requestData() const { return m_data; }
    [[nodiscard]] const Callback& callback() const { return m_callback; }

private:
    Method m_method = Method::Get;
    std::string m_url;
    std::string m_data;
    Callback m_callback;
};

// A request must not be changed once sent. The client keeps its own reference until the reply
// has been dispatched; the callback runs once, on the dispatching thread.
class HttpClient {
public:
    HttpClient();
    ~HttpClient(); // shuts down
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The one client the game uses.
    static HttpClient& shared();

    // In seconds; read when a request is sent, so each send uses the values set before it.
    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }
    void setReadTimeout(int seconds) { m_readTimeout = seconds; }
    [[nodiscard]] int connectTimeout() const { return m_connectTimeout; }
    [[nodiscard]] int readTimeout() const { return m_readTimeout; }
    // A file of certificate authorities (PEM) that https peers are checked against instead of the
    // system's; empty for the system's. Read when a request is sent, as the time-outs are.
    void setCaFile(std::string path) { m_caFile = std::move(path); }

    // False when the request is refused (no request, no URL, client shut down); its callback
    // is then never called.
    [[nodiscard]] bool send(const Ptr<HttpRequest>& request);

    // Runs the callbacks of every reply that has arrived; returns how many ran.
    size_t dispatchReplies();
    // Blocks until at least one reply waits for dispatch or the time has passed; true if one waits.
    bool waitForReplies(int timeoutMs);
    // Requests sent and not yet dispatched.
    [[nodiscard]] size_t pendingCount() const;

    // Stops the worker and waits for it. Transfers in flight are abandoned and replies not yet
    // dispatched are dropped without their callbacks. Later sends are refused.
    void shutdown();

private:
    struct Worker;
    struct Finished {
        HttpRequest* request; // owns one reference, released on the dispatching thread
        HttpResponse response;
    };

    int m_connectTimeout = 30;
    int m_readTimeout = 60;
    std::string m_caFile;
    size_t m_pending = 0; // touched only by the dispatching thread
    std::unique_ptr<Worker> m_worker;
    bool m_shutDown = false;
};

} // namespace zen
