// The public leaderboard under load from another process on loopback (ranking-loadgen, set up as
// for the service's top-100 figures: a SQLite file, one instance, eight kept-alive connections):
// the page and the API's top 100 at a million players, each against the minimal fixed-body server
// answering the very same bytes, and a player's page at a thousand and at a million players.
// Rounds of every load in turn; each ratio is read within a round, and the median round's and the
// lowest round's are kept.
//
//   bench_leaderboard
#include "FixedBodyServer.h"
#include "LoadGenerator.h"
#include "SeededStores.h"
#include "server/RankingServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using benchranking::Figures;
using benchranking::runLoad;
using benchranking::seededScore;
using benchranking::TempDir;

constexpr int kLoadThreads = 8;
// A load of a hundred thousand or more requests a second lasts a fifth of a second or so: fewer
// requests measure the scheduler more than the service.
constexpr int kLoadRequests = 20000;
constexpr int kWarmUpRequests = 1000;
constexpr int kRounds = 5;

size_t keep(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One GET's body, or "" when it failed.
std::string fetch(const std::string& url)
{
    std::string body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    long status = 0;
    if (curl_easy_perform(easy) != CURLE_OK || curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status != 200) {
        body.clear();
    }
    curl_easy_cleanup(easy);
    return body;
}

// A service on a seeded SQLite file.
struct Service {
    std::unique_ptr<zsrv::RankingServer> server;
    std::string error;

    Service(const std::string& db, int players)
    {
        zsrv::ServerOptions options;
        options.dbPath = db;
        options.registrationsPerMinute = 0;
        server = std::make_unique<zsrv::RankingServer>(options);
        if (!server->start(&error)) {
            error = "service did not start: " + error;
        } else if (!server->store().seed(zsrv::gameBoards().front(), players, seededScore)) {
            error = "seeding failed";
        }
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_PublicReads(benchmark::State& state)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    TempDir dir;
    Service small(dir.path + "/small.db", 1000), large(dir.path + "/large.db", 1000000);
    if (!small.error.empty() || !large.error.empty()) {
        state.SkipWithError((small.error + large.error).c_str());
        return;
    }
    const std::string largeUrl = large.server->baseUrl(), smallUrl = small.server->baseUrl();
    const std::string page = fetch(largeUrl + "/leaderboard?lang=en"), api = fetch(largeUrl + "/api/v1/leaderboard");
    if (page.empty() || api.empty()) {
        state.SkipWithError("the leaderboard did not answer");
        return;
    }
    benchranking::FixedBodyServer fixedPage(page, "text/html; charset=utf-8"),
        fixedApi(api, "application/json; charset=utf-8");
    auto fixedUrl = [](const benchranking::FixedBodyServer& server) {
        return "http://127.0.0.1:" + std::to_string(server.port());
    };

    // Each load: where it goes, the players the service holds, and the request.
    struct Load {
        const char* name;
        std::string url;
        int players;
        const char* mix;
    };
    const std::vector<Load> loads = {
        {"fixed_page", fixedUrl(fixedPage), 1, "fixed=100"}, {"page", largeUrl, 1000000, "page=100"},
        {"fixed_api", fixedUrl(fixedApi), 1, "fixed=100"},   {"api", largeUrl, 1000000, "api=100"},
        {"game_top", largeUrl, 1000000, "top=100"},      {"player_1k", smallUrl, 1000, "player=100"},
        {"player_1m", largeUrl, 1000000, "player=100"},
    };
    for (const Load& load : loads) {
        runLoad(load.url, load.players, kLoadThreads, kWarmUpRequests, load.mix);
    }

    std::map<std::string, std::vector<double>> rates, ratios;
    double seconds = 0, errors = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            std::map<std::string, double> rate;
            for (const Load& load : loads) {
                Figures f = runLoad(load.url, load.players, kLoadThreads, kLoadRequests, load.mix);
                if (f["requests"] == 0) {
                    state.SkipWithError("load generator failed");
                    return;
                }
                seconds += f["seconds"];
                errors += f["errors"];
                rate[load.name] = f["req_per_s"];
                rates[load.name].push_back(f["req_per_s"]);
            }
            ratios["page_x_fixed"].push_back(rate["page"] / rate["fixed_page"]);
            ratios["api_x_fixed"].push_back(rate["api"] / rate["fixed_api"]);
            ratios["player_1m_x_1k"].push_back(rate["player_1m"] / rate["player_1k"]);
        }
        state.SetIterationTime(seconds);
    }
    for (const auto& [name, values] : rates) {
        state.counters[name + "_per_s"] = median(values);
    }
    // The median round's ratio, and the lowest round's: a goal holds in every round or not at all.
    for (const auto& [name, values] : ratios) {
        state.counters[name] = median(values);
        state.counters[name + "_min"] = values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
    state.counters["errors"] = errors;
    state.counters["page_bytes"] = static_cast<double>(page.size());
    state.counters["api_bytes"] = static_cast<double>(api.size());
    curl_global_cleanup();
}
BENCHMARK(BM_PublicReads)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
