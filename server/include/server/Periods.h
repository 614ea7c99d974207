// The periods a board is kept for: all time, and each ISO week and each day in UTC. A week's or a
// day's board is a board of its own beside the all-time one, named after its period, so it is
// kept, counted and listed exactly as the all-time board is.
#pragma once

#include "server/RankingStore.h"

#include <chrono>
#include <optional>
#include <string>

namespace zsrv {

enum class Period { All, Week, Day };

using Clock = std::chrono::system_clock;

// "all", "week", "day"; nothing for any other text.
[[nodiscard]] std::optional<Period> parsePeriod(const std::string& text);
[[nodiscard]] const char* periodName(Period period);

// One period of a board: its name ("2026-W52", "2026-12-25"; empty for all time) and the
// half-open span of time it covers (both zero for all time).
struct PeriodSpan {
    Period period = Period::All;
    std::string key;
    Clock::time_point start{}, end{};
};

// The period of that kind holding `at`; `back` periods earlier when given.
[[nodiscard]] PeriodSpan periodAt(Period period, Clock::time_point at, int back = 0);

// The board kept for the period: the board itself for all time, else one under its own name.
[[nodiscard]] Board periodBoard(const Board& board, const PeriodSpan& span);

// A board's name as an operator reads it: "Zindrel", "Zindrel week 2026-W52", "Zindrel day
// 2026-12-25".
[[nodiscard]] std::string boardLabel(const std::string& kvs);

// The boards of that kind whose period keys sort before `key`, the ones to prune: their names
// begin with `first` and sort before `last` byte by byte.
struct BoardNameRange {
    std::string first, last;
};
[[nodiscard]] BoardNameRange periodBoardsBefore(const Board& board, Period period, const std::string& key);

// "2026-12-25T00:00:00Z", and "2026-12-25".
[[nodiscard]] std::string isoTime(Clock::time_point at);
[[nodiscard]] std::string isoDay(Clock::time_point at);
// The start of a day written "YYYY-MM-DD" from 1970 to 2200; nothing for any other text or a day
// that does not exist.
[[nodiscard]] std::optional<Clock::time_point> parseDay(const std::string& text);

} // namespace zsrv
