// Consent for personalised ads. Implemented per platform and installed into GDPRDispatcher.
#pragma once

class GDPRInterface {
public:
    virtual ~GDPRInterface() = default;

    virtual void InitPersonalizedAdsSetting() = 0;
    virtual int GetPersonalizedAds() = 0;
    virtual void ShowConsentForm() = 0;
    virtual bool IsEEArea() = 0;
};
