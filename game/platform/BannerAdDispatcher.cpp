/*
 * Passes banner loading and visibility to the installed interface; a call made before one is
 * installed is dropped, not queued.
 */
#include "platform/BannerAdDispatcher.h"

BannerAdDispatcher* BannerAdDispatcher::getInstance()
{
    static BannerAdDispatcher instance;
    return &instance;
}

void BannerAdDispatcher::Load()
{
    if (m_interface) {
        m_interface->Load();
    }
}

void BannerAdDispatcher::SetVisible(int visible)
{
    if (m_interface) {
        m_interface->SetVisible(visible);
    }
}
