// Runs the ranking service's operations for the web requests: one record per operation, so that
// at most one request of each operation is in flight, filled from the login data.
#pragma once

#include "app/Singleton.h"
#include "ranking/VeskoNetInterface.h"

#include <cstdint>
#include <set>
#include <string>

class VeskoNetHelper : public Singleton<VeskoNetHelper> {
public:
    VeskoNetHelper() = default;

    // 1 sent, 0 refused; without a stored identifier or password nothing is sent and the answer
    // is 3 when a player name exists, else 2.
    int Login();
    bool Register(const std::string& name);
    bool Ranking(const std::string& kvs, int64_t mode, bool reverse);
    bool MyRanking(const std::string& kvs, int64_t mode, bool reverse);
    bool SubmitScore(const std::string& kvs, int64_t score, int64_t mode, const std::string& point, bool reverse);
    bool OnlyRank(const std::string& kvs, int64_t mode, bool reverse);

    // The request waiting on the record whose state this is stopped waiting (its watchdog). A
    // reply that comes afterwards is still taken, and its log line says it came too late.
    void TimedOut(const int32_t& recordState);
    // What a reply on that record came to, for the log: "SUCCESS" or "FAIL", or a late one after
    // a time-out (which it then forgets).
    const char* Outcome(const int32_t& recordState, bool success);

    // state: 0 idle, 1 connecting, 2 finished (result final). Read by the web requests.
    VeskoNetInterface::_loginInfo m_login_info;
    VeskoNetInterface::_registerInfo m_register_info;
    VeskoNetInterface::_rankingInfo m_ranking_info;
    VeskoNetInterface::_rankingInfo m_my_ranking_info;
    VeskoNetInterface::_scoreInfo m_score_info;
    VeskoNetInterface::_onlyRankInfo m_only_rank_info;

private:
    std::set<const int32_t*> m_timed_out;
};
