// InterstitialInterface over the host activity's static methods.
#pragma once

#include "platform/InterstitialInterface.h"

class InterstitialInterface_Android : public InterstitialInterface {
public:
    void Load() override;
    bool IsLoading() override;
    bool IsLoaded() override;
    void Display() override;
    bool IsClose() override;
};
