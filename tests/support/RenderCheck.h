// Pixel checks on software-rendered frames of the stage.
#pragma once

#include "engine/Image.h"
#include "engine/Math.h"

#include <gtest/gtest.h>

namespace testsupport {

// Colour of the frame pixel under a design point of the stage's view.
zen::Color4B pixelAtDesign(const zen::Image& frame, zen::Vec2 design);

// Equal within `tolerance` on each of red, green and blue.
::testing::AssertionResult colorNear(zen::Color4B got, zen::Color4B want, int tolerance = 3);

} // namespace testsupport
