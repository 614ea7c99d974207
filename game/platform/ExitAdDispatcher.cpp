/*
 * Asks the installed interface for the exit ad and does nothing without one.
 */
#include "platform/ExitAdDispatcher.h"

ExitAdDispatcher* ExitAdDispatcher::getInstance()
{
    static ExitAdDispatcher instance;
    return &instance;
}

void ExitAdDispatcher::Display()
{
    if (m_interface) {
        m_interface->Display();
    }
}
