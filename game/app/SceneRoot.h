// What every screen of the game does the same way: its scene holding the screen's layer at the
// scene-root position, the layer's fill in the screen's colour, the back key asking for the exit
// ad, the listeners handing touches and keys to the screen, and sprites placed on its layout.
#pragma once

#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

#include <functional>
#include <vector>

// A new scene with `layer` as its only child, placed for the screen's aspect kind.
[[nodiscard]] zen::Ptr<zen::Scene> MakeRootScene(zen::RefArg<zen::Node> layer);
// Fills the layer with `color` (its alpha becomes the layer's opacity).
void SetLayerFill(zen::ColorLayer& layer, zen::Color4B color);
// The layer's key listener: the back key shows the exit ad, other keys are ignored.
void AddExitAdKey(zen::Node& layer);
// The layer's touch listener: touches go to `touchesBegan` as they begin.
void AddTouchesBegan(zen::Node& layer, std::function<void(const std::vector<zen::Touch*>&)> touchesBegan);
// The layer's touch and key listeners: touches go to `touchesBegan` as they begin, keys to
// `keyReleased` as they are released.
void AddScreenInput(zen::Node& layer, std::function<void(const std::vector<zen::Touch*>&)> touchesBegan,
                    std::function<void(zen::KeyCode)> keyReleased);
// A sprite from a frame at (x, d) of the layout (d measured from the top), added to `parent` with
// z-order and tag `tag`. Null (logged by the sprite) when the frame is not loaded; the screen goes
// on without it.
zen::Sprite* AddLayoutSprite(zen::Node* parent, const char* frame, float x, float d, int tag);
