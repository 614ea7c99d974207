// Forwards to the installed CommonInterface; with none installed every call answers a safe default.
#pragma once

#include "platform/CommonInterface.h"
#include "platform/ServiceDispatcher.h"

class CommonDispatcher : public ServiceDispatcher<CommonInterface> {
public:
    static CommonDispatcher* getInstance();

    void UrlOpen(const char* url);
    void Review();
};
