/*
 * Turns fills and textured quads into vertices in output pixels and groups neighbouring ones into
 * runs. Both kinds of quad go through append, which applies the letterbox and either extends the
 * last run or opens a new one. Clips live in a list that draws refer to by index, while a stack of
 * such indices tells which one is in force. begin comes first in a frame; when full() reports
 * true, the caller takes the arrays and calls clearQueued before adding more, as append does not
 * check the limit.
 */
#include "backends/web/SpriteBatch.h"

#include "engine/Quad.h"
#include "engine/Texture.h"
#include "enginehost/sdl/SdlRenderer.h"

#include <algorithm>
#include <cmath>

namespace zen::web {

void SpriteBatch::begin(const Letterbox& box)
{
    m_box = box;
    m_vertices.clear();
    m_draws.clear();
    m_clips.clear();
    m_clipStack.clear();
}

// The clip list has to stay along with the stack, whose entries are indices into it.
void SpriteBatch::clearQueued()
{
    m_vertices.clear();
    m_draws.clear();
}

bool SpriteBatch::clippedAway() const
{
    if (m_clipStack.empty()) {
        return false;
    }
    const ClipBox& clip = m_clips[static_cast<size_t>(m_clipStack.back())];
    return clip.w == 0 || clip.h == 0;
}

void SpriteBatch::append(const Texture* texture, bool opaque, const Vec2 (&pos)[4], const Vec2 (&uv)[4],
                         Color4B color)
{
    const int clip = currentClip();
    const SpriteDraw* last = m_draws.empty() ? nullptr : &m_draws.back();
    // Clips are compared by index, so a rectangle popped and pushed again starts a new run even if
    // its numbers are equal.
    if (last == nullptr || last->clip != clip || last->texture != texture || last->opaque != opaque) {
        // Taken before this quad's vertices are added: with 12 vertices queued, the run starts at
        // quad 3.
        m_draws.push_back({texture, clip, opaque, m_vertices.size() / 4, 0});
    }
    ++m_draws.back().quads;
    for (int i = 0; i < 4; ++i) {
        Vec2 out = m_box.toOutput(pos[i]);
        m_vertices.push_back({out.x, out.y, uv[i].x, uv[i].y, color.r, color.g, color.b, color.a});
    }
}

void SpriteBatch::fill(const AffineTransform& world, const Rect& rect, Color4B color)
{
    if (color.a == 0 || clippedAway()) {
        return;
    }
    const Quad q = makeQuad(world, rect, color);
    const Vec2 pos[4] = {q.v[0].pos, q.v[1].pos, q.v[2].pos, q.v[3].pos};
    const Vec2 uv[4] = {};
    append(nullptr, color.a == 255, pos, uv, color);
}

void SpriteBatch::quad(const AffineTransform& world, const TexturedQuad& quad)
{
    if (quad.texture == nullptr || quad.color.a == 0 || quad.texture->pixelsWide() == 0 ||
        quad.texture->pixelsHigh() == 0 || clippedAway()) {
        return;
    }
    // The texture coordinates of the desktop's renderer, so that both sample the same texels.
    const auto w = static_cast<float>(quad.texture->pixelsWide());
    const auto h = static_cast<float>(quad.texture->pixelsHigh());
    const Rect& s = quad.source;
    const float u0 = SdlRenderer::textureCoordinate(s.getMinX(), w);
    const float u1 = SdlRenderer::textureCoordinate(s.getMaxX(), w);
    const float v0 = SdlRenderer::textureCoordinate(s.getMinY(), h);
    const float v1 = SdlRenderer::textureCoordinate(s.getMaxY(), h);
    // A translucent tint needs blending even over an opaque picture.
    const bool opaque = quad.opaque && quad.color.a == 255;
    const Quad q = makeQuad(world, quad.dest, quad.color);
    const Vec2 pos[4] = {q.v[0].pos, q.v[1].pos, q.v[2].pos, q.v[3].pos};
    // Going down the upright left edge reads the stored top edge from right to left.
    if (quad.rotated) {
        // Stored a quarter turn clockwise: the upright top-left is the stored top-right.
        const Vec2 uv[4] = {{u1, v0}, {u0, v0}, {u1, v1}, {u0, v1}};
        append(quad.texture, opaque, pos, uv, quad.color);
    } else {
        const Vec2 uv[4] = {{u0, v0}, {u0, v1}, {u1, v0}, {u1, v1}};
        append(quad.texture, opaque, pos, uv, quad.color);
    }
}

void SpriteBatch::pushClip(const Rect& frame)
{
    // Rounded to whole output pixels as the desktop's renderer does, nested ones intersected.
    const Vec2 min = m_box.toOutput(frame.origin);
    const float maxX = min.x + frame.size.width * m_box.scale;
    const float maxY = min.y + frame.size.height * m_box.scale;
    ClipBox r;
    r.x = static_cast<int>(std::lround(min.x));
    r.y = static_cast<int>(std::lround(min.y));
    // The edges are rounded, not the width, so clips that share an edge still meet: from 10.4 to
    // 20.6 gives 10 to 21, a width of 11, though 10.2 alone would round to 10.
    r.w = static_cast<int>(std::lround(maxX)) - r.x;
    r.h = static_cast<int>(std::lround(maxY)) - r.y;
    if (!m_clipStack.empty()) {
        const ClipBox outer = m_clips[static_cast<size_t>(m_clipStack.back())];
        const int x0 = std::max(r.x, outer.x), y0 = std::max(r.y, outer.y);
        const int x1 = std::min(r.x + r.w, outer.x + outer.w), y1 = std::min(r.y + r.h, outer.y + outer.h);
        r = {x0, y0, x1 - x0, y1 - y0};
    }
    // Clips that don't overlap give a negative size: 20 to 30 inside 0 to 10 gives 10 - 20 = -10.
    // Held at 0, it is what clippedAway tests for.
    r.w = std::max(r.w, 0);
    r.h = std::max(r.h, 0);
    // A clip like the one in force adds no state, and a run goes on through it.
    const int current = currentClip();
    if (current >= 0 && m_clips[static_cast<size_t>(current)] == r) {
        // The index is pushed again so that the matching popClip removes this entry and not the
        // outer one.
        m_clipStack.push_back(current);
        return;
    }
    m_clips.push_back(r);
    m_clipStack.push_back(static_cast<int>(m_clips.size()) - 1);
}

void SpriteBatch::popClip()
{
    // Only the stack shrinks; the rectangle stays listed because queued draws may still point to
    // it. A pop with no clip in force does nothing.
    if (!m_clipStack.empty()) {
        m_clipStack.pop_back();
    }
}

} // namespace zen::web
