// SQL that both stores run as it is ($1 and $2 name the board's kvs and mode in each).
#pragma once

namespace zsrv {

// How many counts of a board (per score, group or block) differ from what its scores say: a
// count with no scores behind it, scores with no count, or a count of the wrong size. Counts
// of 0 are left by players who moved on and say the same as no count at all.
inline constexpr const char* kCountsWrongSql =
    "SELECT (SELECT COUNT(*) FROM (SELECT k FROM ("
    "SELECT score AS k, n FROM score_counts WHERE kvs = $1 AND mode = $2 UNION ALL "
    "SELECT score, -COUNT(*) FROM scores WHERE kvs = $1 AND mode = $2 GROUP BY score) d "
    "GROUP BY k HAVING SUM(n) <> 0) w) + "
    "(SELECT COUNT(*) FROM (SELECT k FROM ("
    "SELECT grp AS k, n FROM group_counts WHERE kvs = $1 AND mode = $2 UNION ALL "
    "SELECT score >> 5, -COUNT(*) FROM scores WHERE kvs = $1 AND mode = $2 GROUP BY score >> 5) d "
    "GROUP BY k HAVING SUM(n) <> 0) w) + "
    "(SELECT COUNT(*) FROM (SELECT k FROM ("
    "SELECT block AS k, n FROM block_counts WHERE kvs = $1 AND mode = $2 UNION ALL "
    "SELECT score >> 10, -COUNT(*) FROM scores WHERE kvs = $1 AND mode = $2 GROUP BY score >> 10) d "
    "GROUP BY k HAVING SUM(n) <> 0) w)";

// Every board that has scores or counts, in order.
inline constexpr const char* kBoardsSql =
    "SELECT kvs, mode FROM scores UNION SELECT kvs, mode FROM score_counts UNION "
    "SELECT kvs, mode FROM group_counts UNION SELECT kvs, mode FROM block_counts ORDER BY 1, 2";

// The count of changes made outside the service's requests (an operator's clean-ups, bulk loads):
// each moves it on in its own transaction, and a service keeps nothing it read before the count
// it reads now. The row is made by the first change; until then the count is 0.
inline constexpr const char* kOutsideChangesSql =
    "SELECT COALESCE((SELECT value FROM counters WHERE name = 'outside_changes'), 0)";
inline constexpr const char* kCountOutsideChangeSql =
    "INSERT INTO counters (name, value) VALUES ('outside_changes', 1) "
    "ON CONFLICT (name) DO UPDATE SET value = counters.value + 1";

} // namespace zsrv
