/*
 * Resolves system font names to an ordered list of font files and passes text measuring and
 * drawing on to the SdlText renderer. Names come from a table that mapSystemFont can extend.
 * Without a text renderer, the calls answer with zero sizes, an empty image or null.
 */
#include "enginehost/sdl/SdlSystemFont.h"

#include "backends/sdl/SdlText.h"

#include "engine/FileUtils.h"

#include <algorithm>
#include <map>

namespace zen {

namespace {

std::map<std::string, std::vector<std::string>>& fontMap()
{
    // Built on first use, so names can be mapped even during static initialisation.
    static std::map<std::string, std::vector<std::string>> names = {
        {"Arial-BoldMT", {kFontDejaVuSansBold}},
        {"Arial-Bold", {kFontDejaVuSansBold}},
        {"Helvetica-Bold", {kFontDejaVuSansBold}},
        {"Arial", {kFontDejaVuSans, kFontDejaVuSansBold}},
        {"ArialMT", {kFontDejaVuSans, kFontDejaVuSansBold}},
        {"Helvetica", {kFontDejaVuSans, kFontDejaVuSansBold}},
    };
    return names;
}

} // namespace

// Puts the file first in the name's chain and keeps the others as fallbacks. Removing it
// beforehand avoids duplicates: mapping "Arial" to its second file just swaps the two.
void mapSystemFont(const std::string& name, const std::string& file)
{
    auto& chain = fontMap()[name];
    chain.erase(std::remove(chain.begin(), chain.end(), file), chain.end());
    chain.insert(chain.begin(), file);
}

// Lists the files to try for a name, in order. A name missing from the table is looked up as a
// font file, with the bold face behind it.
std::vector<std::string> systemFontChain(const std::string& name)
{
    std::vector<std::string> chain;
    if (auto it = fontMap().find(name); it != fontMap().end()) {
        chain = it->second;
    } else {
        std::string path = FileUtils::instance().fullPathForFilename(name);
        if (!path.empty()) {
            chain.push_back(path);
        }
        chain.push_back(kFontDejaVuSansBold);
    }
    // The fallback goes last, so it serves only what the faces before it lack, and is not listed
    // twice if already mapped.
    if (std::find(chain.begin(), chain.end(), kFontDroidFallback) == chain.end()) {
        chain.push_back(kFontDroidFallback);
    }
    return chain;
}

SystemFontMetrics systemFontMetrics(const std::string& fontName, float pixelSize)
{
    const SdlText* text = sdlText();
    return text != nullptr ? text->metrics(fontName, pixelSize) : SystemFontMetrics{};
}

// An empty text is nothing to draw, whatever its font: it needs no renderer, and an empty label
// made ahead of its text (a status line, say) does not load one.
int systemTextWidth(const std::string& fontName, float pixelSize, std::string_view text)
{
    if (text.empty()) {
        return 0;
    }
    const SdlText* renderer = sdlText();
    return renderer != nullptr ? renderer->width(fontName, pixelSize, text) : 0;
}

Image renderSystemText(const std::string& fontName, float pixelSize, std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    const SdlText* renderer = sdlText();
    return renderer != nullptr ? renderer->image(fontName, pixelSize, text) : Image{};
}

Ptr<Texture> renderSystemTextTexture(const std::string& fontName, float pixelSize, std::string_view text,
                                     std::string key)
{
    if (text.empty()) {
        return nullptr;
    }
    const SdlText* renderer = sdlText();
    return renderer != nullptr ? renderer->texture(fontName, pixelSize, text, std::move(key)) : nullptr;
}

} // namespace zen
