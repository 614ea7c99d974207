// AndroidInterface over the host activity's static methods.
#pragma once

#include "platform/AndroidInterface.h"

class AndroidInterface_Android : public AndroidInterface {
public:
    float GetDensity() override;
};
