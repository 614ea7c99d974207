// A small software canvas over an RGBA surface: anti-aliased flat shapes and TTF text, enough to
// draw the game's art.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;

    [[nodiscard]] Rgba scaled(float k) const; // darker below 1, lighter above
    [[nodiscard]] Rgba withAlpha(uint8_t alpha) const { return {r, g, b, alpha}; }
    static Rgba hex(const std::string& text); // "2f80ed"
};

inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kInk{20, 24, 36, 255};

struct Pt {
    float x, y;
};

// Fonts used for words: the Latin bold face, with the CJK face for anything else.
class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    [[nodiscard]] bool ok() const { return !m_latinPath.empty(); }
    // A font of `size` pixels for `text`, cached; owned by this object.
    TTF_Font* get(const std::string& text, int size);
    [[nodiscard]] const std::string& latinPath() const { return m_latinPath; }

private:
    std::string m_latinPath;
    std::string m_cjkPath;
    std::vector<std::pair<std::string, TTF_Font*>> m_cache;
};

class Canvas {
public:
    Canvas(int w, int h);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    [[nodiscard]] int width() const { return m_w; }
    [[nodiscard]] int height() const { return m_h; }
    [[nodiscard]] SDL_Surface* surface() const { return m_surface; }

    void blend(int x, int y, Rgba c, float coverage);
    void fill(Rgba c);
    void verticalGradient(Rgba top, Rgba bottom);
    void roundRect(float x, float y, float w, float h, float radius, Rgba c);
    void circle(float cx, float cy, float radius, Rgba c);
    void ring(float cx, float cy, float radius, float thickness, Rgba c);
    // Convex or concave polygon, 4x4 supersampled.
    void polygon(const std::vector<Pt>& pts, Rgba c);
    void line(Pt a, Pt b, float thickness, Rgba c);

    // Text centred on (cx, cy), shrunk to fit within maxW x maxH; an outline of `outline` pixels
    // in `outlineColor` when outline > 0.
    void text(Fonts& fonts, const std::string& text, float cx, float cy, float maxW, float maxH, Rgba c,
              int outline = 0, Rgba outlineColor = kInk);

    // Makes the rectangle fully transparent.
    void clearRect(int x, int y, int w, int h);

    // Copies `src` with its alpha onto this canvas at (x, y), no blending (for packing).
    void copyFrom(const Canvas& src, int x, int y);

    // Alpha of one pixel, for tests and checks.
    [[nodiscard]] uint8_t alphaAt(int x, int y) const;

private:
    void blitText(SDL_Surface* glyphs, int x, int y, Rgba c);

    int m_w, m_h;
    SDL_Surface* m_surface;
};

} // namespace assetgen
