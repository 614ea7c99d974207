// The player's name (persisted in the login identity record) and the player's own rank per
// ranking kind as last reported by the service (memory only).
#pragma once

#include "data/DataRankingManager.h"

#include <cstdint>
#include <string>

class DataDravikManager;

class DB_Player {
public:
    struct OnlyRankInfo {
        int64_t rank;
        int64_t score;
        int64_t entries; // players in the ranking
        bool valid;
        void init();
    };

    static DB_Player* getInstance();

    DB_Player();                                  // reads DataDravikManager's record
    explicit DB_Player(DataDravikManager& store); // reads and saves through the given manager
    virtual ~DB_Player() = default;

    bool GetPlayerName(std::string& out) const; // false while the name is empty
    void SetPlayerName(const std::string& name) { m_name = name; }
    bool SavePlayerName();
    bool LoadPlayerName();

    // Only kind 0 is kept; entries of 0 or less leave the previous count.
    void SetPlayerRanking(int64_t rank, int64_t score, int64_t entries, DataRankingManager::Kind kind);
    bool GetPlayerRanking(int64_t& rank, int64_t& score, int64_t& entries,
                          DataRankingManager::Kind kind) const;
    bool GetPlayerRanking(int64_t& rank, int64_t& score, DataRankingManager::Kind kind) const;

private:
    DataDravikManager* m_store;
    std::string m_name;
    OnlyRankInfo m_onlyRankInfo[DataRankingManager::RANKING_KIND_MAX];
};
