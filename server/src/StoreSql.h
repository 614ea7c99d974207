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

// What a request that names a player reads of them, in one statement and so in one snapshot with
// no transaction around it: the stored password and name (NULL for no such player), the score
// and tie-break number on the board (NULL for none), then the count of outside changes. One row
// whether or not the player is registered. Parameters: the identifier, then the board.
inline constexpr const char* kPlayerScoreSql =
    "SELECT p.password, p.name, s.score, s.seq, "
    "COALESCE((SELECT value FROM counters WHERE name = 'outside_changes'), 0) "
    "FROM (VALUES (0)) one LEFT JOIN players p ON p.uuid = $1 "
    "LEFT JOIN scores s ON s.uuid = p.uuid AND s.kvs = $2 AND s.mode = $3";

// The same without the count of outside changes (no caller that counts keeps pages by it), and
// with, for a player with a score, what their rank and the board's size are counted from
// (columns 4 to 6; NULL without a score), as the ranks' own query counts: the players in the
// blocks on the better side of the score's block, those in at most 31 groups and 31 scores of
// its own block ahead of it, and those in the blocks from its own on. The players ahead are the
// first two, the board's players the first and the third, so no block is read twice. Index 1 is
// for reverse boards (higher is better). Parameters: the board, then the identifier.
#define ZINDREL_PLAYER_STANDING(blocksAhead, groups, scores, blocksFrom)                                             \
    "SELECT p.password, p.name, s.score, s.seq, "                                                                  \
    "CASE WHEN s.score IS NULL THEN NULL ELSE "                                                                    \
    "(SELECT COALESCE(SUM(b.n), 0) FROM block_counts b WHERE b.kvs = $1 AND b.mode = $2 AND " blocksAhead ") END, " \
    "CASE WHEN s.score IS NULL THEN NULL ELSE "                                                                    \
    "(SELECT COALESCE(SUM(g.n), 0) FROM group_counts g WHERE g.kvs = $1 AND g.mode = $2 AND " groups ") + "       \
    "(SELECT COALESCE(SUM(c.n), 0) FROM score_counts c WHERE c.kvs = $1 AND c.mode = $2 AND " scores ") END, "    \
    "CASE WHEN s.score IS NULL THEN NULL ELSE "                                                                    \
    "(SELECT COALESCE(SUM(b.n), 0) FROM block_counts b WHERE b.kvs = $1 AND b.mode = $2 AND " blocksFrom ") END " \
    "FROM (VALUES (0)) one LEFT JOIN players p ON p.uuid = $3 "                                                    \
    "LEFT JOIN scores s ON s.uuid = p.uuid AND s.kvs = $1 AND s.mode = $2"
inline constexpr const char* kPlayerStandingSql[2] = {
    ZINDREL_PLAYER_STANDING("b.block < (s.score >> 10)",
                            "g.grp >= ((s.score >> 10) << 5) AND g.grp < (s.score >> 5)",
                            "c.score >= ((s.score >> 5) << 5) AND c.score < s.score",
                            "b.block >= (s.score >> 10)"),
    ZINDREL_PLAYER_STANDING("b.block > (s.score >> 10)",
                            "g.grp >= ((s.score >> 5) + 1) AND g.grp < (((s.score >> 10) + 1) << 5)",
                            "c.score >= (s.score + 1) AND c.score < (((s.score >> 5) + 1) << 5)",
                            "b.block <= (s.score >> 10)"),
};
#undef ZINDREL_PLAYER_STANDING

} // namespace zsrv
