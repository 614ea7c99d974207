// FirebaseInterface over the host activity's static methods.
#pragma once

#include "platform/FirebaseInterface.h"

// Each override finishes its host call before it returns, so the strings passed in need to live
// only as long as the call.
class FirebaseInterface_Android : public FirebaseInterface {
public:
    void EventContentSelect(const char* contentType, const char* itemId) override;
    void EventLevel(long level, const char* character) override;
    void EventTutorialBegin() override;
    void EventTutorialComplete() override;
    void EventSpendCurrency(const char* itemName, const char* currency, long value) override;
};
