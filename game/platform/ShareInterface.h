// The host's share sheet. Implemented per platform and installed into ShareDispatcher.
#pragma once

class ShareInterface {
public:
    virtual ~ShareInterface() = default;

    virtual void Share(const char* title, const char* message, const char* extra) = 0;
};
