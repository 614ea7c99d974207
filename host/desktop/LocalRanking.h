// The ranking service the desktop edition runs inside itself unless --ranking-url names another.
#pragma once

#include "server/RankingServer.h"

#include <memory>
#include <string>

// Starts the embedded service on 127.0.0.1 (the port of the built-in address when it is free,
// else any free one), storing its players in the writable directory, and points the game at it.
// With a non-empty `url` nothing is started and the game uses that address. Null when nothing
// was started (an explicit address, or the service could not start: the game then runs offline).
[[nodiscard]] std::unique_ptr<zsrv::RankingServer> startRankingService(const std::string& url);
