/*
 * Draws a sprite frame stretched to the node's content size while its corners keep their shape.
 * The frame is cut by two vertical and two horizontal lines into nine parts, and draw() maps each
 * part to its own area of the node. The cuts are worked out anew on every draw from the frame, the
 * insets and the content size, so a change to the size or insets needs no further call.
 */
#include "engine/NineSliceSprite.h"

#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"

#include <algorithm>

namespace zen {

NineSliceSprite::NineSliceSprite()
{
    setAnchorPoint({0.5f, 0.5f});
}

Ptr<NineSliceSprite> NineSliceSprite::createWithFrameName(const std::string& frameName)
{
    SpriteFrame* frame = SpriteFrameCache::instance().frame(frameName);
    if (!frame) {
        log("NINESLICE: no frame named %s", frameName.c_str());
        return nullptr;
    }
    return createWithFrame(frame);
}

Ptr<NineSliceSprite> NineSliceSprite::createWithFrame(SpriteFrame* frame)
{
    Ptr<NineSliceSprite> sprite = make<NineSliceSprite>();
    sprite->m_frame.reset(frame);
    // Without a frame the sprite still exists, but it gets no size here and draw() shows nothing.
    if (frame) {
        float scale = TextureCache::instance().contentScale();
        sprite->setContentSize({frame->rect().size.width / scale, frame->rect().size.height / scale});
    }
    return sprite;
}

// The rectangle is the stretchable middle, in pixels of the upright frame with y counted from the
// top. It is stored as given; draw() fits it to the frame.
void NineSliceSprite::setCenterInsets(const Rect& centre)
{
    m_capInsets = centre;
}

void NineSliceSprite::draw(Renderer& renderer, const AffineTransform& world)
{
    if (!m_frame || getEffectiveOpacity() == 0) {
        return;
    }
    const Rect& fr = m_frame->rect();
    float fw = fr.size.width, fh = fr.size.height; // upright frame pixels
    Rect c = m_capInsets;
    // An empty centre means thirds: a frame of 90 by 60 gets the centre {30, 20, 30, 20}.
    if (c.size.width <= 0 || c.size.height <= 0) {
        c = {fw / 3, fh / 3, fw / 3, fh / 3};
    }
    // The origin is clamped before the size, so that the room left for the size is not negative
    // and std::clamp gets its bounds in order.
    c.origin.x = std::clamp(c.origin.x, 0.0f, fw);
    c.origin.y = std::clamp(c.origin.y, 0.0f, fh);
    c.size.width = std::clamp(c.size.width, 0.0f, fw - c.origin.x);
    c.size.height = std::clamp(c.size.height, 0.0f, fh - c.origin.y);

    // Column and row edges in frame pixels (rows from the top).
    const float sx[4] = {0, c.origin.x, c.getMaxX(), fw};
    const float sy[4] = {0, c.origin.y, c.getMaxY(), fh};

    float scale = TextureCache::instance().contentScale();
    Size size = getContentSize();
    // Corners keep their size unless the whole is smaller than the two corners together.
    float left = sx[1] / scale, right = (fw - sx[2]) / scale;
    float top = sy[1] / scale, bottom = (fh - sy[2]) / scale;
    // With corners of 20 and 20 in a width of 30, k is 0.75: both shrink to 15 and the middle
    // column has no width left. The sum is also tested against zero, as k divides by it.
    if (left + right > size.width && left + right > 0) {
        float k = size.width / (left + right);
        left *= k;
        right *= k;
    }
    if (top + bottom > size.height && top + bottom > 0) {
        float k = size.height / (top + bottom);
        top *= k;
        bottom *= k;
    }
    const float dx[4] = {0, left, size.width - right, size.width};
    // Node space runs up: the frame's top row goes to the top.
    const float dy[4] = {size.height, size.height - top, bottom, 0};

    Color3B col = getEffectiveColor();
    TexturedQuad quad;
    quad.texture = m_frame->texture();
    quad.rotated = m_frame->rotated();
    quad.color = {col.r, col.g, col.b, getEffectiveOpacity()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            float w = sx[column + 1] - sx[column];
            float h = sy[row + 1] - sy[row];
            float dw = dx[column + 1] - dx[column];
            float dh = dy[row] - dy[row + 1];
            // Parts without area, in the frame or on the node, are skipped. Insets that touch an
            // edge of the frame lead here too.
            if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) {
                continue;
            }
            // A rotated frame is stored with its sides swapped, so the part's height becomes the
            // width of the source. The bottom row, where sy[row + 1] equals fh, then starts at the
            // stored origin's x.
            if (quad.rotated) {
                // Upright (x, y) lies at stored (fh - y, x): the stored region is turned.
                quad.source = {fr.origin.x + (fh - sy[row + 1]), fr.origin.y + sx[column], h, w};
            } else {
                quad.source = {fr.origin.x + sx[column], fr.origin.y + sy[row], w, h};
            }
            quad.dest = {dx[column], dy[row + 1], dw, dh};
            renderer.drawTexturedQuad(world, quad);
        }
    }
}

} // namespace zen
