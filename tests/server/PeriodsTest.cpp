// The weeks and days the period boards go by: ISO weeks (Monday to Sunday, numbered in the year
// of their Thursday) and days, both in UTC.
#include "server/Periods.h"
#include "server/RankingServer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using zsrv::Period;
using zsrv::periodAt;

sys_seconds at(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0)
{
    return sys_days{year{y} / month{m} / day{d}} + hours(h) + minutes(min) + seconds(s);
}

TEST(PeriodsTest, IsoWeeksAroundTheTurnOfTheYear)
{
    struct Case {
        sys_seconds when;
        const char* week;
        sys_seconds monday;
    } cases[] = {
        {at(2026, 12, 25, 12), "2026-W52", at(2026, 12, 21)},
        {at(2026, 12, 27, 23, 59, 59), "2026-W52", at(2026, 12, 21)}, // the last second of a Sunday
        {at(2026, 12, 28), "2026-W53", at(2026, 12, 28)},            // a year of 53 weeks
        {at(2027, 1, 1, 8), "2026-W53", at(2026, 12, 28)},           // a new year's day in the old year's week
        {at(2027, 1, 4), "2027-W01", at(2027, 1, 4)},
        {at(2024, 12, 30, 6), "2025-W01", at(2024, 12, 30)},         // an old year's day in the new year's week
        {at(2021, 1, 3), "2020-W53", at(2020, 12, 28)},
    };
    for (const Case& c : cases) {
        const auto span = periodAt(Period::Week, c.when);
        EXPECT_EQ(span.key, c.week) << zsrv::isoTime(c.when);
        EXPECT_EQ(span.start, c.monday) << zsrv::isoTime(c.when);
        EXPECT_EQ(span.end, c.monday + days(7)) << zsrv::isoTime(c.when);
    }
    EXPECT_EQ(periodAt(Period::Week, at(2027, 1, 4), 1).key, "2026-W53");
    EXPECT_EQ(periodAt(Period::Week, at(2027, 1, 4), 2).key, "2026-W52");
}

TEST(PeriodsTest, DaysAndBoardNames)
{
    const auto late = periodAt(Period::Day, at(2026, 12, 31, 23, 59, 59));
    EXPECT_EQ(late.key, "2026-12-31");
    EXPECT_EQ(zsrv::isoTime(late.end), "2027-01-01T00:00:00Z");
    EXPECT_EQ(periodAt(Period::Day, at(2027, 1, 1)).key, "2027-01-01");
    EXPECT_EQ(periodAt(Period::Day, at(2027, 1, 1), 1).key, "2026-12-31");

    const zsrv::Board board = zsrv::gameBoards().front();
    const zsrv::Board all = zsrv::periodBoard(board, periodAt(Period::All, at(2027, 1, 1)));
    const zsrv::Board day = zsrv::periodBoard(board, late);
    EXPECT_EQ(all.kvs, board.kvs);
    EXPECT_NE(day.kvs, board.kvs);
    EXPECT_EQ(day.mode, board.mode);
    // Pruning before a key takes the earlier periods of the same kind, never another kind's.
    const auto before = zsrv::periodBoardsBefore(board, Period::Day, "2027-01-01");
    EXPECT_EQ(day.kvs.rfind(before.first, 0), 0u);
    EXPECT_LT(day.kvs, before.last);
    const zsrv::Board week = zsrv::periodBoard(board, periodAt(Period::Week, at(2026, 1, 1)));
    EXPECT_NE(week.kvs.rfind(before.first, 0), 0u);
}

} // namespace
