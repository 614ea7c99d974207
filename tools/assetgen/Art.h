// The game's pictures, drawn by style from the asset list.
#pragma once

#include "Canvas.h"

#include <string>
#include <vector>

namespace assetgen {

// Draws one picture of `style` with its arguments (colour, label, side, frame number, ...) onto
// a transparent canvas of the picture's size. False for an unknown style or missing argument.
bool drawArt(Canvas& canvas, Fonts& fonts, const std::string& style,
             const std::vector<std::string>& args, std::string& error);

} // namespace assetgen
