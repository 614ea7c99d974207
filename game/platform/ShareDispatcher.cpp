/*
 * Relays share requests to the installed interface; a null title, message or extra is passed on
 * unchanged.
 */
#include "platform/ShareDispatcher.h"

ShareDispatcher* ShareDispatcher::getInstance()
{
    static ShareDispatcher instance;
    return &instance;
}

void ShareDispatcher::Share(const char* title, const char* message, const char* extra)
{
    if (m_interface) {
        m_interface->Share(title, message, extra);
    }
}
