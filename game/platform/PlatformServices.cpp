/*
 * Creates the Android service implementations and gives each to its dispatcher, which owns it from
 * then on. After that a call runs from the dispatcher through the _Android object and
 * NativeControllerJni to the host's Java method. Running an installer again replaces and deletes
 * the earlier objects.
 */
#include "platform/PlatformServices.h"

#include "platform/AndroidDispatcher.h"
#include "platform/AndroidInterface_Android.h"
#include "platform/BannerAdDispatcher.h"
#include "platform/BannerAdInterface_Android.h"
#include "platform/CommonDispatcher.h"
#include "platform/CommonInterface_Android.h"
#include "platform/ExitAdDispatcher.h"
#include "platform/ExitAdInterface_Android.h"
#include "platform/GDPRDispatcher.h"
#include "platform/GDPRInterface_Android.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/InterstitialInterface_Android.h"
#include "platform/ShareDispatcher.h"
#include "platform/ShareInterface_Android.h"

namespace PlatformServices {

void InstallAdAndDeviceInterfaces()
{
    BannerAdDispatcher::getInstance()->SetInterface(new BannerAdInterface_Android());
    InterstitialDispatcher::getInstance()->SetInterface(new InterstitialInterface_Android());
    // Until this line has run, GetDensity answers 1.0f whatever the device, so anything scaled by
    // density has to wait for it.
    AndroidDispatcher::getInstance()->SetInterface(new AndroidInterface_Android());
    GDPRDispatcher::getInstance()->SetInterface(new GDPRInterface_Android());
}

void InstallHostServiceInterfaces()
{
    // Links, reviews, shares and exit ads requested before this point are dropped by their
    // dispatchers.
    CommonDispatcher::getInstance()->SetInterface(new CommonInterface_Android());
    ShareDispatcher::getInstance()->SetInterface(new ShareInterface_Android());
    ExitAdDispatcher::getInstance()->SetInterface(new ExitAdInterface_Android());
}

} // namespace PlatformServices
