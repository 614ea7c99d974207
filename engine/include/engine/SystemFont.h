// System fonts: font names mapped onto installed TrueType files, with a fallback chain for the
// characters the first file lacks. The files the backend knows are in enginehost/sdl/SdlSystemFont.h.
#pragma once

#include "engine/Image.h"
#include "engine/Texture.h"

#include <string>
#include <string_view>
#include <vector>

namespace zen {

// Maps a font name onto a file, in front of any earlier mapping.
void mapSystemFont(const std::string& name, const std::string& file);

// The files that stand for `name`, first choice first, the CJK fallback last. A name that is the
// path of a font file (directly or through the file utilities) stands for that file.
[[nodiscard]] std::vector<std::string> systemFontChain(const std::string& name);

// The measures of the chain at a pixel size, in pixels: the largest ascent and descent of its
// faces, their sum (the height of one line of renderSystemText), and the first face's x height.
struct SystemFontMetrics {
    int ascent = 0;
    int descent = 0;
    int lineHeight = 0;
    int xHeight = 0;
};
[[nodiscard]] SystemFontMetrics systemFontMetrics(const std::string& fontName, float pixelSize);
// The width in pixels of the widest line of the text as renderSystemText would draw it.
[[nodiscard]] int systemTextWidth(const std::string& fontName, float pixelSize, std::string_view text);

// One or more lines of UTF-8 text in white (alpha carries the shape), each line centred,
// `pixelSize` pixels high per the font's size. Each character comes from the first file of the
// chain that has it. Empty image for empty text or when no font file can be opened (logged).
[[nodiscard]] Image renderSystemText(const std::string& fontName, float pixelSize, std::string_view text);
// The same picture made straight into an RGBA8888 texture, without a copy in between; null where
// renderSystemText is empty.
[[nodiscard]] Ptr<Texture> renderSystemTextTexture(const std::string& fontName, float pixelSize,
                                                   std::string_view text, std::string key = {});

} // namespace zen
