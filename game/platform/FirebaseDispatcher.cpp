/*
 * Relays analytics events, arguments unchanged, to the installed interface. Nothing is buffered:
 * an event raised before installation is lost, so SetInterface has to come before the first event
 * that matters.
 */
#include "platform/FirebaseDispatcher.h"

FirebaseDispatcher* FirebaseDispatcher::getInstance()
{
    static FirebaseDispatcher instance;
    return &instance;
}

void FirebaseDispatcher::EventContentSelect(const char* contentType, const char* itemId)
{
    if (m_interface) {
        m_interface->EventContentSelect(contentType, itemId);
    }
}

void FirebaseDispatcher::EventLevel(long level, const char* character)
{
    // Tested on each call because SetInterface can install, replace or remove the implementation
    // between calls.
    if (m_interface) {
        m_interface->EventLevel(level, character);
    }
}

void FirebaseDispatcher::EventTutorialBegin()
{
    if (m_interface) {
        m_interface->EventTutorialBegin();
    }
}

void FirebaseDispatcher::EventTutorialComplete()
{
    if (m_interface) {
        m_interface->EventTutorialComplete();
    }
}

void FirebaseDispatcher::EventSpendCurrency(const char* itemName, const char* currency, long value)
{
    if (m_interface) {
        m_interface->EventSpendCurrency(itemName, currency, value);
    }
}
