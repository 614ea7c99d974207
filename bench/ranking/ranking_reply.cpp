// A 100-entry list reply: the game's handler (parse, validate, store into the cache) against a
// bare tinyxml2 parse and walk of the same bytes.
#include "data/DB_Ranking.h"
#include "ranking/VeskoNetInterfaceEngine.h"

#include "engine/Log.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <string>

namespace {

// Builds the list reply in memory and feeds it to two benchmarks, whose bytes-per-second figures
// can then be compared. Both build it before their timed loop, so generating the XML counts in
// neither figure. Scores rise by 37 an entry, from 20000 at rank 1 to 23663 at rank 100.
std::string listReply()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response>";
    for (int i = 0; i < 100; ++i) {
        xml += "<item><rank>" + std::to_string(i + 1) + "</rank><name>player" + std::to_string(i) +
               "</name><score>" + std::to_string(20000 + 37 * i) + "</score>";
        if (i == 42) {
            xml += "<me>42</me>";
        }
        xml += "</item>";
    }
    return xml + "</response>\n";
}

void BM_GameListReply(benchmark::State& state)
{
    // The handler logs the body; a sink that drops lines keeps the terminal out of the figure.
    zen::LogSink previous = zen::setLogSink([](std::string_view) {});
    zen::HttpResponse response;
    response.succeeded = true;
    response.statusCode = 200;
    response.body = listReply();
    VeskoNetInterface::_rankingInfo info;
    for (auto _ : state) {
        VeskoNetInterfaceEngine::HandleListReply(info, DataRankingManager::RANKING_KIND_MAIN, true, response);
        benchmark::DoNotOptimize(info.result);
    }
    // Checked once after the loop: a handler that turned the reply away early would otherwise pass
    // for a fast one.
    if (DB_Ranking::getInstance()->GetRankingNr(DataRankingManager::RANKING_KIND_MAIN) != 100) {
        state.SkipWithError("the list was not stored");
    }
    // Put back so that later log lines in this process reach the earlier sink again.
    zen::setLogSink(previous);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(response.body.size()));
}
BENCHMARK(BM_GameListReply);

void BM_BareTinyxml2ParseAndWalk(benchmark::State& state)
{
    const std::string body = listReply();
    for (auto _ : state) {
        // A new document each iteration, so its set-up and teardown are part of the figure.
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        // Parse works on its own copy of the bytes, which leaves body intact for the next
        // iteration.
        doc.Parse(body.data(), body.size());
        long sum = 0;
        // The walk tests no pointer for null, so listReply must give every item a rank, a name and
        // a score.
        for (auto* e = doc.FirstChildElement()->FirstChildElement("item"); e; e = e->NextSiblingElement()) {
            sum += std::strtol(e->FirstChildElement("rank")->GetText(), nullptr, 10);
            sum += std::strtol(e->FirstChildElement("score")->GetText(), nullptr, 10);
            benchmark::DoNotOptimize(e->FirstChildElement("name")->GetText());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BM_BareTinyxml2ParseAndWalk);

} // namespace

BENCHMARK_MAIN();
