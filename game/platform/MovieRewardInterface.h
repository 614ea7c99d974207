// Rewarded videos. Implemented per platform and installed into MovieRewardDispatcher.
#pragma once

class MovieRewardInterface {
public:
    virtual ~MovieRewardInterface() = default;

    virtual void Load() = 0;
    virtual bool IsLoading() = 0;
    virtual bool IsLoaded() = 0;
    virtual void Display() = 0;
    virtual bool IsClose() = 0;
    virtual bool IsReward() = 0;
};
