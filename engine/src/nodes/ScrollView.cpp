/*
 * Scrolls an inner container vertically inside a fixed view. Touches drag the container and leave
 * a speed behind; once the finger is up, update() carries that speed on, slows it and springs back
 * past the ends. The position is the container's y, which rests between minY(), where the top of
 * the content shows, and 0, where its bottom shows. Drag and inertia share m_velocity and
 * m_dragId, and an active drag keeps update() from moving anything. Drawing clips to the view and
 * drops quads and fills outside it.
 */
#include "engine/ScrollView.h"

#include "engine/Renderer.h"
#include "engine/Stage.h"

#include <algorithm>
#include <cmath>

namespace zen {

namespace {
// Inertia: the fling loses this share of its speed per second (as exp(-k t)).
constexpr float kDeceleration = 3.0f;
// Past an end, the speed dies quickly and the container springs back.
constexpr float kOverscrollDamping = 18.0f;
constexpr float kSpringRate = 12.0f;
// Exponential decay does not reach zero by itself, so a fling slower than this is ended.
constexpr float kStopSpeed = 4.0f;
// A finger that rests this long before lifting throws nothing.
constexpr double kFlingWindow = 0.1;

// Stands between the view's content and the renderer and passes on only what can show through
// the view: a quad or fill wholly outside it is dropped before the renderer sees it, so a long
// list costs about what its visible rows cost. Nested views wrap it again and cull to their own.
class ViewCuller final : public Renderer {
public:
    // The culler holds a reference to the renderer it wraps and must not outlive it; visit() keeps
    // it on the stack for one pass.
    ViewCuller(Renderer& target, const Rect& viewPixels) : m_target(target), m_view(viewPixels) {}

    void beginFrame(Size framePixels, Color4F clear) override { m_target.beginFrame(framePixels, clear); }
    void endFrame() override { m_target.endFrame(); }
    void fillRect(const AffineTransform& world, const Rect& rect, Color4B color) override
    {
        if (shows(world, rect)) {
            m_target.fillRect(world, rect, color);
        }
    }
    void drawTexturedQuad(const AffineTransform& world, const TexturedQuad& quad) override
    {
        if (shows(world, quad.dest)) {
            m_target.drawTexturedQuad(world, quad);
        }
    }
    void pushClip(const Rect& framePixels) override { m_target.pushClip(framePixels); }
    void popClip() override { m_target.popClip(); }

private:
    [[nodiscard]] bool shows(const AffineTransform& world, const Rect& rect) const
    {
        // The rectangle is taken through the world transform first, so it is compared in the same
        // space as the view's own transformed rectangle.
        return world.apply(rect).intersectsRect(m_view);
    }

    Renderer& m_target;
    Rect m_view;
};
} // namespace

// End and cancel share one handler, so a cancelled touch releases the drag, and may leave a fling,
// just as a lifted finger does.
ScrollView::ScrollView() : m_inner(Node::create()), m_listener(TouchListener::create())
{
    addChild(m_inner, 0);
    m_listener->onTouchStart = [this](const std::vector<Touch*>& t, InputEvent& e) { touchesBegan(t, e); };
    m_listener->onTouchMove = [this](const std::vector<Touch*>& t, InputEvent&) { touchesMoved(t); };
    m_listener->onTouchEnd = [this](const std::vector<Touch*>& t, InputEvent&) { touchesEnded(t); };
    m_listener->onTouchCancel = [this](const std::vector<Touch*>& t, InputEvent&) { touchesEnded(t); };
    addTouchListener(m_listener);
}

ScrollView::~ScrollView() = default;

Ptr<ScrollView> ScrollView::create(Size viewSize)
{
    Ptr<ScrollView> view = make<ScrollView>();
    view->setViewSize(viewSize);
    return view;
}

void ScrollView::setViewSize(Size size)
{
    setContentSize(size);
    // The container must stay at least as large as the view, so its size is applied again. This
    // also stops a fling and moves to the top.
    setInnerContainerSize(m_inner->getContentSize());
}

// A container smaller than the view is enlarged to it, which keeps minY() at or below zero:
// content of 200 in a view of 300 becomes 300, and there is nothing to scroll.
void ScrollView::setInnerContainerSize(Size size)
{
    Size view = getContentSize();
    m_inner->setContentSize({std::max(size.width, view.width), std::max(size.height, view.height)});
    m_velocity = 0;
    setContainerY(minY());
}

Size ScrollView::getInnerContainerSize() const
{
    return m_inner->getContentSize();
}

void ScrollView::setTouchEnabled(bool enabled)
{
    m_touchEnabled = enabled;
    m_listener->setEnabled(enabled);
    if (!enabled) {
        // An open drag would otherwise keep update() from running, and the container could stay
        // past an end.
        m_dragId = -1;
    }
}

// The container's y at which its top edge meets the view's top edge. A view of 300 with a
// container of 1000 gives -700.
float ScrollView::minY() const
{
    return getContentSize().height - m_inner->getContentSize().height;
}

float ScrollView::getContainerY() const
{
    return m_inner->getPositionY();
}

void ScrollView::setContainerY(float y)
{
    m_inner->setPosition(0, y);
}

// Percent counts from the top: 0 gives minY() and 100 gives 0. With minY() at -700, 25 percent is
// -700 * 0.75 = -525.
void ScrollView::scrollToPercent(float percent)
{
    float p = std::clamp(percent, 0.0f, 100.0f) / 100.0f;
    m_velocity = 0;
    setContainerY(minY() * (1.0f - p));
}

float ScrollView::getScrollPercent() const
{
    float lo = minY();
    // With nothing to scroll the range is zero, and the division below would have no meaning.
    if (lo >= 0) {
        return 0;
    }
    return std::clamp((getContainerY() - lo) / -lo, 0.0f, 1.0f) * 100.0f;
}

bool ScrollView::isMoving() const
{
    float y = getContainerY();
    // A container past an end counts as moving even at zero speed, because update() still has to
    // bring it back.
    return m_velocity != 0 || y < minY() || y > 0;
}

Rect ScrollView::getScrollBarRect() const
{
    Size view = getContentSize();
    float inner = m_inner->getContentSize().height;
    if (!m_barEnabled || inner <= view.height) {
        return {};
    }
    // For a view of 300, a corner inset of 10 and a container of 1000, the track is 280 and the
    // bar 84 long. At 0 percent it spans 206 to 290, at 100 percent 10 to 94.
    float track = std::max(view.height - 2 * m_barCorner.y, 0.0f);
    // The shortest bar is twice its width, but not more than the track, so the clamp bounds stay
    // in order.
    float length = std::clamp(track * view.height / inner, std::min(m_barWidth * 2, track), track);
    float top = view.height - m_barCorner.y - (track - length) * getScrollPercent() / 100.0f;
    return {view.width - m_barCorner.x - m_barWidth / 2, top - length, m_barWidth, length};
}

void ScrollView::onEnter()
{
    Node::onEnter();
    scheduleFrameUpdate();
}

void ScrollView::onExit()
{
    // A finger remembered across leaving the stage would block both new drags and update() after
    // the view comes back.
    m_dragId = -1;
    Node::onExit();
}

void ScrollView::touchesBegan(const std::vector<Touch*>& touches, InputEvent&)
{
    // One finger drags at a time; further touches are ignored until it is released.
    if (!m_touchEnabled || m_dragId >= 0 || !isVisibleInTree()) {
        return;
    }
    Rect box = getWorldBoundingBox();
    for (Touch* t : touches) {
        if (box.containsPoint(t->getLocation())) {
            m_dragId = t->getId();
            // Touching a view in flight stops it at once.
            m_velocity = 0;
            m_lastMoveTime = (getStage() != nullptr ? getStage()->getTotalTime() : 0.0);
            return;
        }
    }
}

void ScrollView::touchesMoved(const std::vector<Touch*>& touches)
{
    for (Touch* t : touches) {
        if (t->getId() != m_dragId) {
            continue;
        }
        // Movement in the view's own units, whatever scale it is shown at.
        float dy = worldToNode(t->getLocation()).y - worldToNode(t->getPreviousLocation()).y;
        float y = getContainerY();
        if (y > 0 || y < minY()) {
            dy *= 0.5f; // resistance past the ends
        }
        // The resistance depends on where the container stood before this step, so the move that
        // crosses an end still counts in full.
        y += dy;
        if (!m_bounce) {
            y = std::clamp(y, minY(), 0.0f);
        }
        setContainerY(y);
        double now = (getStage() != nullptr ? getStage()->getTotalTime() : 0.0);
        double elapsed = now - m_lastMoveTime;
        // Two moves can arrive at the same stage time. The container follows both, but no speed
        // can be taken from zero elapsed time.
        if (elapsed > 0) {
            // Smoothing evens out jumpy input: at speed 100, a step of 10 in 0.02 seconds is 500,
            // and the result is 0.3 * 100 + 0.7 * 500 = 380.
            m_velocity = 0.3f * m_velocity + 0.7f * static_cast<float>(dy / elapsed);
            m_lastMoveTime = now;
        }
    }
}

void ScrollView::touchesEnded(const std::vector<Touch*>& touches)
{
    for (Touch* t : touches) {
        if (t->getId() == m_dragId) {
            m_dragId = -1;
            if ((getStage() != nullptr ? getStage()->getTotalTime() : 0.0) - m_lastMoveTime > kFlingWindow) {
                m_velocity = 0;
            }
        }
    }
}

void ScrollView::update(float dt)
{
    if (m_dragId >= 0 || dt <= 0) {
        return;
    }
    float lo = minY();
    float y = getContainerY();
    bool outside = y > 0 || y < lo;
    // Within the range the fling runs freely. With bounce on, a step may end past an end, and the
    // next frame then takes the spring branch below.
    if (!outside) {
        if (m_velocity == 0) {
            return;
        }
        y += m_velocity * dt;
        m_velocity *= std::exp(-kDeceleration * dt);
        if (std::fabs(m_velocity) < kStopSpeed) {
            m_velocity = 0;
        }
        if (!m_bounce && (y > 0 || y < lo)) {
            y = std::clamp(y, lo, 0.0f);
            m_velocity = 0;
        }
        setContainerY(y);
        return;
    }
    if (!m_bounce) {
        setContainerY(std::clamp(y, lo, 0.0f));
        m_velocity = 0;
        return;
    }
    float bound = y > 0 ? 0.0f : lo;
    y += m_velocity * dt;
    m_velocity *= std::exp(-kOverscrollDamping * dt);
    // The spring closes a share of the gap: 40 past the end at zero speed and dt 1/60, the share
    // is 0.2 and 32 remain. The limit of 1 keeps a long frame from jumping over the bound.
    y += (bound - y) * std::min(1.0f, kSpringRate * dt);
    // The gap shrinks by shares and would linger, so the last half unit is snapped; isMoving() can
    // then turn false.
    if (std::fabs(bound - y) < 0.5f) {
        y = bound;
        m_velocity = 0;
    }
    setContainerY(y);
}

void ScrollView::visit(Renderer& renderer, const AffineTransform& parent)
{
    if (!isVisible()) {
        return;
    }
    AffineTransform world = parentTransform().then(parent);
    Size view = getContentSize();
    Rect viewPixels = world.apply(Rect{0, 0, view.width, view.height});
    renderer.pushClip(viewPixels);
    ViewCuller culler(renderer, viewPixels);
    Node::visit(culler, parent);
    // The bar goes to the renderer after the content, so it lies on top of it, yet still inside
    // the clip.
    Rect bar = getScrollBarRect();
    if (bar.size.height > 0 && m_barColor.a > 0) {
        Color4B c = m_barColor;
        // The bar fades with the node: alpha 200 at opacity 128 becomes 100.
        c.a = static_cast<uint8_t>(c.a * getEffectiveOpacity() / 255);
        renderer.fillRect(world, bar, c);
    }
    renderer.popClip();
}

} // namespace zen
