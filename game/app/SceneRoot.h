// What every screen of the game does the same way: its scene holding the screen's layer at the
// scene-root position, the layer's fill in the screen's colour, and the back key asking for the
// exit ad, and a sprite placed on the screen's layout.
#pragma once

#include "engine/Scene.h"
#include "engine/Sprite.h"

// A new scene with `layer` as its only child, placed for the screen's aspect kind.
[[nodiscard]] zen::Ptr<zen::Scene> MakeRootScene(zen::Node* layer);
// Fills the layer with `color` (its alpha becomes the layer's opacity).
void SetLayerFill(zen::ColorLayer& layer, zen::Color4B color);
// The layer's key listener: the back key shows the exit ad, other keys are ignored.
void AddExitAdKey(zen::Node& layer);
// A sprite from a frame at (x, d) of the layout (d measured from the top), added to `parent` with
// z-order and tag `tag`. Null (logged by the sprite) when the frame is not loaded; the screen goes
// on without it.
zen::Sprite* AddLayoutSprite(zen::Node* parent, const char* frame, float x, float d, int tag);
