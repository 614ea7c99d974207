/*
 * Relays loading, display and status calls for rewarded videos to the installed interface, keeping
 * no copy of the status.
 */
#include "platform/MovieRewardDispatcher.h"

MovieRewardDispatcher* MovieRewardDispatcher::getInstance()
{
    static MovieRewardDispatcher instance;
    return &instance;
}

void MovieRewardDispatcher::Load()
{
    if (m_interface) {
        m_interface->Load();
    }
}

bool MovieRewardDispatcher::IsLoading()
{
    return m_interface ? m_interface->IsLoading() : false;
}

bool MovieRewardDispatcher::IsLoaded()
{
    return m_interface ? m_interface->IsLoaded() : false;
}

void MovieRewardDispatcher::Display()
{
    if (m_interface) {
        m_interface->Display();
    }
}

bool MovieRewardDispatcher::IsClose()
{
    // Closed is the answer without an interface, since no video can have been displayed through
    // here.
    return m_interface ? m_interface->IsClose() : true;
}

bool MovieRewardDispatcher::IsReward()
{
    // No interface means no video was watched, so no reward is granted.
    return m_interface ? m_interface->IsReward() : false;
}
