// Leaving the game for a web page or the store. Implemented per platform and installed into CommonDispatcher.
#pragma once

class CommonInterface {
public:
    virtual ~CommonInterface() = default;

    virtual void UrlOpen(const char* url) = 0;
    virtual void Review() = 0;
};
