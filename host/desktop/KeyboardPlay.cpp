#include "KeyboardPlay.h"

#include "play/GameScene.h"
#include "play/PlayLayer.h"

#include "engine/Platform.h"
#include "engine/Stage.h"

namespace desktop {

namespace {

// Touch ids of the keys, apart from the mouse (0) and the fingers (from 1).
constexpr int kKeyTouchBase = 100;

int buttonTag(zen::KeyCode code)
{
    switch (code) {
    case zen::KeyCode::Left:
    case zen::KeyCode::F:
        return PlayLayer::TAG_SHOT_LEFT;
    case zen::KeyCode::Right:
    case zen::KeyCode::J:
        return PlayLayer::TAG_SHOT_RIGHT;
    case zen::KeyCode::Space:
    case zen::KeyCode::P:
        return PlayLayer::TAG_PAUSE_BUTTON;
    default:
        return -1;
    }
}

} // namespace

void KeyboardPlay::install(zen::Platform& platform)
{
    platform.setKeyFilter([this](zen::KeyCode code, bool pressed) { return onKey(code, pressed); });
}

std::optional<zen::Vec2> KeyboardPlay::targetOf(zen::KeyCode code)
{
    int tag = buttonTag(code);
    GameScene* game = GameScene::m_g_GameSceneInstance;
    if (tag < 0 || game == nullptr || !game->isRunning()) {
        return std::nullopt;
    }
    auto* play = dynamic_cast<PlayLayer*>(game->getPlayLayer());
    // Only while a game is being played: once it has ended (or is paused) the overlays' buttons
    // lie where the shoot buttons are, and a key must not press them.
    if (play == nullptr || play->IsPauseGame() || play->getState() > PlayLayer::STATE_MISS_WAIT) {
        return std::nullopt;
    }
    const zen::Node* button = play->getChildByTag(tag);
    if (button == nullptr || !button->isVisibleInTree()) {
        return std::nullopt;
    }
    zen::Rect box = button->getWorldBoundingBox();
    return zen::Vec2{box.getMidX(), box.getMidY()};
}

bool KeyboardPlay::onKey(zen::KeyCode code, bool pressed)
{
    zen::InputDispatcher& input = zen::Stage::instance().getInputDispatcher();
    int id = kKeyTouchBase + static_cast<int>(code);
    if (!pressed) {
        // Lift what went down, wherever the game has gone since.
        auto it = m_down.find(code);
        if (it == m_down.end()) {
            return buttonTag(code) >= 0 && GameScene::m_g_GameSceneInstance != nullptr;
        }
        input.queue(zen::TouchInput{zen::TouchPhase::Ended, id, it->second, zen::PointUnits::Design});
        m_down.erase(it);
        return true;
    }
    std::optional<zen::Vec2> at = targetOf(code);
    if (!at) {
        return false;
    }
    if (m_down.count(code) != 0) {
        return true; // already down
    }
    m_down[code] = *at;
    input.queue(zen::TouchInput{zen::TouchPhase::Began, id, *at, zen::PointUnits::Design});
    return true;
}

} // namespace desktop
