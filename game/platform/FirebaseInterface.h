// Analytics events. Implemented per platform and installed into FirebaseDispatcher.
#pragma once

class FirebaseInterface {
public:
    // The dispatcher's unique_ptr deletes the implementation through this base type, which would
    // be undefined behaviour without a virtual destructor.
    virtual ~FirebaseInterface() = default;

    virtual void EventContentSelect(const char* contentType, const char* itemId) = 0;
    virtual void EventLevel(long level, const char* character) = 0;
    virtual void EventTutorialBegin() = 0;
    virtual void EventTutorialComplete() = 0;
    virtual void EventSpendCurrency(const char* itemName, const char* currency, long value) = 0;
};
