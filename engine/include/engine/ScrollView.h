// A vertical scroll view: a window of fixed size onto an inner container that the player drags
// up and down, with inertia and an optional bounce at the ends. Drawing is clipped to the view,
// and content wholly outside the view is not sent to the renderer at all.
#pragma once

#include "engine/Input.h"
#include "engine/Node.h"

namespace zen {

class ScrollView : public Node {
public:
    ScrollView();
    ~ScrollView() override;
    [[nodiscard]] static Ptr<ScrollView> create(Size viewSize);

    // The view's size is its content size. Content goes into the inner container, whose origin
    // is its bottom-left corner.
    void setViewSize(Size size);
    [[nodiscard]] Size getViewSize() const { return getContentSize(); }
    [[nodiscard]] Node* getInnerContainer() const { return m_inner.get(); }
    // Never smaller than the view; the container starts scrolled to its top.
    void setInnerContainerSize(Size size);
    [[nodiscard]] Size getInnerContainerSize() const;

    void setBounceEnabled(bool enabled) { m_bounce = enabled; }
    [[nodiscard]] bool isBounceEnabled() const { return m_bounce; }
    void setTouchEnabled(bool enabled);
    [[nodiscard]] bool isTouchEnabled() const { return m_touchEnabled; }

    // The bar runs along the right edge, `offset.x` units in from it and `offset.y` units from
    // the top and the bottom.
    void setScrollBarEnabled(bool enabled) { m_barEnabled = enabled; }
    void setScrollBarInset(Vec2 offset) { m_barCorner = offset; }
    [[nodiscard]] Vec2 getScrollBarInset() const { return m_barCorner; }
    void setScrollBarWidth(float width) { m_barWidth = width; }
    void setScrollBarColor(Color4B color) { m_barColor = color; }

    // 0 shows the top of the container, 100 its bottom; values outside are clamped.
    void scrollToPercent(float percent);
    void jumpToTop() { scrollToPercent(0); }
    void jumpToBottom() { scrollToPercent(100); }
    [[nodiscard]] float getScrollPercent() const;
    // Container y in view space: from (view height - container height) at the top to 0.
    [[nodiscard]] float getContainerY() const;
    [[nodiscard]] bool isDragging() const { return m_dragId >= 0; }
    [[nodiscard]] bool isMoving() const;
    // Where the bar is drawn, in view space; empty when the content fits.
    [[nodiscard]] Rect getScrollBarRect() const;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Renderer& renderer, const AffineTransform& parent) override;

private:
    void touchesBegan(const std::vector<Touch*>& touches, InputEvent& event);
    void touchesMoved(const std::vector<Touch*>& touches);
    void touchesEnded(const std::vector<Touch*>& touches);
    [[nodiscard]] float minY() const;
    void setContainerY(float y);

    Ptr<Node> m_inner;
    Ptr<TouchListener> m_listener;
    bool m_bounce = false;
    bool m_touchEnabled = true;
    bool m_barEnabled = true;
    Vec2 m_barCorner{4, 4};
    float m_barWidth = 4;
    Color4B m_barColor{128, 128, 128, 200};

    int m_dragId = -1;
    double m_lastMoveTime = 0;
    float m_velocity = 0; // units per second, up positive
};

} // namespace zen
