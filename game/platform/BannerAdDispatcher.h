// Forwards to the installed BannerAdInterface; with none installed every call answers a safe default.
#pragma once

#include "platform/BannerAdInterface.h"
#include "platform/ServiceDispatcher.h"

class BannerAdDispatcher : public ServiceDispatcher<BannerAdInterface> {
public:
    static BannerAdDispatcher* getInstance();

    void Load();
    void SetVisible(int visible);
};
