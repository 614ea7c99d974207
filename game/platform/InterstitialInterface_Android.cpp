/*
 * Carries the interstitial calls to the host class, with a fresh Java call for each status query.
 * A query that fails answers false, which the caller can't tell from a genuine no.
 */
#include "platform/InterstitialInterface_Android.h"

#include "platform/NativeControllerJni.h"

void InterstitialInterface_Android::Load()
{
    NativeControllerJni::interstitialLoad();
}

bool InterstitialInterface_Android::IsLoading()
{
    return NativeControllerJni::interstitialIsLoading();
}

bool InterstitialInterface_Android::IsLoaded()
{
    return NativeControllerJni::interstitialIsLoaded();
}

void InterstitialInterface_Android::Display()
{
    NativeControllerJni::interstitialDisplay();
}

bool InterstitialInterface_Android::IsClose()
{
    return NativeControllerJni::interstitialIsClose();
}
