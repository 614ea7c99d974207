// BannerAdInterface over the host activity's static methods.
#pragma once

#include "platform/BannerAdInterface.h"

class BannerAdInterface_Android : public BannerAdInterface {
public:
    void Load() override;
    void SetVisible(int visible) override;
};
