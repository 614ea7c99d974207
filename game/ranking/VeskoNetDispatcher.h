// The one holder of the ranking-service interface; every caller reaches the service through it.
#pragma once

#include "ranking/VeskoNetInterface.h"

class VeskoNetDispatcher {
public:
    static VeskoNetDispatcher& getInstance();

    ~VeskoNetDispatcher();
    VeskoNetDispatcher(const VeskoNetDispatcher&) = delete;
    VeskoNetDispatcher& operator=(const VeskoNetDispatcher&) = delete;

    // Takes ownership; an interface installed before is deleted.
    void SetInterface(VeskoNetInterface* net);
    [[nodiscard]] VeskoNetInterface* GetInterface() const { return m_interface; }

    // Forward to the installed interface; false when none is installed.
    bool Login(VeskoNetInterface::_loginInfo& info);
    bool Register(VeskoNetInterface::_registerInfo& info);
    bool Ranking(VeskoNetInterface::_rankingInfo& info);
    bool MyRanking(VeskoNetInterface::_rankingInfo& info);
    bool SubmitScore(VeskoNetInterface::_scoreInfo& info);
    bool OnlyRank(VeskoNetInterface::_onlyRankInfo& info);

private:
    VeskoNetDispatcher() = default;
    VeskoNetInterface* m_interface = nullptr;
};
