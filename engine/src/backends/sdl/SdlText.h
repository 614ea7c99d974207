// What draws system-font text: SDL_ttf, in SdlTtfText.cpp. The desktop engine loads that file as a
// module beside its own library the first time a text is measured or drawn (SdlTextModule.cpp);
// the web edition links it.
#pragma once

#include "engine/SystemFont.h"

namespace zen {

struct SdlText {
    SystemFontMetrics (*metrics)(const std::string& fontName, float pixelSize);
    int (*width)(const std::string& fontName, float pixelSize, std::string_view text);
    Image (*image)(const std::string& fontName, float pixelSize, std::string_view text);
    Ptr<Texture> (*texture)(const std::string& fontName, float pixelSize, std::string_view text, std::string key);
};

// The text renderer, or null (logged once) when it cannot be had.
[[nodiscard]] const SdlText* sdlText();

} // namespace zen
