/*
 * Both lookups read one constant table holding a single pair, so the list of ranking kinds is {0}
 * whichever game kind is passed.
 */
#include "app/RankingData.h"

const std::vector<std::pair<int, int>> RankingData::m_info = {{0, 0}};

const std::vector<std::pair<int, int>>& RankingData::GetInfo(GameData::GAME_KIND)
{
    return m_info;
}

std::vector<int> RankingData::GetRankingKindList(GameData::GAME_KIND)
{
    std::vector<int> kinds;
    kinds.reserve(m_info.size());
    for (const auto& entry : m_info) {
        kinds.push_back(entry.first);
    }
    return kinds;
}
