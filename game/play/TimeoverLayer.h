#pragma once

#include "play/GameEndLayer.h"

// Slides in when the clock passes the time limit.
class TimeoverLayer : public GameEndLayer {
public:
    TimeoverLayer() : GameEndLayer("timeover.png", true) {}
    [[nodiscard]] static zen::Ptr<TimeoverLayer> create() { return zen::make<TimeoverLayer>(); }
};
