// libcurl's TLS library registers its clean-up with atexit() when libcurl is first started, which
// the HTTP client does with its first request, long after the shared client was made. At exit
// that clean-up therefore runs before the shared client's destructor: unless the transport has
// stopped by then, its thread goes on with a torn-down TLS library (the likely cause of an abort
// seen once at the exit of `zindrel-tool ranking` under load). The same holds for the thread that
// loaded the transport and started libcurl: its end runs the library's per-thread clean-up. This
// program sends one request, then asks, from inside that clean-up, whether any thread but the
// main one is left.
#include "engine/HttpClient.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

int threadsInProcess()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.';
        }
        closedir(tasks);
    }
    return count;
}

void checkNoThreadIsLeft()
{
    if (const int threads = threadsInProcess(); threads != 1) {
        std::fprintf(stderr, "http-exit-probe: TLS is torn down with %d threads running\n", threads);
        _exit(3);
    }
    std::fprintf(stderr, "http-exit-probe: TLS is torn down with the main thread alone\n");
}

} // namespace

int main()
{
    zen::HttpClient& client = zen::HttpClient::shared();
    bool answered = false;
    auto request = zen::make<zen::HttpRequest>();
    request->setUrl("http://127.0.0.1:9/"); // refused at once: the reply is the failure
    request->setCallback([&answered](zen::HttpRequest&, const zen::HttpResponse&) { answered = true; });
    if (!client.send(request)) {
        std::fprintf(stderr, "http-exit-probe: the request was not sent\n");
        return 1;
    }
    for (int i = 0; i < 1000 && !answered; ++i) {
        client.waitForReplies(10);
        client.dispatchReplies();
    }
    if (!answered) {
        std::fprintf(stderr, "http-exit-probe: no reply within 10 s\n");
        return 1;
    }
    // The TLS library is loaded by now, with libcurl; a handler of its own clean-up runs inside it.
    void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    auto atTeardown = crypto != nullptr ? reinterpret_cast<int (*)(void (*)())>(dlsym(crypto, "OPENSSL_atexit")) : nullptr;
    if (atTeardown == nullptr || atTeardown(&checkNoThreadIsLeft) != 1) {
        std::fprintf(stderr, "http-exit-probe: libcurl's TLS library is not the one this probe knows\n");
        return 2;
    }
    return 0;
}
