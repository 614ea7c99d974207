// System-font text drawn by SDL_ttf: faces opened by file and size, each character from the first
// face of its chain that has it. On the desktop this file is a module of its own (SDL_ttf brings
// FreeType, HarfBuzz, GLib and more, which a start that draws no text would only map), loaded
// with the first text measured or drawn; the web edition links it.
#include "backends/sdl/SdlText.h"

#include "backends/sdl/SdlTexture.h"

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

} // namespace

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

SystemFontMetrics ttfMetrics(const std::string& fontName, float pixelSize)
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

int ttfTextWidth(const std::string& fontName, float pixelSize, std::string_view text)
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

namespace {

// A text as SDL_ttf draws it: one blended surface (32-bit ARGB, only the alpha carries the shape)
// per run of one face, each with its place in a picture of width x height.
class Layout {
public:
    struct Part {
        SDL_Surface* surface;
        int x;
        int y;
    };

    Layout() = default;
    ~Layout()
    {
        for (const Part& part : m_parts) {
            SDL_FreeSurface(part.surface);
        }
    }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    // False for empty text or when no font file can be opened.
    bool lay(const std::string& fontName, float pixelSize, std::string_view text);

    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }

    // Writes white with the parts' alpha into 32-bit pixels with `pitch` bytes a row, already
    // transparent; pixels a part leaves transparent keep what they hold. `white(alpha)` is the
    // 32-bit value of white at that alpha in the target's layout.
    template <typename White>
    void stamp(uint8_t* pixels, size_t pitch, White white) const
    {
        for (const Part& part : m_parts) {
            const SDL_Surface* src = part.surface;
            int rows = std::min(src->h, m_height - part.y);
            int cols = std::min(src->w, m_width - part.x);
            for (int y = std::max(0, -part.y); y < rows; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                                    static_cast<size_t>(y) * src->pitch);
                uint8_t* dst =
                    pixels + static_cast<size_t>(part.y + y) * pitch + static_cast<size_t>(part.x) * 4;
                for (int col = 0; col < cols; ++col, dst += 4) {
                    // Whole words through memcpy: the target may be a byte array.
                    uint32_t alpha = row[col] >> 24, word;
                    std::memcpy(&word, dst, 4);
                    word = alpha != 0 ? white(alpha) : word;
                    std::memcpy(dst, &word, 4);
                }
            }
        }
    }

private:
    std::vector<Part> m_parts;
    int m_width = 0;
    int m_height = 0;
};

bool Layout::lay(const std::string& fontName, float pixelSize, std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    std::vector<TTF_Font*> fonts = openChain(fontName, pixelSize);
    if (fonts.empty()) {
        return false;
    }
    int ascent = 0, descent = 0;
    for (TTF_Font* f : fonts) {
        ascent = std::max(ascent, TTF_FontAscent(f));
        descent = std::max(descent, -TTF_FontDescent(f));
    }
    int lineHeight = ascent + descent;
    std::vector<std::vector<Run>> lines = splitRuns(fonts, text);

    const SDL_Color white{255, 255, 255, 255};
    // Where each line's parts start, and how wide the line is.
    std::vector<std::pair<size_t, int>> lineStarts;
    for (size_t li = 0; li < lines.size(); ++li) {
        size_t first = m_parts.size();
        int x = 0;
        for (const Run& run : lines[li]) {
            SDL_Surface* s = TTF_RenderUTF8_Blended(run.font, run.text.c_str(), white);
            if (s && s->format->format != SDL_PIXELFORMAT_ARGB8888) {
                SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
                SDL_FreeSurface(s);
                s = argb;
            }
            if (!s) {
                continue;
            }
            int y = static_cast<int>(li) * lineHeight + (ascent - TTF_FontAscent(run.font));
            m_parts.push_back({s, x, y});
            x += s->w;
        }
        lineStarts.emplace_back(first, x);
        m_width = std::max(m_width, x);
    }
    // Each line centred in the widest.
    for (size_t li = 0; li < lineStarts.size(); ++li) {
        size_t end = li + 1 < lineStarts.size() ? lineStarts[li + 1].first : m_parts.size();
        int shift = (m_width - lineStarts[li].second) / 2;
        for (size_t k = lineStarts[li].first; k < end; ++k) {
            m_parts[k].x += shift;
        }
    }
    m_width = std::max(m_width, 1);
    m_height = lineHeight * static_cast<int>(lines.size());
    return true;
}

} // namespace

Image ttfRenderImage(const std::string& fontName, float pixelSize, std::string_view text)
{
    Layout layout;
    if (!layout.lay(fontName, pixelSize, text)) {
        return {};
    }
    Image out(layout.width(), layout.height());
    // RGBA bytes: white is 255, 255, 255, alpha whatever the machine's byte order.
    layout.stamp(out.data(), static_cast<size_t>(out.width()) * 4, [](uint32_t alpha) {
        const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(alpha)};
        uint32_t word;
        std::memcpy(&word, rgba, 4);
        return word;
    });
    return out;
}

Ptr<Texture> ttfRenderTexture(const std::string& fontName, float pixelSize, std::string_view text,
                              std::string key)
{
    Layout layout;
    if (!layout.lay(fontName, pixelSize, text)) {
        return nullptr;
    }
    // Drawn straight into the layout the texture keeps, so that it is stored as it stands.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, layout.width(), layout.height(), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        log("FONT: cannot make a %dx%d picture: %s", layout.width(), layout.height(), SDL_GetError());
        return nullptr;
    }
    layout.stamp(static_cast<uint8_t*>(surface->pixels), static_cast<size_t>(surface->pitch),
                 [](uint32_t alpha) { return alpha << 24 | 0x00FFFFFFu; });
    return sdl::adoptSurface(surface, PixelFormat::RGBA8888, std::move(key));
}

namespace {

const SdlText kTtfText{ttfMetrics, ttfTextWidth, ttfRenderImage, ttfRenderTexture};

} // namespace

#if ZINDREL_SDL_TEXT_MODULE
extern "C" __attribute__((visibility("default"))) const SdlText* zindrel_sdl_text_open()
{
    return &kTtfText;
}
#else
const SdlText* sdlText()
{
    return &kTtfText;
}
#endif

} // namespace zen
