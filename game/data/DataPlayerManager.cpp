/*
 * Maps data kinds and ranking kinds to player records and their files. A kind out of range is
 * handled differently by direction: getData falls back to record 0, whereas Save refuses it. A
 * caller can thus hold a valid reference for a kind that cannot be saved.
 */
#include "data/DataPlayerManager.h"

#include "data/MessagepackUtil.h"
#include "data/SaveDirectory.h"

std::string DataPlayerManager::FileName(DataPlayer::DataKind kind)
{
    return "PlayLayer_" + std::to_string(int(kind));
}

DataPlayerManager::DataPlayerManager()
{
    load(DataPlayer::DATA_KIND_MAIN);
}

void DataPlayerManager::load(DataPlayer::DataKind kind)
{
    // Indexes without a range check, so callers must pass a defined kind; the constructor passes
    // kind 0.
    DataPlayer& record = m_data[kind];
    MessagepackUtil<DataPlayer>::LoadSaved(FileName(kind), record);
}

DataPlayer& DataPlayerManager::getData(DataPlayer::DataKind kind)
{
    return m_data[unsigned(kind) < unsigned(DataPlayer::DATA_KIND_MAX) ? kind : DataPlayer::DATA_KIND_MAIN];
}

DataPlayer& DataPlayerManager::getData(DataRankingManager::Kind)
{
    return m_data[DataPlayer::DATA_KIND_MAIN];
}

bool DataPlayerManager::Save(DataPlayer::DataKind kind)
{
    if (unsigned(kind) >= unsigned(DataPlayer::DATA_KIND_MAX)) {
        return false;
    }
    return MessagepackUtil<DataPlayer>::Save(m_data[kind], SaveDirectory::Writable() + FileName(kind));
}

bool DataPlayerManager::Save(DataRankingManager::Kind kind)
{
    // A ranking kind other than the main one converts to DATA_KIND_MAX, which the other overload
    // rejects, so record 0 is not written by mistake.
    return Save(getPlayerKindFromRankingKind(kind));
}

DataPlayer::DataKind DataPlayerManager::getPlayerKindFromRankingKind(DataRankingManager::Kind kind)
{
    return kind == DataRankingManager::RANKING_KIND_MAIN ? DataPlayer::DATA_KIND_MAIN
                                                         : DataPlayer::DATA_KIND_MAX;
}

DataRankingManager::Kind DataPlayerManager::getRankingKindFromPlayerKind(DataPlayer::DataKind kind)
{
    return kind == DataPlayer::DATA_KIND_MAIN ? DataRankingManager::RANKING_KIND_MAIN
                                              : DataRankingManager::RANKING_KIND_MAX;
}
