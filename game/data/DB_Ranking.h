// The cached top-100 list of each ranking kind, as the last reply delivered it (memory only).
#pragma once

#include "data/DataRankingManager.h"

#include <array>
#include <cstdint>
#include <string>

class DB_Ranking {
public:
    static constexpr int kRows = 100;

    struct _tDB_Ranking {
        bool isSet = false;
        int64_t rank = 0;
        int64_t score = 0;
        std::string name;
    };

    static DB_Ranking* getInstance();

    DB_Ranking() = default;
    virtual ~DB_Ranking() = default;

    // Forgets every row (the names stay but no longer count), loaded false, count 0, myIndex -1.
    void FreeRanking(DataRankingManager::Kind kind);

    // False for an index outside 0-99; count becomes at least index + 1.
    bool SetRanking(int index, int64_t rank, int64_t score, const std::string& name,
                    DataRankingManager::Kind kind);
    // False for an index outside 0-99 or before a list was loaded; the copy includes isSet.
    bool GetRanking(int index, _tDB_Ranking& out, DataRankingManager::Kind kind) const;
    [[nodiscard]] int64_t GetRankingNr(DataRankingManager::Kind kind) const;

    void SetLoadRanking(bool loaded, DataRankingManager::Kind kind);
    [[nodiscard]] bool IsLoadRanking(DataRankingManager::Kind kind) const;
    void SetNeedLoadRanking(bool needLoad, DataRankingManager::Kind kind);
    [[nodiscard]] bool GetNeedLoadRanking(DataRankingManager::Kind kind) const;

    void SetMyIndex(int index, DataRankingManager::Kind kind); // stored as given
    // False when the index is outside 0-99 or no list is loaded.
    bool GetMyIndex(int& out, DataRankingManager::Kind kind) const;

protected:
    struct List {
        bool loaded = false;
        bool needLoad = false;
        int myIndex = -1;
        int64_t count = 0;
        std::array<_tDB_Ranking, kRows> rows;
    };

    // Kinds past the last one use the last list, so that no call reaches outside the table.
    [[nodiscard]] List& list(DataRankingManager::Kind kind);
    [[nodiscard]] const List& list(DataRankingManager::Kind kind) const;

private:
    std::array<List, DataRankingManager::RANKING_KIND_MAX> m_lists;
};
