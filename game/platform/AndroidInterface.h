// Device facts the host knows. Implemented per platform and installed into AndroidDispatcher.
#pragma once

class AndroidInterface {
public:
    virtual ~AndroidInterface() = default;

    virtual float GetDensity() = 0;
};
