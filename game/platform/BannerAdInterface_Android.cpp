/*
 * Turns the banner calls into static Java calls on the host class; a failed call is not reported
 * to the caller.
 */
#include "platform/BannerAdInterface_Android.h"

#include "platform/NativeControllerJni.h"

void BannerAdInterface_Android::Load()
{
    NativeControllerJni::bannerLoad();
}

void BannerAdInterface_Android::SetVisible(int visible)
{
    NativeControllerJni::bannerSetVisible(visible);
}
