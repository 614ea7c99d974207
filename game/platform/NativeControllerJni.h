// Static calls into the host activity's Java methods.
#pragma once

#include <string>

class NativeControllerJni {
public:
    // A stable identifier of this installation; "" when the host has none.
    static std::string dravikUUID();
};
