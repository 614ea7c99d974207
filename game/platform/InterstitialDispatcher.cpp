/*
 * Relays loading, display and status calls for full-screen ads to the installed interface. Status
 * is asked afresh each time; no ad state is kept here.
 */
#include "platform/InterstitialDispatcher.h"

InterstitialDispatcher* InterstitialDispatcher::getInstance()
{
    static InterstitialDispatcher instance;
    return &instance;
}

void InterstitialDispatcher::Load()
{
    if (m_interface) {
        m_interface->Load();
    }
}

bool InterstitialDispatcher::IsLoading()
{
    return m_interface ? m_interface->IsLoading() : false;
}

bool InterstitialDispatcher::IsLoaded()
{
    return m_interface ? m_interface->IsLoaded() : false;
}

void InterstitialDispatcher::Display()
{
    if (m_interface) {
        m_interface->Display();
    }
}

bool InterstitialDispatcher::IsClose()
{
    // With no interface, no ad can have been displayed through here, so the answer is closed.
    return m_interface ? m_interface->IsClose() : true;
}
