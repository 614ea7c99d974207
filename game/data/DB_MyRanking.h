// The cached list around the player of each ranking kind (memory only); the same operations as
// DB_Ranking, plus the player's own score from it.
#pragma once

#include "data/DB_Ranking.h"

class DB_MyRanking : public DB_Ranking {
public:
    static DB_MyRanking* getInstance();

    // The score of the player's own row, when the list is loaded and that row is set.
    bool GetMyScore(int64_t& out, DataRankingManager::Kind kind) const;
};
