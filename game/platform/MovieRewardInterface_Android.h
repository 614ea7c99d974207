// MovieRewardInterface over the host activity's static methods.
#pragma once

#include "platform/MovieRewardInterface.h"

class MovieRewardInterface_Android : public MovieRewardInterface {
public:
    void Load() override;
    bool IsLoading() override;
    bool IsLoaded() override;
    void Display() override;
    bool IsClose() override;
    bool IsReward() override;
};
