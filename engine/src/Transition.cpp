/*
 * Shows a scene change over a set time, then hands the stage its incoming scene.
 * Stage::applySceneChange() sets the outgoing scene, binds the transition and calls onEnter(),
 * which starts the incoming scene and schedules advance(). Each step adds to m_elapsed and calls
 * apply() to change the scenes' properties, while visit() turns the same elapsed time into a
 * drawScenes() call. At the end advance() asks the stage for the incoming scene and the stage
 * calls finish(); a transition taken away earlier ends both scenes in onExit().
 */
#include "engine/Transition.h"

#include "engine/Renderer.h"
#include "engine/Stage.h"

#include <algorithm>
#include <cmath>

namespace zen {

namespace {

// Allows for rounding in the summed frame times: a sum just under the duration would otherwise
// cost one more frame.
constexpr double kTimeSlack = 1e-6;

} // namespace

TransitionScene::TransitionScene(TransitionKind kind, double duration, RefArg<Scene> incoming)
    : m_kind(kind), m_duration(std::max(0.0, duration)), m_in(incoming)
{
}

void TransitionScene::onEnter()
{
    Scene::onEnter();
    if (m_in) {
        // Saved before apply() changes them; releaseScenes() puts them back.
        m_inPosition = m_in->getPosition();
        m_inVisible = m_in->isVisible();
        if (!m_in->isRunning()) {
            m_in->bindStage(getStage());
            m_in->onEnter();
        }
    }
    if (m_out) {
        m_outVisible = m_out->isVisible();
    }
    // The stage draws later in this same frame; without a step at 0, a fade or slide would show
    // the incoming scene in place for one frame.
    apply(0.0f);
    schedule([this](float dt) { advance(dt); }, "transition");
}

void TransitionScene::advance(double dt)
{
    if (m_finished) {
        return;
    }
    m_elapsed += dt;
    if (m_elapsed + kTimeSlack >= m_duration) {
        m_elapsed = m_duration;
        m_finished = true;
        apply(1.0f);
        // A transition that another one is already taking away just waits to be ended by it.
        if (Stage* stage = getStage(); m_in && stage != nullptr && stage->getRunningScene() == this) {
            stage->replaceScene(m_in.get());
        }
        return;
    }
    apply(static_cast<float>(m_elapsed / m_duration));
}

// Called by the stage once the incoming scene has become the running one. Only the outgoing scene
// is ended here; the incoming one has been running since onEnter() and is not entered again.
void TransitionScene::finish()
{
    m_handedOver = true;
    if (m_out) {
        Ptr<Scene> out = m_out;
        if (out->isRunning()) {
            out->onExit();
        }
        out->cleanup();
        out->bindStage(nullptr);
    }
    Scene::onExit();
    unscheduleAll();
    releaseScenes();
}

void TransitionScene::releaseScenes()
{
    if (m_in) {
        m_in->setPosition(m_inPosition);
        m_in->setVisible(m_inVisible);
    }
    if (m_out) {
        m_out->setVisible(m_outVisible);
    }
    m_in = nullptr;
    m_out = nullptr;
}

void TransitionScene::onExit()
{
    Scene::onExit();
    unscheduleAll();
    // After finish() the incoming scene belongs to the stage and must keep running.
    if (m_handedOver) {
        return;
    }
    // Cut short: both scenes go.
    Ptr<Scene> in = m_in;
    Ptr<Scene> out = m_out;
    for (Scene* s : {out.get(), in.get()}) {
        if (s != nullptr && s->isRunning()) {
            s->onExit();
            s->cleanup();
            s->bindStage(nullptr);
        }
    }
    releaseScenes();
}

void TransitionScene::visit(Renderer& renderer, const AffineTransform& parent)
{
    // A zero duration cannot be divided by and counts as complete.
    float t = m_duration > 0.0 ? static_cast<float>(m_elapsed / m_duration) : 1.0f;
    drawScenes(renderer, parent, std::clamp(t, 0.0f, 1.0f));
}

void TransitionScene::drawScenes(Renderer& renderer, const AffineTransform& parent, float)
{
    if (m_out) {
        m_out->visit(renderer, parent);
    }
    if (m_in) {
        m_in->visit(renderer, parent);
    }
}

// --- fade through a colour ----------------------------------------------------------------------

FadeTransition::FadeTransition(double duration, RefArg<Scene> incoming, Color3B color)
    : TransitionScene(TransitionKind::Fade, duration, incoming), m_color(color)
{
}

void FadeTransition::apply(float t)
{
    // The colour covers everything at the midpoint; that is where the scenes swap. Visibility
    // changes only at the start and at the swap, so a scene hidden by its owner in between
    // (the outgoing one, say) stays hidden.
    bool secondHalf = t >= 0.5f;
    // m_applied lets the first call through whatever m_swapped holds, so the incoming scene is
    // hidden at the start.
    if (m_applied && secondHalf == m_swapped) {
        return;
    }
    m_applied = true;
    m_swapped = secondHalf;
    if (Scene* in = getIncomingScene()) {
        in->setVisible(secondHalf);
    }
    if (Scene* out = getOutgoingScene(); out != nullptr && secondHalf) {
        out->setVisible(false);
    }
}

void FadeTransition::drawScenes(Renderer& renderer, const AffineTransform& parent, float t)
{
    TransitionScene::drawScenes(renderer, parent, t);
    // Rises to 1 at the midpoint and falls again: t = 0.25 and t = 0.75 both give 0.5, which
    // rounds to alpha 128.
    float cover = t < 0.5f ? t * 2.0f : (1.0f - t) * 2.0f;
    auto alpha = static_cast<uint8_t>(std::lround(std::clamp(cover, 0.0f, 1.0f) * 255.0f));
    Size size = getStage() != nullptr ? getStage()->getDesignAreaSize() : getContentSize();
    renderer.fillRect(parent, Rect{0, 0, size.width, size.height},
                      Color4B{m_color.r, m_color.g, m_color.b, alpha});
}

// --- tile fades ---------------------------------------------------------------------------------

TileFadeTransition::TileFadeTransition(TransitionKind kind, double duration, RefArg<Scene> incoming)
    : TransitionScene(kind == TransitionKind::TileFadeDown ? kind : TransitionKind::TileFadeTopRight,
                      duration, incoming)
{
}

// Tells whether a tile already shows the incoming scene: each tile has a turn between 0 and 1 and
// switches once t has passed it. Row 0 is the top row.
bool TileFadeTransition::isTileSwitched(int column, int row, float t) const
{
    // The top-right tile's turn is 1, which the strict comparison below would not let through at t
    // = 1.
    if (t >= 1.0f) {
        return true;
    }
    float order = 0.0f;
    // The constructor lets only two kinds through, so the other branch is TileFadeTopRight. There
    // the bottom-right tile has fromLeft 1 and fromBottom 0, which makes its turn 0.5.
    if (getKind() == TransitionKind::TileFadeDown) {
        order = static_cast<float>(row) / kRows;
    } else {
        // Toward the top right: 0 at the bottom-left tile, 1 at the top-right one.
        float fromLeft = static_cast<float>(column) / (kColumns - 1);
        float fromBottom = static_cast<float>(kRows - 1 - row) / (kRows - 1);
        order = (fromLeft + fromBottom) * 0.5f;
    }
    return t > 0.0f && order < t;
}

void TileFadeTransition::drawScenes(Renderer& renderer, const AffineTransform& parent, float t)
{
    Scene* out = getOutgoingScene();
    Scene* in = getIncomingScene();
    if (out != nullptr) {
        out->visit(renderer, parent);
    }
    if (in == nullptr) {
        return;
    }
    // With nothing to uncover it from, the incoming scene is shown whole from the start.
    if (out == nullptr) {
        in->visit(renderer, parent);
        return;
    }
    Size size = getStage() != nullptr ? getStage()->getDesignAreaSize() : getContentSize();
    float tileW = size.width / kColumns;
    float tileH = size.height / kRows;
    // A tile's turn grows with its column (or not at all), so the switched tiles of a row are
    // one run from the left edge and one clip per row shows the incoming scene through them.
    for (int row = 0; row < kRows; ++row) {
        int end = 0;
        while (end < kColumns && isTileSwitched(end, row, t)) {
            ++end;
        }
        if (end == 0) {
            continue;
        }
        // Design y grows upward while rows count downward: with a height of 600 and tiles 50 high,
        // row 0 spans 550 to 600 and row 1 spans 500 to 550.
        float top = size.height - tileH * static_cast<float>(row);
        Rect design{0, top - tileH, tileW * static_cast<float>(end), tileH};
        renderer.pushClip(parent.apply(design));
        // The whole incoming scene is visited again for each row that has a switched tile, so a
        // frame costs more as rows join in.
        in->visit(renderer, parent);
        renderer.popClip();
    }
}

// --- slide in from the left ---------------------------------------------------------------------

SlideInLeftTransition::SlideInLeftTransition(double duration, RefArg<Scene> incoming)
    : TransitionScene(TransitionKind::SlideInLeft, duration, incoming)
{
}

// Moves the incoming scene in from one design width to the left: with a width of 800 and a start x
// of 0, t = 0.25 gives x = -600. Each step is measured from the start position, not the current
// one, so steps do not add up.
void SlideInLeftTransition::apply(float t)
{
    if (Scene* in = getIncomingScene()) {
        float width = getStage() != nullptr ? getStage()->getDesignAreaSize().width : getContentSize().width;
        in->setPosition(getIncomingStartPosition().x - width * (1.0f - t), getIncomingStartPosition().y);
    }
}

} // namespace zen
