// The view: the frame in pixels and the design resolution the game lays itself out in.
#pragma once

#include "engine/Math.h"
#include "engine/Ref.h"

#include <string>

namespace zen {

enum class ResolutionPolicy {
    // Stretches the design area over the whole frame (the scales differ).
    ExactFit,
    // Scales uniformly to fill the frame; parts of the design area may fall outside.
    NoBorder,
    // Scales uniformly so that the whole design area fits; bars where the shapes differ.
    ShowAll,
    // Keeps the design height and widens or narrows the design area to the frame's shape.
    FixedHeight,
    // Keeps the design width and lengthens or shortens the design area to the frame's shape.
    FixedWidth,
};

class View : public Ref {
public:
    View(std::string name, Size framePixels);
    static Ptr<View> create(std::string name, Size framePixels)
    {
        return make<View>(std::move(name), framePixels);
    }

    [[nodiscard]] const std::string& getName() const { return m_name; }

    void setFrameSize(Size framePixels);
    [[nodiscard]] Size getFrameSize() const { return m_frameSize; }

    // Sets the design resolution and the policy that maps it onto the frame. `topMargin` is in
    // frame pixels: with |topMargin| >= 1 the design area's top edge lies that many pixels below
    // the frame's top edge, otherwise the area is centred.
    void setDesignResolution(float width, float height, ResolutionPolicy policy, float topMargin = 0.0f);
    // The design size; before any design resolution is set, the frame size.
    [[nodiscard]] Size getDesignResolution() const { return m_designSize; }
    [[nodiscard]] ResolutionPolicy getResolutionPolicy() const { return m_policy; }
    // The margin the view keeps: topMargin - bar for |topMargin| >= 1, else topMargin unchanged.
    [[nodiscard]] float getTopMargin() const { return m_keptMargin; }

    // Frame pixels per design unit.
    [[nodiscard]] float getScaleX() const { return m_scaleX; }
    [[nodiscard]] float getScaleY() const { return m_scaleY; }
    // Where the design area lands, in frame pixels with the origin at the bottom-left.
    [[nodiscard]] Rect getViewport() const { return m_viewport; }

    // The part of the design area inside the frame, in design units.
    [[nodiscard]] Size getVisibleAreaSize() const;
    [[nodiscard]] Vec2 getVisibleAreaOrigin() const;

    // A point in frame pixels (origin at the top-left, y down) to design units (y up), and back.
    [[nodiscard]] Vec2 frameToDesign(Vec2 pixel) const;
    [[nodiscard]] Vec2 designToFrame(Vec2 design) const;
    // Maps design units to frame pixels with the origin at the top-left: what renderers receive.
    [[nodiscard]] AffineTransform designToFrameTransform() const;

private:
    void updateDesignResolution();

    std::string m_name;
    Size m_frameSize;
    Size m_designSize;
    Size m_requestedDesign;
    ResolutionPolicy m_policy = ResolutionPolicy::ShowAll;
    float m_requestedMargin = 0.0f;
    float m_keptMargin = 0.0f;
    bool m_hasDesign = false;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    Rect m_viewport;
};

} // namespace zen
