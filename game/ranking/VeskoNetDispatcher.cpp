/*
 * Passes each request to the one installed interface and returns its answer, or false when there
 * is none. It owns that interface until another replaces it or the program ends.
 */
#include "ranking/VeskoNetDispatcher.h"

VeskoNetDispatcher& VeskoNetDispatcher::getInstance()
{
    static VeskoNetDispatcher instance;
    return instance;
}

VeskoNetDispatcher::~VeskoNetDispatcher() { delete m_interface; }

void VeskoNetDispatcher::SetInterface(VeskoNetInterface* net)
{
    // Installing the same pointer again must do nothing, or the live object would be deleted and
    // kept. Passing null removes the interface, and requests then return false.
    if (net != m_interface) {
        delete m_interface;
        m_interface = net;
    }
}

bool VeskoNetDispatcher::Login(VeskoNetInterface::_loginInfo& info) { return m_interface && m_interface->Login(info); }

bool VeskoNetDispatcher::Register(VeskoNetInterface::_registerInfo& info)
{
    return m_interface && m_interface->Register(info);
}

bool VeskoNetDispatcher::Ranking(VeskoNetInterface::_rankingInfo& info)
{
    return m_interface && m_interface->Ranking(info);
}

bool VeskoNetDispatcher::MyRanking(VeskoNetInterface::_rankingInfo& info)
{
    return m_interface && m_interface->MyRanking(info);
}

bool VeskoNetDispatcher::SubmitScore(VeskoNetInterface::_scoreInfo& info)
{
    return m_interface && m_interface->SubmitScore(info);
}

bool VeskoNetDispatcher::OnlyRank(VeskoNetInterface::_onlyRankInfo& info)
{
    return m_interface && m_interface->OnlyRank(info);
}
