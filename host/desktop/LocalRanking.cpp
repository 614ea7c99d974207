#include "LocalRanking.h"

#include "app/CommonGlobal.h"
#include "ranking/VeskoNetInterfaceEngine.h"

#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"

#include <zindrel/Settings.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// The port of a "http://127.0.0.1:N" address, or 0.
int loopbackPort(std::string_view url)
{
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (url.substr(0, prefix.size()) != prefix) {
        return 0;
    }
    int port = std::atoi(std::string(url.substr(prefix.size())).c_str());
    return port > 0 && port < 65536 ? port : 0;
}

} // namespace

void RankingServiceStopper::operator()(zsrv::RankingServer* server) const
{
    zen::HttpClient::shared().shutdown();
    delete server;
}

LocalRankingService startRankingService(const std::string& url)
{
    if (!url.empty()) {
        return nullptr;
    }
    zsrv::ServerOptions options;
    options.submitKeyAddend = settings::kSubmitKeyAddend;
    options.dbPath = zen::FileUtils::instance().writablePath() + "local-ranking.db";
    // One player's game and its web views ask a few things at once, never the dozens a public
    // service is sized for; each thread more is only time at the start and at the exit.
    options.workers = 4;
    for (int port : {loopbackPort(settings::kRankingUrl), 0}) {
        options.port = port;
        // Owned plainly until it runs: the stopper of a LocalRankingService also ends the HTTP
        // client, which a service that never started must not take down with it.
        auto attempt = std::make_unique<zsrv::RankingServer>(options);
        std::string error;
        if (attempt->start(&error)) {
            return LocalRankingService(attempt.release());
        }
        zen::log("zindrel: local ranking service: %s", error.c_str());
    }
    return nullptr;
}

void useRankingService(const std::string& url, const zsrv::RankingServer* local)
{
    if (url.empty() && local == nullptr) {
        return;
    }
    const std::string address = url.empty() ? local->baseUrl() : url;
    VeskoNetInterfaceEngine::SetServiceUrl(address);
    zen::log(url.empty() ? "zindrel: local ranking service at %s" : "zindrel: ranking service at %s", address.c_str());
    // Where one service is set to serve both the ranking and the house-ad pages, they move
    // together; the local service serves the house-ad pages too, wherever it found a port.
    if (std::string(settings::kHouseAdUrl) == settings::kRankingUrl) {
        CommonGlobal::getInstance()->SetHouseAdBase(address);
    }
}
