// Forwards to the installed AndroidInterface; with none installed every call answers a safe default.
#pragma once

#include "platform/AndroidInterface.h"
#include "platform/ServiceDispatcher.h"

class AndroidDispatcher : public ServiceDispatcher<AndroidInterface> {
public:
    static AndroidDispatcher* getInstance();

    [[nodiscard]] float GetDensity(); // 1.0f without an interface
};
