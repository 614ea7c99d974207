/*
 * Shows the exit ad through the host class's static Java method.
 */
#include "platform/ExitAdInterface_Android.h"

#include "platform/NativeControllerJni.h"

void ExitAdInterface_Android::Display()
{
    NativeControllerJni::exitAdDisplay();
}
