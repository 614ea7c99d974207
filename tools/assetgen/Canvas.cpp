/*
 * Draws shapes and words by working out, for each pixel, how much of it is covered, and passing
 * that coverage to blend, which mixes the colour into the surface. Shapes clip their loops to the
 * canvas, and blend checks the bounds again, so drawing may overhang the edges. Text takes a
 * cached face from Fonts, renders the glyphs once and stamps their alpha through the same blend.
 * Only clearRect and copyFrom bypass blending, because they must replace pixels, transparency
 * included. Later calls paint over earlier ones, so the order of drawing matters.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace assetgen {

// Up to 1 the channels are multiplied; above 1 they move towards 255, reaching white at 2. A
// channel of 200 becomes 100 at 0.5 and 227 at 1.5. Alpha is kept.
Rgba Rgba::scaled(float k) const
{
    auto ch = [k](uint8_t v) {
        const float out = k <= 1.0f ? v * k : v + (255 - v) * (k - 1.0f);
        return static_cast<uint8_t>(std::clamp(out, 0.0f, 255.0f));
    };
    return {ch(r), ch(g), ch(b), a};
}

// Expects six hex digits without '#': "2f80ed" gives 47, 128, 237, fully opaque. std::stoul throws
// when the text does not begin with a number.
Rgba Rgba::hex(const std::string& text)
{
    const unsigned long v = std::stoul(text, nullptr, 16);
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 255};
}

// A face that is not installed leaves its path empty, which ok() reports for the Latin one and
// get() tests for the CJK one.
Fonts::Fonts()
{
    const char* latin[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
    const char* cjk[] = {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};
    for (const char* p : latin) {
        if (std::filesystem::exists(p)) {
            m_latinPath = p;
        }
    }
    for (const char* p : cjk) {
        if (std::filesystem::exists(p)) {
            m_cjkPath = p;
        }
    }
}

// The cached fonts must be closed while SDL_ttf is still initialised, so this object has to go
// before TTF_Quit.
Fonts::~Fonts()
{
    for (auto& [key, font] : m_cache) {
        TTF_CloseFont(font);
    }
}

TTF_Font* Fonts::get(const std::string& text, int size)
{
    // A single byte of 0x80 or more sends the whole string to the CJK face, accented Latin letters
    // included. The cast matters because plain char may be signed.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string& path = ascii || m_cjkPath.empty() ? m_latinPath : m_cjkPath;
    const std::string key = path + "#" + std::to_string(size);
    for (auto& [k, font] : m_cache) {
        if (k == key) {
            return font;
        }
    }
    TTF_Font* font = TTF_OpenFont(path.c_str(), size);
    // Failed opens are not cached, so the next call for the same face and size tries again.
    if (font != nullptr) {
        m_cache.emplace_back(key, font);
    }
    return font;
}

// RGBA32 fixes the byte order in memory as r, g, b, a on every platform; the pixel code relies on
// that when it indexes bytes 0 to 3.
Canvas::Canvas(int w, int h)
    : m_w(w), m_h(h), m_surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32))
{
    SDL_FillRect(m_surface, nullptr, 0);
}

Canvas::~Canvas()
{
    SDL_FreeSurface(m_surface);
}

void Canvas::blend(int x, int y, Rgba c, float coverage)
{
    if (x < 0 || y < 0 || x >= m_w || y >= m_h || coverage <= 0.0f) {
        return;
    }
    auto* px = static_cast<uint8_t*>(m_surface->pixels) + y * m_surface->pitch + x * 4;
    const float sa = c.a / 255.0f * std::min(coverage, 1.0f);
    const float da = px[3] / 255.0f;
    // Source-over mixing with colours stored unmultiplied, hence the division by the resulting
    // alpha. White at half coverage over opaque black gives 128 with alpha 255; over an empty
    // pixel it stays pure white with alpha 128, so soft edges carry no dark fringe.
    const float oa = sa + da * (1.0f - sa);
    if (oa <= 0.0f) {
        return;
    }
    const uint8_t src[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
        px[i] = static_cast<uint8_t>(std::lround((src[i] * sa + px[i] * da * (1.0f - sa)) / oa));
    }
    px[3] = static_cast<uint8_t>(std::lround(oa * 255.0f));
}

void Canvas::clearRect(int x0, int y0, int w, int h)
{
    for (int y = std::max(0, y0); y < std::min(m_h, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(m_w, x0 + w); ++x) {
            // Written directly, since blend can only keep or raise a pixel's alpha.
            auto* px = static_cast<uint8_t*>(m_surface->pixels) + y * m_surface->pitch + x * 4;
            px[0] = px[1] = px[2] = px[3] = 0;
        }
    }
}

// Unlike blend, this does no bounds check: x and y must lie within the canvas.
uint8_t Canvas::alphaAt(int x, int y) const
{
    return static_cast<const uint8_t*>(m_surface->pixels)[y * m_surface->pitch + x * 4 + 3];
}

// Goes through blend, so a translucent colour tints what is there instead of replacing it.
void Canvas::fill(Rgba c)
{
    for (int y = 0; y < m_h; ++y) {
        for (int x = 0; x < m_w; ++x) {
            blend(x, y, c, 1.0f);
        }
    }
}

void Canvas::verticalGradient(Rgba top, Rgba bottom)
{
    for (int y = 0; y < m_h; ++y) {
        // Runs from 0 on the first row to 1 on the last. A canvas one row high takes the top
        // colour, which avoids dividing by zero.
        const float t = m_h > 1 ? static_cast<float>(y) / (m_h - 1) : 0.0f;
        const Rgba c{static_cast<uint8_t>(top.r + (bottom.r - top.r) * t),
                     static_cast<uint8_t>(top.g + (bottom.g - top.g) * t),
                     static_cast<uint8_t>(top.b + (bottom.b - top.b) * t),
                     static_cast<uint8_t>(top.a + (bottom.a - top.a) * t)};
        for (int x = 0; x < m_w; ++x) {
            blend(x, y, c, 1.0f);
        }
    }
}

void Canvas::roundRect(float x, float y, float w, float h, float radius, Rgba c)
{
    // Limited to half the shorter side, or the inner half-extents below would turn negative. A
    // 40x20 rectangle with radius 50 gets radius 10 and becomes a pill.
    radius = std::min({radius, w / 2, h / 2});
    const float cx = x + w / 2, cy = y + h / 2;
    const float hx = w / 2 - radius, hy = h / 2 - radius;
    // One pixel of margin around the box leaves room for the soft edge.
    for (int py = std::max(0, static_cast<int>(y) - 1); py < std::min(m_h, static_cast<int>(y + h) + 2);
         ++py) {
        for (int px = std::max(0, static_cast<int>(x) - 1); px < std::min(m_w, static_cast<int>(x + w) + 2);
             ++px) {
            const float dx = std::max(std::abs(px + 0.5f - cx) - hx, 0.0f);
            const float dy = std::max(std::abs(py + 0.5f - cy) - hy, 0.0f);
            // Distance from the pixel centre to the inner rectangle, less the radius: zero on the
            // outline, positive outside. With radius 10, a pixel 9.75 from the inner rectangle has
            // d = -0.25 and gets coverage 0.75.
            const float d = std::sqrt(dx * dx + dy * dy) - radius;
            blend(px, py, c, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
    }
}

void Canvas::circle(float cx, float cy, float radius, Rgba c)
{
    // A square whose radius is half its side has an inner rectangle shrunk to the centre point, so
    // the distance test describes a circle.
    roundRect(cx - radius, cy - radius, radius * 2, radius * 2, radius, c);
}

void Canvas::ring(float cx, float cy, float radius, float thickness, Rgba c)
{
    for (int py = std::max(0, static_cast<int>(cy - radius) - 1);
         py < std::min(m_h, static_cast<int>(cy + radius) + 2); ++py) {
        for (int px = std::max(0, static_cast<int>(cx - radius) - 1);
             px < std::min(m_w, static_cast<int>(cx + radius) + 2); ++px) {
            const float r = std::hypot(px + 0.5f - cx, py + 0.5f - cy);
            // The radius is the outer edge and the band grows inwards. Radius 20 with thickness 4
            // centres the band on 18 and covers 16 to 20.
            const float d = std::abs(r - (radius - thickness / 2)) - thickness / 2;
            blend(px, py, c, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
    }
}

void Canvas::polygon(const std::vector<Pt>& pts, Rgba c)
{
    if (pts.size() < 3) {
        return;
    }
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const Pt& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Even-odd test: each edge crossed to the right of the point flips the result. The last point
    // joins the first by itself. Horizontal edges fail the first condition, so the division never
    // sees zero.
    auto inside = [&](float x, float y) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            if ((pts[i].y > y) != (pts[j].y > y) &&
                x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x) {
                in = !in;
            }
        }
        return in;
    };
    for (int py = std::max(0, static_cast<int>(minY)); py <= std::min(m_h - 1, static_cast<int>(maxY));
         ++py) {
        for (int px = std::max(0, static_cast<int>(minX)); px <= std::min(m_w - 1, static_cast<int>(maxX));
             ++px) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel on both axes; 4 hits of 16
                    // give coverage 0.25.
                    hits += inside(px + (sx + 0.5f) / 4, py + (sy + 0.5f) / 4) ? 1 : 0;
                }
            }
            blend(px, py, c, hits / 16.0f);
        }
    }
}

void Canvas::line(Pt a, Pt b, float thickness, Rgba c)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    // The lower limit keeps the normal finite when both ends coincide; the round caps then leave a
    // dot.
    const float len = std::max(std::hypot(dx, dy), 0.001f);
    const float nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
    polygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, c);
    circle(a.x, a.y, thickness / 2, c);
    circle(b.x, b.y, thickness / 2, c);
}

// Uses only the alpha of the glyphs and takes the colour from `c`, so one rendering serves both
// outline and fill. The caller keeps ownership of `glyphs`.
void Canvas::blitText(SDL_Surface* glyphs, int x, int y, Rgba c)
{
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
    if (rgba == nullptr) {
        return;
    }
    for (int gy = 0; gy < rgba->h; ++gy) {
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + gy * rgba->pitch;
        for (int gx = 0; gx < rgba->w; ++gx) {
            blend(x + gx, y + gy, c, row[gx * 4 + 3] / 255.0f);
        }
    }
    SDL_FreeSurface(rgba);
}

void Canvas::text(Fonts& fonts, const std::string& text, float cx, float cy, float maxW, float maxH, Rgba c,
                  int outline, Rgba outlineColor)
{
    if (text.empty()) {
        return;
    }
    for (int size = std::max(8, static_cast<int>(maxH)); size >= 8; size -= 2) {
        TTF_Font* font = fonts.get(text, size);
        if (font == nullptr) {
            return;
        }
        int w = 0, h = 0;
        TTF_SizeUTF8(font, text.c_str(), &w, &h);
        const int ink = TTF_FontAscent(font);
        // The outline takes room on both sides: with maxW 100 and outline 2 the words may be 96
        // wide. Height is judged by the font's ascent.
        if ((w + 2 * outline > maxW || ink > maxH) && size > 8) {
            continue;
        }
        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
        if (glyphs == nullptr) {
            return;
        }
        // Centre the capital height, not the full line box, so words sit in the middle.
        const int x = static_cast<int>(std::lround(cx - w / 2.0f));
        const int y = static_cast<int>(std::lround(cy - TTF_FontAscent(font) * 0.62f));
        // Stamps the glyphs at each offset within a disc, five times for an outline of 1. This
        // must precede the fill, which would otherwise be covered.
        if (outline > 0) {
            for (int oy = -outline; oy <= outline; ++oy) {
                for (int ox = -outline; ox <= outline; ++ox) {
                    if (ox * ox + oy * oy <= outline * outline) {
                        blitText(glyphs, x + ox, y + oy, outlineColor);
                    }
                }
            }
        }
        blitText(glyphs, x, y, c);
        SDL_FreeSurface(glyphs);
        return;
    }
}

void Canvas::copyFrom(const Canvas& src, int x, int y)
{
    SDL_Rect dst{x, y, src.m_w, src.m_h};
    // SDL gives surfaces with alpha a blending mode by default; without this, transparent source
    // pixels would leave the old destination showing.
    SDL_SetSurfaceBlendMode(src.m_surface, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(src.m_surface, nullptr, m_surface, &dst);
}

} // namespace assetgen
