// Forwards to the installed InterstitialInterface; with none installed every call answers a safe default.
#pragma once

#include "platform/InterstitialInterface.h"
#include "platform/ServiceDispatcher.h"

class InterstitialDispatcher : public ServiceDispatcher<InterstitialInterface> {
public:
    static InterstitialDispatcher* getInstance();

    void Load();
    [[nodiscard]] bool IsLoading(); // false without an interface
    [[nodiscard]] bool IsLoaded();  // false without an interface
    void Display();
    [[nodiscard]] bool IsClose(); // true without an interface
};
