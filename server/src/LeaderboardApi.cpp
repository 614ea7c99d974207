/*
 * Turns the leaderboard's views into JSON text. Board and player replies share putSpan for the
 * period fields, and all replies leave through dump, which writes them compactly on one line. No
 * state is kept between calls.
 */
#include "LeaderboardApi.h"

#include <nlohmann/json.hpp>

namespace zsrv {

namespace {

using nlohmann::json;

void putSpan(json& out, const PeriodSpan& span)
{
    out["period"] = periodName(span.period);
    // All time has no bounds, so both keys are written as null and a reader finds the same keys
    // for every period.
    if (span.period == Period::All) {
        out["start"] = nullptr;
        out["end"] = nullptr;
    } else {
        out["start"] = isoTime(span.start);
        out["end"] = isoTime(span.end);
    }
}

// Names are checked as UTF-8 when they are registered; a byte that is not is replaced rather
// than failing the whole reply.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

} // namespace

std::string boardJson(const BoardView& view)
{
    json out;
    putSpan(out, view.span);
    out["entrants"] = view.page.entrants;
    out["offset"] = view.offset;
    json entries = json::array();
    for (const RankRow& row : view.page.rows) {
        entries.push_back({{"rank", row.rank}, {"name", row.name}, {"score_ms", row.score}, {"player_id", row.player}});
    }
    out["entries"] = std::move(entries);
    return dump(out);
}

std::string playerJson(const PlayerView& view)
{
    json periods = json::object();
    // Spans and standings are paired by index; the shorter list ends the loop.
    for (size_t i = 0; i < view.spans.size() && i < view.player.standings.size(); ++i) {
        const auto& standing = view.player.standings[i];
        // Stays null without a standing, so the period's key is still present in the reply.
        json entry = nullptr;
        if (standing) {
            entry = json::object();
            putSpan(entry, view.spans[i]);
            // putSpan has written the period into the entry, but here it serves as the key in the
            // outer object.
            entry.erase("period");
            entry["best_ms"] = standing->score;
            entry["rank"] = standing->rank;
            entry["entrants"] = standing->entries;
        }
        periods[periodName(view.spans[i].period)] = std::move(entry);
    }
    return dump(json{{"player_id", view.player.id}, {"name", view.player.name}, {"periods", std::move(periods)}});
}

std::string errorJson(const std::string& message) { return dump(json{{"error", message}}); }

} // namespace zsrv
