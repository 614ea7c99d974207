// What a ranking list panel shows, and how the ranking screens write scores and ranks. The info
// block is copied by value into the panel and into its rows.
#pragma once

#include "data/DataRankingManager.h"

#include <cstdint>
#include <string>

struct RankingListInfo {
    enum Type : int32_t {
        LIST_TOP100 = 0, // the world top 100
        LIST_MY = 1,     // the rows around the player
    };

    int32_t type = LIST_TOP100;
    int32_t kind = DataRankingManager::RANKING_KIND_MAIN;
    int32_t index = 0; // in the game's list of rankings
    int32_t gameKind = 0;
    int32_t mode = 0;

    [[nodiscard]] DataRankingManager::Kind Kind() const { return DataRankingManager::Kind(kind); }
};

namespace RankingText {

// A score as its ranking shows it: a plain number, or milliseconds as seconds with three decimals.
[[nodiscard]] std::string Score(DataRankingManager::Kind kind, int64_t score);

// Scales of the score-font labels, by the size of the number they show.
[[nodiscard]] float OwnRankScale(int64_t rank);
[[nodiscard]] float BestScoreScale(int64_t score);
[[nodiscard]] float RowRankScale(int64_t rank);

// Decimal digits of a count (1 for anything below 10).
[[nodiscard]] int Digits(int64_t value);

} // namespace RankingText
