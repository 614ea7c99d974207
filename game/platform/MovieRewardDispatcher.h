// Forwards to the installed MovieRewardInterface; with none installed every call answers a safe default.
#pragma once

#include "platform/MovieRewardInterface.h"
#include "platform/ServiceDispatcher.h"

class MovieRewardDispatcher : public ServiceDispatcher<MovieRewardInterface> {
public:
    static MovieRewardDispatcher* getInstance();

    void Load();
    [[nodiscard]] bool IsLoading(); // false without an interface
    [[nodiscard]] bool IsLoaded();  // false without an interface
    void Display();
    [[nodiscard]] bool IsClose();  // true without an interface
    [[nodiscard]] bool IsReward(); // false without an interface
};
