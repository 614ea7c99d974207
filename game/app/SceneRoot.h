// What every screen of the game does the same way: its scene holding the screen's layer at the
// scene-root position, the layer's fill in the screen's colour, and the back key asking for the
// exit ad.
#pragma once

#include "engine/Scene.h"

// A new scene with `layer` as its only child, placed for the screen's aspect kind.
[[nodiscard]] zen::Ptr<zen::Scene> MakeRootScene(zen::Node* layer);
// Fills the layer with `color` (its alpha becomes the layer's opacity).
void SetLayerFill(zen::ColorLayer& layer, zen::Color4B color);
// The layer's key listener: the back key shows the exit ad, other keys are ignored.
void AddExitAdKey(zen::Node& layer);
