// Forwards to the installed ExitAdInterface; with none installed every call answers a safe default.
#pragma once

#include "platform/ExitAdInterface.h"
#include "platform/ServiceDispatcher.h"

class ExitAdDispatcher : public ServiceDispatcher<ExitAdInterface> {
public:
    static ExitAdDispatcher* getInstance();

    void Display();
};
