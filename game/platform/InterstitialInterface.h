// Full-screen ads between screens. Implemented per platform and installed into InterstitialDispatcher.
#pragma once

class InterstitialInterface {
public:
    virtual ~InterstitialInterface() = default;

    virtual void Load() = 0;
    virtual bool IsLoading() = 0;
    virtual bool IsLoaded() = 0;
    virtual void Display() = 0;
    virtual bool IsClose() = 0;
};
