// What carries the HTTP client's requests: libcurl in a module of its own (CurlTransport.cpp),
// which the client loads on its first request, so that a start that sends nothing never maps
// libcurl and the twenty-odd libraries behind it (TLS, Kerberos, LDAP, SSH, IDN, ...).
#pragma once

#include "engine/HttpClient.h"

#include <chrono>
#include <string>
#include <vector>

namespace zen {

// A request on its way, with the settings of the client when it was sent. It carries the
// reference the client took: the transport never touches the count (it is not atomic).
struct HttpOutgoing {
    HttpRequest* request;
    long connectTimeout;
    long readTimeout;
    std::string caFile;
};

struct HttpFinished {
    HttpRequest* request; // the reference that came with HttpOutgoing
    HttpResponse response;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Starts the transfer. Called from any one thread at a time.
    virtual void send(HttpOutgoing out) = 0;
    // Moves the finished transfers to the end of `into`.
    virtual void takeFinished(std::vector<HttpFinished>& into) = 0;
    // Blocks until a finished transfer waits or `end` has passed; true if one waits.
    virtual bool waitForFinished(std::chrono::steady_clock::time_point end) = 0;
    // Stops every transfer; the requests not yet taken, finished or not, go to `held`.
    virtual void shutdown(std::vector<HttpRequest*>& held) = 0;
};

} // namespace zen

// The module's entry: a new transport, or null when libcurl cannot start.
extern "C" zen::HttpTransport* zindrel_curl_http_open();
