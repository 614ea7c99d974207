// The two fonts of the screens: the bitmap font of scores and ranks, and the system font of
// names, messages and menus.
#pragma once

namespace fonts {

inline constexpr const char* kScore = "Image/font/score.fnt";
inline constexpr const char* kSystem = "Arial-BoldMT";

} // namespace fonts
