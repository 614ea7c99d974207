/*
 * Gives a board a separately named board for each week and each day. periodAt() turns a moment
 * into a span, periodBoard() appends the span's key to the board's name, and boardLabel() makes
 * such a name readable again. Spans are cut at UTC midnight. Keys have a fixed width for
 * four-digit years, so their text order is their time order, which periodBoardsBefore() depends
 * on.
 */
#include "server/Periods.h"

#include <cstdio>

namespace zsrv {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

// A period board's name: the board's, a unit separator (which no name a request may carry
// contains), the kind's letter and the period's key.
std::string boardPrefix(const Board& board, Period period)
{
    // The letter keeps a board's weeks and days in separate ranges of names. Anything but Week
    // gets 'd', so periodBoard() deals with All before it comes here.
    return board.kvs + '\x1f' + (period == Period::Week ? 'w' : 'd');
}

std::string dayKey(sys_days day)
{
    const std::chrono::year_month_day ymd{day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
}

} // namespace

std::optional<Period> parsePeriod(const std::string& text)
{
    if (text == "all") {
        return Period::All;
    }
    if (text == "week") {
        return Period::Week;
    }
    if (text == "day") {
        return Period::Day;
    }
    return std::nullopt;
}

const char* periodName(Period period)
{
    switch (period) {
    case Period::Week: return "week";
    case Period::Day: return "day";
    case Period::All: break;
    }
    return "all";
}

PeriodSpan periodAt(Period period, Clock::time_point at, int back)
{
    PeriodSpan span;
    span.period = period;
    if (period == Period::All) {
        // The whole-time span has no key or bounds of its own; they stay as PeriodSpan sets them.
        return span;
    }
    const sys_days today = std::chrono::floor<days>(at);
    if (period == Period::Day) {
        // A `back` of 0 is the day holding `at`, 1 the day before it.
        const sys_days day = today - days(back);
        span.key = dayKey(day);
        span.start = day;
        span.end = day + days(1);
        return span;
    }
    // An ISO week runs Monday to Sunday and belongs to the year of its Thursday; its number
    // counts the weeks from the one holding that year's first Thursday.
    const std::chrono::weekday weekday{today};
    // c_encoding() counts from Sunday as 0, so the shift makes Monday 0 and Sunday 6: a Wednesday
    // (3) goes back (3 + 6) % 7 = 2 days.
    const sys_days monday = today - days((weekday.c_encoding() + 6) % 7) - days(7 * back);
    const sys_days thursday = monday + days(3);
    const std::chrono::year year = std::chrono::year_month_day{thursday}.year();
    const sys_days january1{year / std::chrono::January / 1};
    // For Monday 2024-12-30 the Thursday is 2025-01-02, one day after 1 January, so 1 / 7 + 1
    // gives week 1 and the key is 2025-W01.
    const int week = static_cast<int>((thursday - january1).count() / 7) + 1;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-W%02d", static_cast<int>(year), week);
    span.key = text;
    span.start = monday;
    // The end is the next week's start, so spans meet without a gap.
    span.end = monday + days(7);
    return span;
}

std::string boardLabel(const std::string& kvs)
{
    const size_t mark = kvs.find('\x1f');
    // A name without the separator and a known letter after it is an ordinary board's and comes
    // back unchanged.
    if (mark == std::string::npos || mark + 1 >= kvs.size() || (kvs[mark + 1] != 'w' && kvs[mark + 1] != 'd')) {
        return kvs;
    }
    return kvs.substr(0, mark) + (kvs[mark + 1] == 'w' ? " week " : " day ") + kvs.substr(mark + 2);
}

Board periodBoard(const Board& board, const PeriodSpan& span)
{
    if (span.period == Period::All) {
        return board;
    }
    Board out = board;
    out.kvs = boardPrefix(board, span.period) + span.key;
    return out;
}

BoardNameRange periodBoardsBefore(const Board& board, Period period, const std::string& key)
{
    const std::string prefix = boardPrefix(board, period);
    // Bounds by text: with the key 2025-W10, the name for 2025-W09 falls between the two and that
    // for 2025-W11 does not.
    return {prefix, prefix + key};
}

std::string isoDay(Clock::time_point at) { return dayKey(std::chrono::floor<days>(at)); }

std::optional<Clock::time_point> parseDay(const std::string& text)
{
    auto digits = [&](size_t from, size_t count) {
        int value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return -1;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // The length is tested first, since the fixed positions read here and in digits() need all ten
    // characters.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    // The clock's nanoseconds reach to 2262: later days (and days before the clock's epoch) name
    // no period the service can have kept.
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 1970 || y > 2200 || m < 0 || d < 0) {
        return std::nullopt;
    }
    const std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    // Refuses what the digit checks let through, such as month 0 or 30 February.
    if (!day.ok()) {
        return std::nullopt;
    }
    return sys_days{day};
}

std::string isoTime(Clock::time_point at)
{
    const sys_days day = std::chrono::floor<days>(at);
    const auto seconds = std::chrono::floor<std::chrono::seconds>(at - day).count();
    char text[64];
    std::snprintf(text, sizeof text, "%sT%02d:%02d:%02dZ", dayKey(day).c_str(), static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

} // namespace zsrv
