// The ranking record of one ranking kind: the best score with its submit key, and what the
// ranking screens remember about it. File "RankingData_<kind>".
#pragma once

#include "data/RecordField.h"

#include <cstdint>
#include <string>

class DataRanking {
public:
    DataRanking();
    virtual ~DataRanking() = default;
    DataRanking(const DataRanking&) = default;
    DataRanking& operator=(const DataRanking&) = default;

    RecordFields Fields();

    int needSubmit = 1;            // 1 while the service has not accepted score
    int64_t lastInformedRank = -1; // negative: never told
    int64_t loadTime;              // seconds since the epoch of the last top-100 fetch
    int64_t lastInformedScore = -1;
    int score = 99999; // the kind's default score until a game is cleared
    std::string submitKey;
};
