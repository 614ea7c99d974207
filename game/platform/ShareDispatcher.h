// Forwards to the installed ShareInterface; with none installed every call answers a safe default.
#pragma once

#include "platform/ServiceDispatcher.h"
#include "platform/ShareInterface.h"

class ShareDispatcher : public ServiceDispatcher<ShareInterface> {
public:
    static ShareDispatcher* getInstance();

    void Share(const char* title, const char* message, const char* extra);
};
