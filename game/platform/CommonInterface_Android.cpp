/*
 * Sends link and review requests to the host class; a null URL arrives there as a Java null.
 */
#include "platform/CommonInterface_Android.h"

#include "platform/NativeControllerJni.h"

void CommonInterface_Android::UrlOpen(const char* url)
{
    NativeControllerJni::openURL(url);
}

void CommonInterface_Android::Review()
{
    NativeControllerJni::review();
}
