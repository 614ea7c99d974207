// Textured quads: what sprites, labels and colour layers hand to a renderer.
#pragma once

#include "engine/Math.h"

namespace zen {

class Texture;

// Position in frame pixels; texture coordinates from 0 to 1, v down the picture.
struct QuadVertex {
    Vec2 pos;
    Color4B color;
    Vec2 uv;
};

// Corners in the order top-left, bottom-left, top-right, bottom-right of the picture.
struct Quad {
    QuadVertex v[4];
};

// Builds the quad of an axis-aligned rectangle under a transform (node space to frame pixels).
[[nodiscard]] inline Quad makeQuad(const AffineTransform& t, const Rect& r, Color4B color,
                                   Vec2 uvMin = {0, 0}, Vec2 uvMax = {1, 1})
{
    Quad q;
    q.v[0] = {t.apply(Vec2{r.getMinX(), r.getMaxY()}), color, {uvMin.x, uvMin.y}};
    q.v[1] = {t.apply(Vec2{r.getMinX(), r.getMinY()}), color, {uvMin.x, uvMax.y}};
    q.v[2] = {t.apply(Vec2{r.getMaxX(), r.getMaxY()}), color, {uvMax.x, uvMin.y}};
    q.v[3] = {t.apply(Vec2{r.getMaxX(), r.getMinY()}), color, {uvMax.x, uvMax.y}};
    return q;
}

} // namespace zen
