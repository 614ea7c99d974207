// The leaderboard's JSON replies. Nothing in them names a player but their public id and name.
#pragma once

#include "PublicBoards.h"

#include <string>

namespace zsrv {

// {"period", "start", "end", "entrants", "offset", "entries": [{"rank", "name", "score_ms",
// "player_id"}]}; start and end are null for all time.
[[nodiscard]] std::string boardJson(const BoardView& view);
// {"player_id", "name", "periods": {"all"|"week"|"day": {"start", "end", "best_ms", "rank",
// "entrants"} or null where the player has no time}}.
[[nodiscard]] std::string playerJson(const PlayerView& view);
// {"error": message}
[[nodiscard]] std::string errorJson(const std::string& message);

inline constexpr const char* kJsonType = "application/json; charset=utf-8";

} // namespace zsrv
