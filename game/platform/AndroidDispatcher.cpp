/*
 * Hands density requests to the installed interface through one shared dispatcher, built on first
 * use.
 */
#include "platform/AndroidDispatcher.h"

AndroidDispatcher* AndroidDispatcher::getInstance()
{
    static AndroidDispatcher instance;
    return &instance;
}

float AndroidDispatcher::GetDensity()
{
    return m_interface ? m_interface->GetDensity() : 1.0f;
}
