/*
 * Loads and saves the ranking records, answers lookups in the kind table m_info, and derives the
 * key that goes with a submitted score. Construction gives each record its default score, loads
 * the saved one over it and makes a key where none exists. GetSubmitScore hands out the stored
 * score and key without recomputing, so a changed score needs a new key from CreateSubmitKey
 * first.
 */
#include "data/DataRankingManager.h"

#include "data/DB_Login.h"
#include "data/MD5.h"
#include "data/MessagepackUtil.h"
#include "data/SaveDirectory.h"

#include <zindrel/Settings.h>

#include <cstring>

const DataRankingManager::RankingInfo DataRankingManager::m_info[RANKING_KIND_MAX] = {
    {"Zindrel", 0, settings::kSubmitKeyAddend, 1, 0, 0, 99999},
};

std::string DataRankingManager::FileName(Kind kind)
{
    return "RankingData_" + std::to_string(int(kind));
}

DataRankingManager::DataRankingManager()
{
    for (int k = 0; k < RANKING_KIND_MAX; ++k) {
        // The default goes in before load(), because a saved score must win over it; the other
        // order would erase the player's result.
        m_data[k].score = GetDefaultScore(Kind(k));
        load(Kind(k));
    }
}

void DataRankingManager::load(Kind kind)
{
    DataRanking& record = m_data[kind];
    MessagepackUtil<DataRanking>::LoadSaved(FileName(kind), record);
    // A player without a result yet still needs a key for the default score; kept in memory only.
    if (record.score == GetDefaultScore(kind) && record.submitKey.empty()) {
        // The result is not checked: without an identifier the key stays empty, and the next start
        // tries again.
        CreateSubmitKey(kind, record.score, record.submitKey);
    }
}

DataRanking& DataRankingManager::getData(Kind kind)
{
    return m_data[unsigned(kind) < unsigned(RANKING_KIND_MAX) ? kind : RANKING_KIND_MAIN];
}

bool DataRankingManager::Save(Kind kind)
{
    if (unsigned(kind) >= unsigned(RANKING_KIND_MAX)) {
        return false;
    }
    return MessagepackUtil<DataRanking>::Save(m_data[kind], SaveDirectory::Writable() + FileName(kind));
}

const DataRankingManager::RankingInfo& DataRankingManager::GetRankingInfo(Kind kind)
{
    // Negative kinds also give the last row, since the cast makes them large.
    return m_info[unsigned(kind) < unsigned(RANKING_KIND_MAX) ? unsigned(kind) : RANKING_KIND_MAX - 1];
}

bool DataRankingManager::GetRankingSort(Kind kind)
{
    return GetRankingInfo(kind).sort == 1;
}

int DataRankingManager::GetDefaultScore(Kind kind)
{
    return GetRankingInfo(kind).defaultScore;
}

bool DataRankingManager::GetRankingKind(const std::string& name, int mode, Kind& kind)
{
    // Name and mode must both match; without a match kind keeps the caller's value.
    for (int k = 0; k < RANKING_KIND_MAX; ++k) {
        if (name == m_info[k].name && mode == m_info[k].mode) {
            kind = Kind(k);
            return true;
        }
    }
    return false;
}

bool DataRankingManager::GetSubmitScore(Kind kind, int64_t& score, std::string& key)
{
    if (unsigned(kind) >= unsigned(RANKING_KIND_MAX)) {
        return false;
    }
    key = m_data[kind].submitKey;
    // The default score stands for no result yet and is never submitted.
    if (unsigned(m_info[kind].scoreType) >= 2u || m_data[kind].score == m_info[kind].defaultScore) {
        return false;
    }
    // score is written only on success, while key has been filled already.
    score = m_data[kind].score;
    return true;
}

bool DataRankingManager::CreateSubmitKey(Kind kind, int score, std::string& key)
{
    std::string uuid;
    std::string password;
    DB_Login* login = DB_Login::getInstance();
    // An identifier left empty here makes the long form return false.
    login->GetUUID(uuid);
    login->GetPassword(password);
    return CreateSubmitKey(kind, score, key, uuid, password);
}

bool DataRankingManager::CreateSubmitKey(Kind kind, int score, std::string& key, const std::string& uuid,
                                         const std::string& password)
{
    if (unsigned(kind) >= unsigned(RANKING_KIND_MAX) || unsigned(m_info[kind].scoreType) > 1u ||
        uuid.empty()) {
        return false;
    }
    // 32-bit signed arithmetic that wraps, as the service computes it.
    const int32_t sum = int32_t(uint32_t(score) + uint32_t(m_info[kind].submitAddend));
    std::string digest;
    // The password follows the decimal text directly, without a separator: a sum of 15 and the
    // password "ab" hash as "15ab".
    MD5::md5(std::to_string(sum) + password, digest);
    // The min keeps substr from throwing on an identifier shorter than three characters.
    // "abcdefgh" gives "de", "abcd" gives only "d" and "ab" gives nothing, so the key reaches its
    // full 32 characters only with an identifier of five or more.
    std::string made = uuid.substr(std::min<size_t>(3, uuid.size()), 2);
    made.append(digest, 2, std::string::npos);
    key = std::move(made);
    return true;
}
