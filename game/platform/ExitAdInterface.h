// The ad shown when the player leaves with the back key. Implemented per platform and installed into
// ExitAdDispatcher.
#pragma once

class ExitAdInterface {
public:
    virtual ~ExitAdInterface() = default;

    virtual void Display() = 0;
};
