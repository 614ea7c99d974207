// What the node tree draws through. Coordinates reaching a renderer are frame pixels with the
// origin at the top-left corner; each node hands over the transform from its own space.
#pragma once

#include "engine/Math.h"

#include <vector>

namespace zen {

class Texture;

// One textured rectangle. `source` is in texture pixels; `rotated` means the picture is stored
// turned a quarter clockwise in the texture (as atlas tools do), so that `source` has width and
// height swapped relative to `dest`. `dest` is in the node's space.
struct TexturedQuad {
    const Texture* texture = nullptr;
    Rect source;
    bool rotated = false;
    Rect dest;
    Color4B color;
    // Every texel of the texture is opaque: with an opaque colour the quad may be copied rather
    // than blended.
    bool opaque = false;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // Frame size in pixels of the target the frame goes to.
    virtual void beginFrame(Size framePixels, Color4F clear) = 0;
    virtual void endFrame() = 0;

    // A solid rectangle given in node space.
    virtual void fillRect(const AffineTransform& world, const Rect& rect, Color4B color) = 0;
    virtual void drawTexturedQuad(const AffineTransform& world, const TexturedQuad& quad) = 0;

    // Nested clip rectangles in frame pixels; each push intersects with the current clip.
    virtual void pushClip(const Rect& framePixels) = 0;
    virtual void popClip() = 0;
};

// Draws nothing and counts what it was asked to draw: for tests and benchmarks.
class NullRenderer : public Renderer {
public:
    struct Counts {
        int frames = 0;
        int fills = 0;
        int quads = 0;
        int clips = 0;
    };

    void beginFrame(Size, Color4F clear) override
    {
        ++m_counts.frames;
        m_lastClear = clear;
        m_frameFills.clear();
    }
    void endFrame() override {}
    void fillRect(const AffineTransform& world, const Rect& rect, Color4B color) override
    {
        ++m_counts.fills;
        m_frameFills.push_back({world.apply(rect), color});
    }
    void drawTexturedQuad(const AffineTransform&, const TexturedQuad&) override { ++m_counts.quads; }
    void pushClip(const Rect&) override { ++m_counts.clips; }
    void popClip() override {}

    struct Fill {
        Rect pixels;
        Color4B color;
    };

    [[nodiscard]] const Counts& counts() const { return m_counts; }
    [[nodiscard]] Color4F lastClear() const { return m_lastClear; }
    // The solid fills of the latest frame, in frame pixels, in drawing order.
    [[nodiscard]] const std::vector<Fill>& frameFills() const { return m_frameFills; }

private:
    Counts m_counts;
    Color4F m_lastClear;
    std::vector<Fill> m_frameFills;
};

} // namespace zen
