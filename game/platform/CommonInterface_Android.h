// CommonInterface over the host activity's static methods.
#pragma once

#include "platform/CommonInterface.h"

class CommonInterface_Android : public CommonInterface {
public:
    void UrlOpen(const char* url) override;
    void Review() override;
};
