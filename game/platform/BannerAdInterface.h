// The banner ad strip. Implemented per platform and installed into BannerAdDispatcher.
#pragma once

class BannerAdInterface {
public:
    virtual ~BannerAdInterface() = default;

    virtual void Load() = 0;
    virtual void SetVisible(int visible) = 0;
};
