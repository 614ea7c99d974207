// Load generator for the ranking service: several threads, each with one kept-alive connection,
// sending a fixed number of requests: submissions of seeded players mixed with top-100 reads.
// Prints "requests N", "errors N", "seconds S", "p50_us N", "p99_us N", one per line.
//
//   bench_ranking_loadgen URL PLAYERS THREADS REQUESTS_PER_THREAD SUBMIT_PERCENT ADDEND
#include "server/RankingServer.h"
#include "server/SubmitKeyCheck.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

struct Result {
    std::vector<long> latencies; // microseconds
    long errors = 0;
};

void worker(const std::string& base, int players, int requests, int submitPercent, int addend, unsigned seed,
            Result& result)
{
    std::mt19937 random(seed);
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
    const std::string top = base + zsrv::kTop100Path;
    const std::string score = base + zsrv::kScorePath;
    std::string body;
    result.latencies.reserve(static_cast<size_t>(requests));
    for (int i = 0; i < requests; ++i) {
        bool submit = static_cast<int>(random() % 100) < submitPercent;
        if (submit) {
            int player = static_cast<int>(random() % static_cast<unsigned>(players));
            std::string uuid = "seed-" + std::to_string(player);
            std::string password = "pw" + std::to_string(player);
            long value = 10000 + static_cast<long>(random() % 90000);
            body = "kvs=Zindrel&uuid=" + uuid + "&password=" + password + "&score=" + std::to_string(value) +
                   "&mode=0&point=" + zsrv::expectedSubmitKey(uuid, password, value, addend);
            curl_easy_setopt(easy, CURLOPT_URL, score.c_str());
        } else {
            body = "kvs=Zindrel&mode=0";
            curl_easy_setopt(easy, CURLOPT_URL, top.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
        auto start = std::chrono::steady_clock::now();
        CURLcode code = curl_easy_perform(easy);
        auto end = std::chrono::steady_clock::now();
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK || status != 200) {
            ++result.errors;
        }
        result.latencies.push_back(
            static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count()));
    }
    curl_easy_cleanup(easy);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s URL PLAYERS THREADS REQUESTS_PER_THREAD SUBMIT_PERCENT ADDEND\n", argv[0]);
        return 2;
    }
    std::string base = argv[1];
    int players = std::max(1, std::atoi(argv[2]));
    int threads = std::clamp(std::atoi(argv[3]), 1, 64);
    int requests = std::clamp(std::atoi(argv[4]), 1, 1000000);
    int submitPercent = std::clamp(std::atoi(argv[5]), 0, 100);
    int addend = std::atoi(argv[6]);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    std::vector<Result> results(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back(worker, base, players, requests, submitPercent, addend, 1234u + static_cast<unsigned>(t),
                          std::ref(results[static_cast<size_t>(t)]));
    }
    for (auto& th : pool) {
        th.join();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<long> all;
    long errors = 0;
    for (auto& r : results) {
        all.insert(all.end(), r.latencies.begin(), r.latencies.end());
        errors += r.errors;
    }
    std::sort(all.begin(), all.end());
    auto at = [&](double q) { return all.empty() ? 0L : all[std::min(all.size() - 1, size_t(q * double(all.size())))]; };
    std::printf("requests %zu\nerrors %ld\nseconds %.6f\np50_us %ld\np99_us %ld\n", all.size(), errors, seconds,
                at(0.50), at(0.99));
    curl_global_cleanup();
    return 0;
}
