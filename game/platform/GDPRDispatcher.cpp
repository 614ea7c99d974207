/*
 * Relays consent requests to the installed interface and supplies fixed answers when there is
 * none.
 */
#include "platform/GDPRDispatcher.h"

GDPRDispatcher* GDPRDispatcher::getInstance()
{
    static GDPRDispatcher instance;
    return &instance;
}

void GDPRDispatcher::InitPersonalizedAdsSetting()
{
    if (m_interface) {
        m_interface->InitPersonalizedAdsSetting();
    }
}

int GDPRDispatcher::GetPersonalizedAds()
{
    // -1 marks a missing interface; a failed host call in the Android implementation gives 0
    // instead.
    return m_interface ? m_interface->GetPersonalizedAds() : -1;
}

void GDPRDispatcher::ShowConsentForm()
{
    if (m_interface) {
        m_interface->ShowConsentForm();
    }
}

bool GDPRDispatcher::IsEEArea()
{
    return m_interface ? m_interface->IsEEArea() : false;
}
