// The ranking service the desktop edition runs inside itself unless --ranking-url names another.
#pragma once

#include "server/RankingServer.h"

#include <memory>
#include <string>

// Starts the embedded service on 127.0.0.1 (the port of the built-in address when it is free,
// else any free one), storing its players in the writable directory; any thread may start it.
// With a non-empty `url` nothing is started. Null when nothing was started (an explicit address,
// or the service could not start: the game then runs offline).
// Stopping it first closes the game's HTTP connections: the service would otherwise wait for
// kept-alive connections to time out before it can stop.
struct RankingServiceStopper {
    void operator()(zsrv::RankingServer* server) const;
};
using LocalRankingService = std::unique_ptr<zsrv::RankingServer, RankingServiceStopper>;

[[nodiscard]] LocalRankingService startRankingService(const std::string& url);

// Points the game at `url` when it is not empty, else at the embedded service `local` when there
// is one. On the game's thread, before its first request.
void useRankingService(const std::string& url, const zsrv::RankingServer* local);
