// The installed TrueType files the SDL_ttf backend maps the game's font names onto.
#pragma once

#include "engine/SystemFont.h"

namespace zen {

inline constexpr const char* kFontDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* kFontDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kFontDroidFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

} // namespace zen
