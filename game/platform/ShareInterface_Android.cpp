/*
 * Passes each share request unchanged to the static JNI bridge.
 */
#include "platform/ShareInterface_Android.h"

#include "platform/NativeControllerJni.h"

void ShareInterface_Android::Share(const char* title, const char* message, const char* extra)
{
    NativeControllerJni::share(title, message, extra);
}
