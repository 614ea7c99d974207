/*
 * Starts a record with the current time as its last fetch time, until a load or a caller replaces
 * it.
 */
#include "data/DataRanking.h"

#include <ctime>

DataRanking::DataRanking() : loadTime(int64_t(std::time(nullptr))) {}

RecordFields DataRanking::Fields()
{
    return {
        {"needSubmit", &needSubmit}, {"lastInformedRank", &lastInformedRank},
        {"loadTime", &loadTime},     {"lastInformedScore", &lastInformedScore},
        {"score", &score},           {"submitKey", &submitKey},
    };
}
