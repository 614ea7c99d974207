// ShareInterface over the host activity's static methods.
#pragma once

#include "platform/ShareInterface.h"

class ShareInterface_Android : public ShareInterface {
public:
    void Share(const char* title, const char* message, const char* extra) override;
};
