#pragma once

#include "play/GameEndLayer.h"

// Slides in when a wrong target is shot.
class GameoverLayer : public GameEndLayer {
public:
    GameoverLayer() : GameEndLayer("gameover.png", false) {}
    [[nodiscard]] static zen::Ptr<GameoverLayer> create() { return zen::make<GameoverLayer>(); }
};
