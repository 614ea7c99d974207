// Owns the ranking record of every ranking kind and answers questions about the ranking-kind
// table: the name and mode of each ranking at the service, how its scores are shown and signed.
#pragma once

#include "app/Singleton.h"
#include "data/DataRanking.h"

#include <cstdint>
#include <string>

class DataRankingManager : public Singleton<DataRankingManager> {
public:
    enum Kind {
        RANKING_KIND_MAIN = 0,
        RANKING_KIND_MAX = 1,
    };

    struct RankingInfo {
        const char* name; // the ranking's name at the service ("kvs")
        int mode;         // its mode number at the service
        int submitAddend; // added to a score before it enters the submit key
        int scoreType;    // 0 plain integer, 1 milliseconds, 2 and above never submitted
        int sort;         // 1 asks for the reverse order
        int reserved;
        int defaultScore; // stands for "no result yet"
    };

    static const RankingInfo m_info[RANKING_KIND_MAX];

    // File name of a kind's record: "RankingData_<kind>".
    [[nodiscard]] static std::string FileName(Kind kind);

    DataRankingManager(); // loads every kind's record
    [[nodiscard]] DataRanking& getData(Kind kind);
    bool Save(Kind kind);

    // Kinds past the last row answer with the last row.
    [[nodiscard]] static const RankingInfo& GetRankingInfo(Kind kind);
    [[nodiscard]] static bool GetRankingSort(Kind kind);
    // kind must be a valid kind.
    [[nodiscard]] static int GetDefaultScore(Kind kind);
    static bool GetRankingKind(const std::string& name, int mode, Kind& kind);

    // key is set even when the score is not to be submitted (score type 2 and above: false).
    bool GetSubmitScore(Kind kind, int64_t& score, std::string& key);

    // The key that proves a score came from this game: the 4th and 5th characters of the device
    // identifier, then the last 30 hex digits of MD5(decimal(score + addend) + password). False,
    // key untouched, for an undefined kind, a score type above 1 or an empty identifier. The short
    // form takes the identifier and the password from DB_Login.
    static bool CreateSubmitKey(Kind kind, int score, std::string& key);
    static bool CreateSubmitKey(Kind kind, int score, std::string& key, const std::string& uuid,
                                const std::string& password);

private:
    void load(Kind kind);

    DataRanking m_data[RANKING_KIND_MAX];
};
