// Forwards to the installed GDPRInterface; with none installed every call answers a safe default.
#pragma once

#include "platform/GDPRInterface.h"
#include "platform/ServiceDispatcher.h"

class GDPRDispatcher : public ServiceDispatcher<GDPRInterface> {
public:
    static GDPRDispatcher* getInstance();

    void InitPersonalizedAdsSetting();
    [[nodiscard]] int GetPersonalizedAds(); // -1 without an interface
    void ShowConsentForm();
    [[nodiscard]] bool IsEEArea(); // false without an interface
};
