// A frame's drawing as one vertex array and a short list of draws over it, ready for a GPU that
// takes the array in one upload: quads in frame order, four vertices each, a draw for each run
// of quads with the same texture, the same clip and the same opacity. Solid fills make runs of their own, drawn
// without sampling a texture: on a GPU without hardware, a software rasteriser pays for every
// sample, and the large fills behind a scene would be most of them. For the same reason a run of
// opaque quads (opaque fills, and opaque pictures in an opaque colour) is drawn without blending,
// which gives the same pixels without reading them first. Nothing here touches the device.
#pragma once

#include "engine/Letterbox.h"
#include "engine/Math.h"
#include "engine/Renderer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zen {

class Texture;

namespace web {

// Positions in output pixels, texture coordinates from 0 to 1 (0 for a fill), the colour as bytes.
struct SpriteVertex {
    float x, y;
    float u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(SpriteVertex) == 20, "one vertex is 20 bytes for the device's layout");

// A scissor rectangle in output pixels, the origin at the top-left.
struct ClipBox {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const ClipBox& a, const ClipBox& b)
    {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    }
};

// A run of quads: `texture` null for a run of fills; `clip` an index into clips(),
// -1 for none; `opaque` when every pixel it draws covers what is under it.
struct SpriteDraw {
    const Texture* texture = nullptr;
    int clip = -1;
    bool opaque = false;
    size_t firstQuad = 0;
    size_t quads = 0;
};

class SpriteBatch {
public:
    // Quads a batch holds before it must be handed over: vertex numbers fit 16-bit indices.
    static constexpr size_t kMaxQuads = 65536 / 4;

    // Starts a frame: nothing queued, no clip, frame pixels to output pixels through `box`.
    void begin(const Letterbox& box);
    // Drops what was queued (after it was handed to the device) and keeps the clips in force.
    void clearQueued();

    void fill(const AffineTransform& world, const Rect& rect, Color4B color);
    void quad(const AffineTransform& world, const TexturedQuad& quad);
    void pushClip(const Rect& framePixels);
    void popClip();

    [[nodiscard]] bool full() const { return m_vertices.size() >= kMaxQuads * 4; }
    [[nodiscard]] bool empty() const { return m_vertices.empty(); }
    [[nodiscard]] const std::vector<SpriteVertex>& vertices() const { return m_vertices; }
    [[nodiscard]] const std::vector<SpriteDraw>& draws() const { return m_draws; }
    [[nodiscard]] const std::vector<ClipBox>& clips() const { return m_clips; }

private:
    // Four vertices in the corner order of Quad (top-left, bottom-left, top-right, bottom-right).
    void append(const Texture* texture, bool opaque, const Vec2 (&pos)[4], const Vec2 (&uv)[4], Color4B color);
    [[nodiscard]] int currentClip() const { return m_clipStack.empty() ? -1 : m_clipStack.back(); }
    [[nodiscard]] bool clippedAway() const;

    Letterbox m_box;
    std::vector<SpriteVertex> m_vertices;
    std::vector<SpriteDraw> m_draws;
    std::vector<ClipBox> m_clips;
    std::vector<int> m_clipStack;
};

} // namespace web
} // namespace zen
