// GDPRInterface over the host activity's static methods.
#pragma once

#include "platform/GDPRInterface.h"

class GDPRInterface_Android : public GDPRInterface {
public:
    void InitPersonalizedAdsSetting() override;
    int GetPersonalizedAds() override;
    void ShowConsentForm() override;
    bool IsEEArea() override;
};
