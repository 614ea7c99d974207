#include "engine/Stage.h"

#include "engine/Platform.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Transition.h"
#include "engine/View.h"

namespace zen {

Stage& Stage::instance()
{
    // Never destroyed: nodes held by singletons may outlive any static destructor order.
    static Stage* stage = new Stage();
    return *stage;
}

void Stage::replaceScene(Scene* scene)
{
    if (scene == nullptr) {
        return;
    }
    m_next = Ptr<Scene>(scene);
}

void Stage::setPlatform(Platform* platform)
{
    if (m_platform != nullptr && m_platform != platform) {
        m_platform->m_stage = nullptr;
    }
    m_platform = platform;
    if (platform != nullptr) {
        platform->m_stage = this;
    }
}

void Stage::setView(View* view)
{
    m_view = Ptr<View>(view);
}

Size Stage::getDesignAreaSize() const
{
    return m_view ? m_view->getDesignResolution() : Size{};
}

Size Stage::getVisibleAreaSize() const
{
    return m_view ? m_view->getVisibleAreaSize() : Size{};
}

Vec2 Stage::getVisibleAreaOrigin() const
{
    return m_view ? m_view->getVisibleAreaOrigin() : Vec2{};
}

void Stage::runFrame(float dt)
{
    // Actions run from here on belong to this frame and first advance in the next one, the same
    // for every step below.
    m_actions.beginFrame();
    // 1. replies of the network
    if (m_replyPump) {
        m_replyPump();
    }
    // 2. input; while a transition runs, keys go to its incoming scene and touches are dropped.
    // While the overlay takes the input, it has all of it.
    Node* touchRoot = m_running.get();
    Node* keyRoot = touchRoot;
    if (m_overlayTakesInput && m_overlay) {
        touchRoot = m_overlay.get();
        keyRoot = m_overlay.get();
    } else if (m_running && m_running->isTransition()) {
        touchRoot = nullptr;
        keyRoot = static_cast<TransitionScene*>(m_running.get())->getIncomingScene();
    }
    m_input.dispatchQueued(touchRoot, keyRoot, m_view.get());
    // 3. actions, then updates and timers
    m_actions.update(dt);
    m_scheduler.update(dt);
    // 4. the scene change requested during this frame or before it
    applySceneChange();
    // 5. drawing
    draw();
    ++m_frames;
    m_totalTime += dt;
}

void Stage::applySceneChange()
{
    if (!m_next) {
        return;
    }
    Ptr<Scene> next = std::move(m_next);
    Ptr<Scene> old = m_running;
    if (next == old) {
        return;
    }
    auto* oldTransition = old && old->isTransition() ? static_cast<TransitionScene*>(old.get()) : nullptr;

    if (next->isTransition()) {
        auto* transition = static_cast<TransitionScene*>(next.get());
        if (old) {
            old->onTransitionOutStart();
        }
        transition->setOutgoing(old.get());
        m_running = next;
        transition->onEnter();
        return;
    }
    if (oldTransition != nullptr && oldTransition->getIncomingScene() == next.get()) {
        // The transition has run its course: its incoming scene is already running.
        m_running = next;
        oldTransition->finish();
        next->onTransitionInDone();
        return;
    }
    if (old) {
        old->onExit();
        old->cleanup();
    }
    m_running = next;
    next->onEnter();
    next->onTransitionInDone();
}

void Stage::draw()
{
    if (m_renderer == nullptr || !m_view) {
        return;
    }
    m_renderer->beginFrame(m_view->getFrameSize(), m_clearColor);
    drawContent(*m_renderer);
    m_renderer->endFrame();
}

void Stage::drawContent(Renderer& renderer)
{
    if (!m_view) {
        return;
    }
    AffineTransform toFrame = m_view->designToFrameTransform();
    if (m_running) {
        m_running->visit(renderer, toFrame);
    }
    if (m_overlay) {
        m_overlay->visit(renderer, toFrame);
    }
}

Node* Stage::getOverlay()
{
    if (!m_overlay) {
        m_overlay = Node::create();
        m_overlay->onEnter();
    }
    return m_overlay.get();
}

void Stage::reset()
{
    m_next = nullptr;
    if (m_running) {
        Ptr<Scene> old = std::move(m_running);
        old->onExit();
        old->cleanup();
    }
    if (m_overlay) {
        Ptr<Node> overlay = std::move(m_overlay);
        overlay->onExit();
        overlay->cleanup();
    }
    m_overlayTakesInput = false;
    m_input.clear();
    m_replyPump = nullptr;
    m_interval = 1.0 / 60.0;
    m_animating = true;
    m_frames = 0;
    m_totalTime = 0.0;
    m_contentScale = 1.0f;
    m_pixelFormat = PixelFormat::RGBA8888;
    m_displayStats = false;
    m_clearColor = Color4F{0, 0, 0, 1};
    m_view = nullptr;
    m_renderer = nullptr;
    setPlatform(nullptr);
}

} // namespace zen
