// ExitAdInterface over the host activity's static methods.
#pragma once

#include "platform/ExitAdInterface.h"

class ExitAdInterface_Android : public ExitAdInterface {
public:
    void Display() override;
};
