// Which online rankings belong to a game kind: pairs of (ranking kind, mode).
#pragma once

#include "app/GameData.h"
#include "app/Singleton.h"

#include <utility>
#include <vector>

class RankingData : public Singleton<RankingData> {
public:
    static const std::vector<std::pair<int, int>> m_info;

    RankingData() = default;
    ~RankingData() override = default;

    // The same list for every kind.
    [[nodiscard]] static const std::vector<std::pair<int, int>>& GetInfo(GameData::GAME_KIND kind);
    // The ranking kinds of m_info, in order, as a new list.
    [[nodiscard]] static std::vector<int> GetRankingKindList(GameData::GAME_KIND kind);
};
