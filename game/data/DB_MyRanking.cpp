/*
 * Finds the player's own score in the cached list of a ranking kind.
 */
#include "data/DB_MyRanking.h"

DB_MyRanking* DB_MyRanking::getInstance()
{
    static DB_MyRanking instance;
    return &instance;
}

bool DB_MyRanking::GetMyScore(int64_t& out, DataRankingManager::Kind kind) const
{
    const List& l = list(kind);
    // As unsigned, an index of -1 becomes 4294967295 and fails the range test, which must come
    // before the row is read.
    if (unsigned(l.myIndex) >= unsigned(kRows) || !l.loaded || !l.rows[size_t(l.myIndex)].isSet) {
        return false;
    }
    out = l.rows[size_t(l.myIndex)].score;
    return true;
}
