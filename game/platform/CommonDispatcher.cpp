/*
 * Routes link and review requests to the installed interface; the caller gets no sign when a
 * request is dropped for want of one.
 */
#include "platform/CommonDispatcher.h"

CommonDispatcher* CommonDispatcher::getInstance()
{
    static CommonDispatcher instance;
    return &instance;
}

void CommonDispatcher::UrlOpen(const char* url)
{
    if (m_interface) {
        m_interface->UrlOpen(url);
    }
}

void CommonDispatcher::Review()
{
    if (m_interface) {
        m_interface->Review();
    }
}
