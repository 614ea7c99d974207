/*
 * Converts between frame pixels, with y down from the top, and design coordinates, with y up from
 * the bottom. The requested size, policy and margin are kept, and updateDesignResolution() derives
 * scales and viewport from them again whenever the frame or the request changes. Until a design is
 * set, the design area is the frame itself. Both directions read the same scales and viewport,
 * whose origin is measured from the frame's bottom left.
 */
#include "engine/View.h"

#include <algorithm>
#include <cmath>

namespace zen {

View::View(std::string name, Size framePixels)
    : m_name(std::move(name)), m_frameSize(framePixels), m_designSize(framePixels)
{
    m_viewport = {0, 0, framePixels.width, framePixels.height};
}

void View::setFrameSize(Size framePixels)
{
    m_frameSize = framePixels;
    if (m_hasDesign) {
        updateDesignResolution();
    } else {
        m_designSize = framePixels;
        m_viewport = {0, 0, framePixels.width, framePixels.height};
    }
}

void View::setDesignResolution(float width, float height, ResolutionPolicy policy, float topMargin)
{
    // Both sizes become divisors; a request without a positive size leaves the earlier one in
    // force.
    if (width <= 0.0f || height <= 0.0f) {
        return;
    }
    m_requestedDesign = {width, height};
    m_policy = policy;
    m_requestedMargin = topMargin;
    m_hasDesign = true;
    updateDesignResolution();
}

void View::updateDesignResolution()
{
    Size design = m_requestedDesign;
    float sx = m_frameSize.width / design.width;
    float sy = m_frameSize.height / design.height;
    switch (m_policy) {
    case ResolutionPolicy::ExactFit:
        break;
    case ResolutionPolicy::NoBorder:
        sx = sy = std::max(sx, sy);
        break;
    case ResolutionPolicy::ShowAll:
        sx = sy = std::min(sx, sy);
        break;
    case ResolutionPolicy::FixedHeight:
        sx = sy;
        // Rounding up lets the area overrun the frame slightly instead of leaving a gap: a 1000 x
        // 600 frame with a design height of 320 has scale 1.875, and 533.3 becomes 534.
        design.width = std::ceil(m_frameSize.width / sx);
        break;
    case ResolutionPolicy::FixedWidth:
        sy = sx;
        design.height = std::ceil(m_frameSize.height / sy);
        break;
    }
    m_designSize = design;
    m_scaleX = sx;
    m_scaleY = sy;

    float viewportW = design.width * sx;
    float viewportH = design.height * sy;
    float bar = (m_frameSize.height - viewportH) * 0.5f;
    // A margin of a pixel or more pins the design area's top edge that far below the frame's top;
    // the view keeps it relative to the bar it would otherwise have.
    m_keptMargin = std::fabs(m_requestedMargin) >= 1.0f ? m_requestedMargin - bar : m_requestedMargin;
    // With a frame height of 800, a viewport height of 700 and a margin of 20, bar is 50 and
    // m_keptMargin -30, so the viewport spans 80 to 780, its top 20 below the frame's.
    m_viewport = {(m_frameSize.width - viewportW) * 0.5f, bar - m_keptMargin, viewportW, viewportH};
}

Size View::getVisibleAreaSize() const
{
    if (m_policy == ResolutionPolicy::NoBorder && m_hasDesign) {
        return {m_frameSize.width / m_scaleX, m_frameSize.height / m_scaleY};
    }
    return m_designSize;
}

Vec2 View::getVisibleAreaOrigin() const
{
    if (m_policy == ResolutionPolicy::NoBorder && m_hasDesign) {
        Size visible = getVisibleAreaSize();
        // The overflow is cut equally on both sides: a 400 x 200 design in an 800 x 800 frame has
        // scale 4, so 200 x 200 is visible from (100, 0).
        return {(m_designSize.width - visible.width) * 0.5f, (m_designSize.height - visible.height) * 0.5f};
    }
    return {};
}

Vec2 View::frameToDesign(Vec2 pixel) const
{
    float yUp = m_frameSize.height - pixel.y;
    return {(pixel.x - m_viewport.origin.x) / m_scaleX, (yUp - m_viewport.origin.y) / m_scaleY};
}

Vec2 View::designToFrame(Vec2 design) const
{
    float yUp = m_viewport.origin.y + design.y * m_scaleY;
    return {m_viewport.origin.x + design.x * m_scaleX, m_frameSize.height - yUp};
}

AffineTransform View::designToFrameTransform() const
{
    // The same mapping as designToFrame() in matrix form; the negative y scale does the flip, so
    // the two must change together.
    return {m_scaleX, 0.0f, 0.0f, -m_scaleY, m_viewport.origin.x, m_frameSize.height - m_viewport.origin.y};
}

} // namespace zen
