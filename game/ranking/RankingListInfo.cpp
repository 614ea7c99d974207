/*
 * Turns scores and ranks into the text and label scales the ranking screens use, choosing a
 * smaller scale as the number grows so that long ones keep to their space.
 */
#include "ranking/RankingListInfo.h"

#include <cinttypes>
#include <cstdio>

namespace RankingText {

std::string Score(DataRankingManager::Kind kind, int64_t score)
{
    char text[64];
    if (DataRankingManager::GetRankingInfo(kind).scoreType == 1) {
        // Single precision, with a small bias so that a value sitting on a half does not round up.
        float seconds = static_cast<float>(score) / 1000.0f - 0.0004f;
        // 12345 gives 12.3446, which three decimals print as 12.345.
        std::snprintf(text, sizeof text, "%.03f", static_cast<double>(seconds));
    } else {
        std::snprintf(text, sizeof text, "%" PRId64, score);
    }
    return text;
}

float OwnRankScale(int64_t rank)
{
    if (rank <= 999) {
        return 0.9f;
    }
    if (rank <= 99999) {
        return 0.8f;
    }
    if (rank <= 9999999) {
        return 0.6f;
    }
    return 0.583f;
}

float BestScoreScale(int64_t score)
{
    if (score < 1000) {
        return 0.9f;
    }
    if (score <= 999999) {
        return 0.833f;
    }
    return 0.683f;
}

float RowRankScale(int64_t rank)
{
    struct Step {
        int64_t upTo;
        float scale;
    };
    static constexpr Step kSteps[] = {
        {99, 0.4334f}, {999, 0.4f}, {9999, 0.38334f}, {99999, 0.3334f}, {999999, 0.28334f}, {9999999, 0.23f},
    };
    // The steps ascend and the first limit not below the rank wins: 1000 passes 99 and 999 and
    // takes 0.38334.
    for (const Step& s : kSteps) {
        if (rank <= s.upTo) {
            return s.scale;
        }
    }
    return 0.21667f;
}

int Digits(int64_t value)
{
    int digits = 1;
    // 1234 is divided down through 123 and 12, three rounds, giving 4.
    for (int64_t v = value; v >= 10; v /= 10) {
        ++digits;
    }
    return digits;
}

} // namespace RankingText
