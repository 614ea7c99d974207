/*
 * Keeps one table of 100 row slots per ranking kind, and each accessor reaches it through list(),
 * which turns the kind into a usable slot. SetRanking fills rows whatever the loaded flag says,
 * while GetRanking and GetMyIndex answer only once it is set. A refill therefore runs FreeRanking,
 * SetRanking for the rows, then SetLoadRanking(true).
 */
#include "data/DB_Ranking.h"

DB_Ranking* DB_Ranking::getInstance()
{
    static DB_Ranking instance;
    return &instance;
}

// The unsigned cast turns a negative kind into a huge number, so it lands on the last list as
// well.
DB_Ranking::List& DB_Ranking::list(DataRankingManager::Kind kind)
{
    return m_lists[unsigned(kind) < m_lists.size() ? unsigned(kind) : m_lists.size() - 1];
}

const DB_Ranking::List& DB_Ranking::list(DataRankingManager::Kind kind) const
{
    return m_lists[unsigned(kind) < m_lists.size() ? unsigned(kind) : m_lists.size() - 1];
}

void DB_Ranking::FreeRanking(DataRankingManager::Kind kind)
{
    // needLoad is left as it was; only SetNeedLoadRanking changes it.
    List& l = list(kind);
    for (_tDB_Ranking& row : l.rows) {
        row.isSet = false;
    }
    l.loaded = false;
    l.count = 0;
    l.myIndex = -1;
}

bool DB_Ranking::SetRanking(int index, int64_t rank, int64_t score, const std::string& name,
                            DataRankingManager::Kind kind)
{
    if (unsigned(index) >= unsigned(kRows)) {
        return false;
    }
    List& l = list(kind);
    _tDB_Ranking& row = l.rows[size_t(index)];
    row.isSet = true;
    row.rank = rank;
    row.score = score;
    row.name = name;
    // count is the highest written index plus one, not the number of rows set: writing only index
    // 4 gives 5 while rows 0 to 3 stay unset, and a later write to index 1 keeps it at 5.
    if (l.count < index + 1) {
        l.count = index + 1;
    }
    return true;
}

bool DB_Ranking::GetRanking(int index, _tDB_Ranking& out, DataRankingManager::Kind kind) const
{
    const List& l = list(kind);
    if (unsigned(index) >= unsigned(kRows) || !l.loaded) {
        return false;
    }
    out = l.rows[size_t(index)];
    return true;
}

int64_t DB_Ranking::GetRankingNr(DataRankingManager::Kind kind) const
{
    return list(kind).count;
}

void DB_Ranking::SetLoadRanking(bool loaded, DataRankingManager::Kind kind)
{
    list(kind).loaded = loaded;
}

bool DB_Ranking::IsLoadRanking(DataRankingManager::Kind kind) const
{
    return list(kind).loaded;
}

void DB_Ranking::SetNeedLoadRanking(bool needLoad, DataRankingManager::Kind kind)
{
    list(kind).needLoad = needLoad;
}

bool DB_Ranking::GetNeedLoadRanking(DataRankingManager::Kind kind) const
{
    return list(kind).needLoad;
}

void DB_Ranking::SetMyIndex(int index, DataRankingManager::Kind kind)
{
    list(kind).myIndex = index;
}

bool DB_Ranking::GetMyIndex(int& out, DataRankingManager::Kind kind) const
{
    const List& l = list(kind);
    // The "no own row" value -1 becomes 4294967295 as unsigned, so this one comparison rejects it
    // too.
    if (unsigned(l.myIndex) >= unsigned(kRows) || !l.loaded) {
        return false;
    }
    out = l.myIndex;
    return true;
}
