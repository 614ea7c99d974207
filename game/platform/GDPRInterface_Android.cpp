#include "platform/GDPRInterface_Android.h"

#include "platform/NativeControllerJni.h"

void GDPRInterface_Android::InitPersonalizedAdsSetting()
{
    // Consent is initialised by the host itself on this platform.
}

int GDPRInterface_Android::GetPersonalizedAds()
{
    return NativeControllerJni::getPersonalizedAds();
}

void GDPRInterface_Android::ShowConsentForm()
{
    NativeControllerJni::showConsentForm();
}

bool GDPRInterface_Android::IsEEArea()
{
    return NativeControllerJni::gdprIsEEArea();
}
