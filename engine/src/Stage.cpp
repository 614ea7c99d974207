#include "engine/Stage.h"

#include "engine/Overlay.h"
#include "engine/Platform.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "engine/Transition.h"
#include "engine/View.h"

#include <algorithm>

namespace zen {

Overlay::~Overlay()
{
    leaveStage();
}

void Overlay::leaveStage()
{
    if (m_stage != nullptr) {
        m_stage->removeOverlay(this);
    }
}

namespace {

Stage* g_installed = nullptr;
// Made by instance() where no stage is installed; never destroyed, as nodes held by singletons
// may outlive any static destructor order.
Stage* g_fallback = nullptr;

} // namespace

// The top layer as the topmost overlay: it wants all input while it holds it, or while the loop
// is stopped, and hands what it takes to its tree.
class TopLayerOverlay : public Overlay {
public:
    explicit TopLayerOverlay(Stage& stage) : m_stage(stage) {}
    bool takeTouch(TouchPhase, int, Vec2) override { return wantsAll(); }
    bool takeWheel(Vec2, float) override { return wantsAll(); }
    bool takeKey(KeyCode, bool) override { return wantsAll(); }
    Node* inputTree() override { return m_stage.getTopLayer(); }
    void drawOverlay(Renderer& renderer) override
    {
        if (m_stage.m_topLayer && m_stage.m_view) {
            m_stage.m_topLayer->visit(renderer, m_stage.m_view->designToFrameTransform());
        }
    }

private:
    [[nodiscard]] bool wantsAll() const { return m_stage.topLayerTakesInput() || !m_stage.isFrameLoopRunning(); }
    Stage& m_stage;
};

Stage::Stage() : m_topOverlay(std::make_unique<TopLayerOverlay>(*this))
{
    m_overlays.push_back(m_topOverlay.get());
    m_input.setOverlays(&m_overlays);
}

Stage::~Stage()
{
    reset();
    // Overlays that outlive the stage (web views held by the game) leave nothing behind.
    for (Overlay* overlay : m_overlays) {
        overlay->m_stage = nullptr;
    }
    m_overlays.clear();
    // Nodes kept alive elsewhere start again with the next stage they reach.
    for (Node* node : std::vector<Node*>(m_residents.begin(), m_residents.end())) {
        node->forgetHome();
    }
    if (g_installed == this) {
        g_installed = nullptr;
    }
}

Stage& Stage::instance()
{
    if (g_installed != nullptr) {
        return *g_installed;
    }
    if (g_fallback == nullptr) {
        g_fallback = new Stage();
    }
    return *g_fallback;
}

void Stage::setInstance(Stage* stage)
{
    g_installed = stage;
}

void Stage::bindScene(Scene* scene)
{
    scene->bindStage(this);
}

void Stage::unbindScene(Scene* scene)
{
    scene->bindStage(nullptr);
}

void Stage::replaceScene(RefArg<Scene> scene)
{
    if (scene == nullptr) {
        return;
    }
    m_next = Ptr<Scene>(scene);
}

void Stage::setPlatform(Platform* platform)
{
    if (m_platform != nullptr && m_platform != platform) {
        m_platform->installedOn(nullptr);
    }
    m_platform = platform;
    m_input.setPlatform(platform);
    if (platform != nullptr) {
        platform->installedOn(this);
    }
}

void Stage::setView(RefArg<View> view)
{
    m_view = Ptr<View>(view);
}

void Stage::setContentScale(float factor)
{
    TextureCache::instance().setContentScale(factor);
}

float Stage::getContentScale() const
{
    return TextureCache::instance().contentScale();
}

void Stage::setDefaultPixelFormat(PixelFormat format)
{
    TextureCache::instance().setDefaultPixelFormat(format);
}

PixelFormat Stage::getDefaultPixelFormat() const
{
    return TextureCache::instance().defaultPixelFormat();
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
    // With the loop stopped (the app in the background under a window of the host's), the frame
    // is the top layer's: it alone hears the input and advances; the rest is drawn as it stands.
    const bool foreground = m_animating;
    // 1. replies of the network
    if (foreground) {
        if (m_replyPump) {
            m_replyPump();
        }
        for (Overlay* overlay : std::vector<Overlay*>(m_overlays)) {
            overlay->onFrameStart();
        }
    }
    // 2. input, by the rule of the overlays (Stage.h); while a transition runs, keys go to its
    // incoming scene and touches are dropped. With the loop stopped the top layer takes it all.
    Node* touchRoot = foreground ? m_running.get() : nullptr;
    Node* keyRoot = touchRoot;
    if (m_running && m_running->isTransition()) {
        touchRoot = nullptr;
        keyRoot = foreground ? static_cast<TransitionScene*>(m_running.get())->getIncomingScene() : nullptr;
    }
    m_input.dispatchQueued(touchRoot, keyRoot, m_view.get());
    // 3. actions, then updates and timers; an app sent to the background by its input (a window
    // of the host's came up) runs no more of its frame.
    const Node* only = m_animating ? nullptr : getTopLayer();
    m_actions.update(dt, only);
    m_scheduler.update(dt, only);
    // 4. the scene change requested during this frame or before it
    if (m_animating) {
        applySceneChange();
    }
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
        bindScene(transition);
        transition->onEnter();
        return;
    }
    if (oldTransition != nullptr && oldTransition->getIncomingScene() == next.get()) {
        // The transition has run its course: its incoming scene is already running.
        m_running = next;
        oldTransition->finish();
        unbindScene(oldTransition);
        next->onTransitionInDone();
        return;
    }
    if (old) {
        old->onExit();
        old->cleanup();
        unbindScene(old.get());
    }
    m_running = next;
    bindScene(next.get());
    next->onEnter();
    next->onTransitionInDone();
}

void Stage::draw()
{
    if (m_renderer == nullptr || !m_view) {
        return;
    }
    m_renderer->beginFrame(m_view->getFrameSize(), m_clearColor);
    if (m_running) {
        m_running->visit(*m_renderer, m_view->designToFrameTransform());
    }
    for (Overlay* overlay : std::vector<Overlay*>(m_overlays)) {
        overlay->drawOverlay(*m_renderer);
    }
    m_renderer->endFrame();
}

Node* Stage::getTopLayer()
{
    if (!m_topLayer) {
        m_topLayer = Node::create();
        m_topLayer->bindStage(this);
        m_topLayer->onEnter();
    }
    return m_topLayer.get();
}

void Stage::addOverlay(Overlay* overlay)
{
    if (overlay != nullptr && std::find(m_overlays.begin(), m_overlays.end(), overlay) == m_overlays.end()) {
        m_overlays.insert(m_overlays.end() - 1, overlay); // under the top layer
        overlay->m_stage = this;
    }
}

void Stage::removeOverlay(Overlay* overlay)
{
    if (overlay != nullptr && overlay != m_topOverlay.get() && overlay->m_stage == this) {
        std::erase(m_overlays, overlay);
        overlay->m_stage = nullptr;
    }
}

void Stage::reset()
{
    m_next = nullptr;
    if (m_running) {
        Ptr<Scene> old = std::move(m_running);
        old->onExit();
        old->cleanup();
        unbindScene(old.get());
    }
    if (m_topLayer) {
        Ptr<Node> top = std::move(m_topLayer);
        top->onExit();
        top->cleanup();
        top->bindStage(nullptr);
    }
    m_topLayerTakesInput = false;
    m_input.clear();
    m_replyPump = nullptr;
    m_interval = 1.0 / 60.0;
    m_animating = true;
    m_frames = 0;
    m_totalTime = 0.0;
    setContentScale(1.0f);
    setDefaultPixelFormat(PixelFormat::RGBA8888);
    m_displayStats = false;
    m_clearColor = Color4F{0, 0, 0, 1};
    m_view = nullptr;
    m_renderer = nullptr;
    setPlatform(nullptr);
}

} // namespace zen
