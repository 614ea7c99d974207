/*
 * Maps each analytics event one to one onto a host method and keeps no state of its own. Strings
 * become Java strings further down, in NativeControllerJni, so a null one reaches the host as a
 * Java null. A failed call is not reported to the caller.
 */
#include "platform/FirebaseInterface_Android.h"

#include "platform/NativeControllerJni.h"

void FirebaseInterface_Android::EventContentSelect(const char* contentType, const char* itemId)
{
    NativeControllerJni::firebaseEventContentSelect(contentType, itemId);
}

void FirebaseInterface_Android::EventLevel(long level, const char* character)
{
    NativeControllerJni::firebaseEventLevel(level, character);
}

void FirebaseInterface_Android::EventTutorialBegin()
{
    NativeControllerJni::firebaseEventTutorialBegin();
}

void FirebaseInterface_Android::EventTutorialComplete()
{
    NativeControllerJni::firebaseEventTutorialComplete();
}

void FirebaseInterface_Android::EventSpendCurrency(const char* itemName, const char* currency, long value)
{
    NativeControllerJni::firebaseEventSpendCurrency(itemName, currency, value);
}
