// Owns the player record of every data kind: loaded once when first used, written only by Save().
#pragma once

#include "app/Singleton.h"
#include "data/DataPlayer.h"
#include "data/DataRankingManager.h"

#include <string>

class DataPlayerManager : public Singleton<DataPlayerManager> {
public:
    // File name of a kind's record: "PlayLayer_<kind>".
    [[nodiscard]] static std::string FileName(DataPlayer::DataKind kind);

    DataPlayerManager(); // loads every kind's record

    // DATA_KIND_MAX (and any ranking kind) answers with the kind-0 record.
    [[nodiscard]] DataPlayer& getData(DataPlayer::DataKind kind);
    [[nodiscard]] DataPlayer& getData(DataRankingManager::Kind kind);

    // DATA_KIND_MAX and above write nothing (false).
    bool Save(DataPlayer::DataKind kind);
    bool Save(DataRankingManager::Kind kind);

    [[nodiscard]] static DataPlayer::DataKind getPlayerKindFromRankingKind(DataRankingManager::Kind kind);
    [[nodiscard]] static DataRankingManager::Kind getRankingKindFromPlayerKind(DataPlayer::DataKind kind);

private:
    void load(DataPlayer::DataKind kind);

    DataPlayer m_data[DataPlayer::DATA_KIND_MAX];
};
