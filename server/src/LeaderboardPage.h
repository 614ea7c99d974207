// The leaderboard's pages: whole HTML documents that need no script, in the game's four
// languages, laid out for a 360-pixel phone as for a desktop. Every name is escaped and isolated
// in <bdi>, so neither markup nor right-to-left text in a name can change the page around it.
#pragma once

#include "PublicBoards.h"

#include <optional>
#include <string>

namespace zsrv {

// The game's language ids: 0 en, 1 ja, 2 zh_cn, 3 zh_tw.
[[nodiscard]] std::optional<int> parsePageLanguage(const std::string& text);
[[nodiscard]] const char* pageLanguageName(int lang);
// The best of the four for an Accept-Language header (English when none of them is asked for).
[[nodiscard]] int pageLanguageFor(const std::string& acceptLanguage);

// A time as the game shows it: seconds with three decimals.
[[nodiscard]] std::string formatSeconds(int64_t ms);
[[nodiscard]] std::string htmlEscape(const std::string& text);

[[nodiscard]] std::string boardPage(const BoardView& view, int lang);
[[nodiscard]] std::string playerPage(const PlayerView& view, int lang);
// A page for a refused request: 400 (a bad period or language), 404 (no such player or page) or
// 503 (the store could not be read).
[[nodiscard]] std::string errorPage(int status, int lang);

// Where the pages live, and the app icon they show.
inline constexpr const char* kLeaderboardPath = "/leaderboard";
inline constexpr const char* kLeaderboardPlayerDir = "/leaderboard/players/";
inline constexpr const char* kHtmlType = "text/html; charset=utf-8";

} // namespace zsrv
