#include "engine/backends/sdl/SdlSystemFont.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Utf8.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace zen {

namespace {

std::map<std::string, std::vector<std::string>>& fontMap()
{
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

// Open faces by file and pixel size. A handful of sizes are used, so they stay open until the
// process ends; the cache closes them (and SDL_ttf) on the way out.
class FontCache {
public:
    ~FontCache()
    {
        for (auto& [key, font] : m_fonts) {
            TTF_CloseFont(font);
        }
        if (m_started) {
            TTF_Quit();
        }
    }

    TTF_Font* open(const std::string& file, int size)
    {
        if (!m_started) {
            if (TTF_Init() != 0) {
                log("FONT: cannot start SDL_ttf: %s", TTF_GetError());
                return nullptr;
            }
            m_started = true;
        }
        auto key = std::make_pair(file, size);
        if (auto it = m_fonts.find(key); it != m_fonts.end()) {
            return it->second;
        }
        TTF_Font* font = TTF_OpenFont(file.c_str(), size);
        if (!font) {
            if (m_reported.insert(file).second) {
                log("FONT: cannot open %s: %s", file.c_str(), TTF_GetError());
            }
            return nullptr;
        }
        m_fonts.emplace(key, font);
        return font;
    }

private:
    bool m_started = false;
    std::map<std::pair<std::string, int>, TTF_Font*> m_fonts;
    std::set<std::string> m_reported;
};

TTF_Font* openFont(const std::string& file, int size)
{
    static FontCache cache;
    return cache.open(file, size);
}

struct Run {
    TTF_Font* font;
    std::string text;
};

struct RenderedLine {
    std::vector<SDL_Surface*> parts;
    std::vector<int> ascents;
    int width = 0;
};

} // namespace

void mapSystemFont(const std::string& name, const std::string& file)
{
    auto& chain = fontMap()[name];
    chain.erase(std::remove(chain.begin(), chain.end(), file), chain.end());
    chain.insert(chain.begin(), file);
}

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
    if (std::find(chain.begin(), chain.end(), kFontDroidFallback) == chain.end()) {
        chain.push_back(kFontDroidFallback);
    }
    return chain;
}

namespace {

// The open faces of the chain at a pixel size, first choice first.
std::vector<TTF_Font*> openChain(const std::string& fontName, float pixelSize)
{
    int size = std::max(1, static_cast<int>(std::lround(pixelSize)));
    std::vector<TTF_Font*> fonts;
    for (const std::string& file : systemFontChain(fontName)) {
        if (TTF_Font* f = openFont(file, size)) {
            fonts.push_back(f);
        }
    }
    return fonts;
}

// Lines of runs of characters that one face covers.
std::vector<std::vector<Run>> splitRuns(const std::vector<TTF_Font*>& fonts, std::string_view text)
{
    std::vector<std::vector<Run>> lines(1);
    for (uint32_t cp : decodeUtf8(text)) {
        if (cp == '\n') {
            lines.emplace_back();
            continue;
        }
        TTF_Font* face = fonts.front();
        for (TTF_Font* f : fonts) {
            if (TTF_GlyphIsProvided32(f, cp)) {
                face = f;
                break;
            }
        }
        auto& runs = lines.back();
        if (runs.empty() || runs.back().font != face) {
            runs.push_back({face, {}});
        }
        encodeUtf8(runs.back().text, cp);
    }
    return lines;
}

} // namespace

SystemFontMetrics systemFontMetrics(const std::string& fontName, float pixelSize)
{
    SystemFontMetrics m;
    std::vector<TTF_Font*> fonts = openChain(fontName, pixelSize);
    for (TTF_Font* f : fonts) {
        m.ascent = std::max(m.ascent, TTF_FontAscent(f));
        m.descent = std::max(m.descent, -TTF_FontDescent(f));
    }
    m.lineHeight = m.ascent + m.descent;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (!fonts.empty() && TTF_GlyphMetrics32(fonts.front(), 'x', &minx, &maxx, &miny, &maxy, &advance) == 0) {
        m.xHeight = maxy;
    }
    return m;
}

int systemTextWidth(const std::string& fontName, float pixelSize, std::string_view text)
{
    std::vector<TTF_Font*> fonts = openChain(fontName, pixelSize);
    if (fonts.empty() || text.empty()) {
        return 0;
    }
    int widest = 0;
    for (const auto& runs : splitRuns(fonts, text)) {
        int width = 0;
        for (const Run& run : runs) {
            int w = 0, h = 0;
            if (TTF_SizeUTF8(run.font, run.text.c_str(), &w, &h) == 0) {
                width += w;
            }
        }
        widest = std::max(widest, width);
    }
    return widest;
}

Image renderSystemText(const std::string& fontName, float pixelSize, std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    std::vector<TTF_Font*> fonts = openChain(fontName, pixelSize);
    if (fonts.empty()) {
        return {};
    }
    int ascent = 0, descent = 0;
    for (TTF_Font* f : fonts) {
        ascent = std::max(ascent, TTF_FontAscent(f));
        descent = std::max(descent, -TTF_FontDescent(f));
    }
    int lineHeight = ascent + descent;
    std::vector<std::vector<Run>> lines = splitRuns(fonts, text);

    const SDL_Color white{255, 255, 255, 255};
    std::vector<RenderedLine> rendered;
    int width = 0;
    for (const auto& runs : lines) {
        RenderedLine line;
        for (const Run& run : runs) {
            SDL_Surface* s = TTF_RenderUTF8_Blended(run.font, run.text.c_str(), white);
            if (!s) {
                continue;
            }
            line.parts.push_back(s);
            line.ascents.push_back(TTF_FontAscent(run.font));
            line.width += s->w;
        }
        width = std::max(width, line.width);
        rendered.push_back(std::move(line));
    }
    Image out(std::max(width, 1), lineHeight * static_cast<int>(rendered.size()));
    for (size_t li = 0; li < rendered.size(); ++li) {
        RenderedLine& line = rendered[li];
        int x = (width - line.width) / 2;
        for (size_t k = 0; k < line.parts.size(); ++k) {
            // Blended text comes as 32-bit ARGB; only its alpha carries the shape.
            SDL_Surface* src = line.parts[k];
            if (src->format->format != SDL_PIXELFORMAT_ARGB8888) {
                src = SDL_ConvertSurfaceFormat(line.parts[k], SDL_PIXELFORMAT_ARGB8888, 0);
                SDL_FreeSurface(line.parts[k]);
                if (!src) {
                    continue;
                }
            }
            int y0 = static_cast<int>(li) * lineHeight + (ascent - line.ascents[k]);
            int rows = std::min(src->h, out.height() - y0);
            int cols = std::min(src->w, out.width() - x);
            SDL_LockSurface(src);
            for (int y = std::max(0, -y0); y < rows; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                                    static_cast<size_t>(y) * src->pitch);
                uint8_t* dst = out.data() + (static_cast<size_t>(y0 + y) * out.width() + x) * 4;
                for (int col = 0; col < cols; ++col, dst += 4) {
                    if (auto alpha = static_cast<uint8_t>(row[col] >> 24)) {
                        dst[0] = dst[1] = dst[2] = 255;
                        dst[3] = alpha;
                    }
                }
            }
            SDL_UnlockSurface(src);
            x += src->w;
            SDL_FreeSurface(src);
        }
    }
    return out;
}

} // namespace zen
