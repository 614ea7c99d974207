/*
 * Answers the density from the host's Java method; a failed call gives 1.0.
 */
#include "platform/AndroidInterface_Android.h"

#include "platform/NativeControllerJni.h"

float AndroidInterface_Android::GetDensity()
{
    return NativeControllerJni::getDensity();
}
