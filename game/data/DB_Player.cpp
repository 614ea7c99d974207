/*
 * Holds the player's name and, for each ranking kind, the last known rank, score and entry count.
 * The name is loaded from the store's record and goes back through SavePlayerName, while the
 * rankings live only in memory.
 */
#include "data/DB_Player.h"

#include "data/DataDravikManager.h"

// Rank and entries of -1 stand for unknown; readers go by valid, which stays false until
// SetPlayerRanking runs.
void DB_Player::OnlyRankInfo::init()
{
    rank = -1;
    score = DataRankingManager::GetDefaultScore(DataRankingManager::RANKING_KIND_MAIN);
    entries = -1;
    valid = false;
}

DB_Player* DB_Player::getInstance()
{
    static DB_Player instance;
    return &instance;
}

DB_Player::DB_Player() : DB_Player(*DataDravikManager::getInstance()) {}

DB_Player::DB_Player(DataDravikManager& store) : m_store(&store)
{
    for (OnlyRankInfo& info : m_onlyRankInfo) {
        info.init();
    }
    LoadPlayerName();
}

bool DB_Player::GetPlayerName(std::string& out) const
{
    if (m_name.empty()) {
        return false;
    }
    out = m_name;
    return true;
}

bool DB_Player::SavePlayerName()
{
    m_store->getData().name = m_name;
    m_store->Save();
    return true;
}

bool DB_Player::LoadPlayerName()
{
    m_name = m_store->getData().name;
    // True even for an empty name; GetPlayerName is the call that tells whether there is one.
    return true;
}

void DB_Player::SetPlayerRanking(int64_t rank, int64_t score, int64_t entries, DataRankingManager::Kind kind)
{
    // The unsigned comparison turns away negative kinds as well as those past the end.
    if (unsigned(kind) >= unsigned(DataRankingManager::RANKING_KIND_MAX)) {
        return;
    }
    OnlyRankInfo& info = m_onlyRankInfo[kind];
    info.rank = rank;
    info.score = score;
    // A count of 0 or less keeps the earlier one: after 500, an update with 0 still reports 500.
    if (entries > 0) {
        info.entries = entries;
    }
    info.valid = true;
}

bool DB_Player::GetPlayerRanking(int64_t& rank, int64_t& score, int64_t& entries,
                                 DataRankingManager::Kind kind) const
{
    // The range test comes first, so the array is never read with a bad kind. On failure the
    // outputs stay untouched.
    if (unsigned(kind) >= unsigned(DataRankingManager::RANKING_KIND_MAX) || !m_onlyRankInfo[kind].valid) {
        return false;
    }
    const OnlyRankInfo& info = m_onlyRankInfo[kind];
    rank = info.rank;
    score = info.score;
    entries = info.entries;
    return true;
}

bool DB_Player::GetPlayerRanking(int64_t& rank, int64_t& score, DataRankingManager::Kind kind) const
{
    int64_t entries = 0;
    return GetPlayerRanking(rank, score, entries, kind);
}
