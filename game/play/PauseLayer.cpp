/*
 * Drives the pause panel by phases: the first update builds the sprites, the next one opens it to
 * touches, and later ones wait for the icon strip to load. Taps are forwarded to the play layer,
 * which also shows and hides the panel. Continue leaves the phase alone so that the same panel
 * serves the next pause, while retry and title move it to PHASE_LEAVING, where it takes no more
 * taps.
 */
#include "play/PauseLayer.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "app/SceneRoot.h"
#include "play/GameScene.h"
#include "resources/AudioHelper.h"
#include "resources/SoundNames.h"
#include "scenes/htmlIcon.h"

#include "engine/Sprite.h"
#include "engine/Stage.h"

PauseLayer::PauseLayer()
{
    schedule([this](float dt) { updateGame(dt); }, "updateGame");
    AddTouchesBegan(*this, [this](const std::vector<zen::Touch*>& all) { onTouchesBegan(all); });
    // The strip's page starts loading with the game, so that it is there by the first pause.
    htmlIcon::getInstance()->load(CommonGlobal::getInstance()->m_icon_url);
}

void PauseLayer::setVisible(bool visible)
{
    zen::Layer::setVisible(visible);
    // Showing the panel does not show the strip; updateGame does that once the page has loaded.
    if (!visible) {
        htmlIcon::getInstance()->setVisible(false);
    }
}

void PauseLayer::buildPanel()
{
    addChild(zen::ColorLayer::create({0, 0, 0, 200}), TAG_DIM, TAG_DIM);
    const float middle = zen::Stage::instance().getDesignAreaSize().height / 2.0f;
    struct Piece {
        const char* frame;
        float y;
        int tag;
    };
    // The buttons stand 70 apart around the middle of the window: 38 above it, then 32 and 102
    // below.
    const Piece pieces[] = {
        {"bg_menu.png", middle, TAG_PANEL},
        {"btn_continue_menu.png", middle + 38.0f, TAG_CONTINUE},
        {"btn_retry_menu.png", middle - 32.0f, TAG_RETRY},
        {"btn_title_menu.png", middle - 102.0f, TAG_TITLE},
    };
    for (const Piece& piece : pieces) {
        if (zen::Ptr<zen::Sprite> sprite = zen::Sprite::createWithFrameName(piece.frame)) {
            sprite->setPosition(160.0f, piece.y);
            sprite->setScale(1.25f);
            addChild(sprite, piece.tag, piece.tag);
        }
    }
    if (zen::Ptr<zen::Sprite> frame = zen::Sprite::createWithFrameName("bg_housead_s.png")) {
        frame->setPosition(160.0f, ApplicationConfig::getInstance()->LayoutY(560.0f));
        // Stays hidden until the strip has loaded, so that no empty frame is seen.
        frame->setVisible(false);
        addChild(frame, TAG_HOUSEAD_FRAME, TAG_HOUSEAD_FRAME);
    }
}

void PauseLayer::updateGame(float /*dt*/)
{
    switch (m_phase) {
    case PHASE_EMPTY:
        buildPanel();
        m_phase = PHASE_BUILT;
        return;
    case PHASE_BUILT:
        m_phase = PHASE_READY;
        [[fallthrough]];
    case PHASE_READY: {
        htmlIcon* icon = htmlIcon::getInstance();
        // Tested on each update because the page may finish loading during a pause. Hiding the
        // panel hides the strip too, so the next pause passes this test again.
        if (isVisible() && !icon->isVisible() && icon->isLoadSuccess()) {
            if (zen::Node* frame = getChildByTag(TAG_HOUSEAD_FRAME)) {
                frame->setVisible(true);
            }
            icon->setVisible(true);
        }
        break;
    }
    default:
        break;
    }
}

void PauseLayer::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    if (!isVisible() || m_phase != PHASE_READY || GameScene::m_g_GameSceneInstance == nullptr) {
        return;
    }
    BasePlayLayer* play = GameScene::m_g_GameSceneInstance->getPlayLayer();
    if (play == nullptr) {
        return;
    }
    auto hits = [this](int tag, zen::Vec2 point) {
        // The box is taken in world coordinates, so the touch location is compared without
        // conversion.
        const zen::Node* button = getChildByTag(tag);
        return button != nullptr && button->getWorldBoundingBox().containsPoint(point);
    };
    AudioHelper* audio = AudioHelper::getInstance();
    for (const zen::Touch* touch : touches) {
        const zen::Vec2 point = touch->getLocation();
        if (hits(TAG_CONTINUE, point)) {
            audio->PlayEffect(sounds::kHit, false);
            play->ResumeGame(false);
            return;
        }
        if (hits(TAG_RETRY, point)) {
            // The retry comes before the sound because resumeGame(true) stops all effects and
            // would cut it off. It also hides this panel, and the strip with it.
            play->RetryGame(0.0f);
            audio->PlayEffect(sounds::kHit, false);
            m_phase = PHASE_LEAVING;
            return;
        }
        if (hits(TAG_TITLE, point)) {
            // ReturnTitle does not hide the panel, so the strip has to be hidden here.
            htmlIcon::getInstance()->setVisible(false);
            play->ReturnTitle();
            audio->PlayEffect(sounds::kHit, false);
            // The panel stays visible while the scene fades out; leaving PHASE_READY keeps
            // updateGame from showing the strip again.
            m_phase = PHASE_LEAVING;
            return;
        }
    }
}
