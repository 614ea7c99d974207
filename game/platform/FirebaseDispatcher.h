// Forwards to the installed FirebaseInterface; with none installed every call answers a safe default.
#pragma once

#include "platform/FirebaseInterface.h"
#include "platform/ServiceDispatcher.h"

class FirebaseDispatcher : public ServiceDispatcher<FirebaseInterface> {
public:
    static FirebaseDispatcher* getInstance();

    void EventContentSelect(const char* contentType, const char* itemId);
    void EventLevel(long level, const char* character);
    void EventTutorialBegin();
    void EventTutorialComplete();
    void EventSpendCurrency(const char* itemName, const char* currency, long value);
};
