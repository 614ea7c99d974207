// Bitmap fonts in the text form of .fnt files: info, common, page, char and kerning lines.
#pragma once

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Texture.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zen {

struct BitmapGlyph {
    Rect rect;          // in the page picture, pixels
    float xOffset = 0;  // from the pen to the glyph's left edge
    float yOffset = 0;  // from the line's top to the glyph's top
    float xAdvance = 0; // pen movement after the glyph
    int page = 0;
};

// The parsed description, in font pixels.
struct BitmapFontInfo {
    std::string face;
    int size = 0;
    float lineHeight = 0;
    float base = 0;
    int scaleW = 0;
    int scaleH = 0;
    std::map<int, std::string> pages; // page id -> picture file, relative to the .fnt
    std::unordered_map<uint32_t, BitmapGlyph> glyphs;
    std::map<std::pair<uint32_t, uint32_t>, float> kerning;

    [[nodiscard]] float kerningBetween(uint32_t first, uint32_t second) const;
};

// Parses the text of a .fnt file; nullopt with a one-line `error` on a malformed file.
[[nodiscard]] std::optional<BitmapFontInfo> parseBitmapFont(std::string_view text,
                                                            std::string* error = nullptr);

// A font with its page textures, loaded once per file name and shared by labels.
class BitmapFont : public Ref {
public:
    // Null, with a log line, when the file or one of its pages is missing or malformed.
    [[nodiscard]] static Ptr<BitmapFont> load(const std::string& fntFile);
    // Forgets every loaded font (labels keep theirs alive).
    static void purgeCache();

    [[nodiscard]] const BitmapFontInfo& info() const { return m_info; }
    [[nodiscard]] Texture* page(int id) const;

private:
    BitmapFont() = default;
    BitmapFontInfo m_info;
    std::map<int, Ptr<Texture>> m_pages;
};

} // namespace zen
