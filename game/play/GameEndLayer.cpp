/*
 * Builds the overlay shared by the endings without a result and turns one tap on it into a retry
 * or a return to the title. The constructor places the sprites and registers the touch callback,
 * which ignores touches until setReady(true) is called. A tap is then handed to the play layer
 * found through the current game scene, and clearing m_ready limits the overlay to one choice.
 */
#include "play/GameEndLayer.h"

#include "app/ApplicationConfig.h"
#include "app/SceneRoot.h"
#include "play/GameScene.h"
#include "resources/AudioHelper.h"
#include "resources/SoundNames.h"

#include "engine/Sprite.h"
#include "engine/Stage.h"

GameEndLayer::GameEndLayer(const char* bannerFrame, bool dimmed)
{
    schedule([this](float dt) { updateGame(dt); }, "updateGame");
    AddTouchesBegan(*this, [this](const std::vector<zen::Touch*>& all) { onTouchesBegan(all); });

    if (dimmed) {
        addChild(zen::ColorLayer::create({0, 0, 0, 200}), TAG_DIM, TAG_DIM);
    }
    const ApplicationConfig* config = ApplicationConfig::getInstance();
    struct Piece {
        const char* frame;
        float x;
        float d;
        int tag;
        float scale;
    };
    const Piece pieces[] = {
        {bannerFrame, 160.0f, 345.0f, TAG_BANNER, 1.25f},
        {"btn_retry.png", 229.0f, 395.0f, TAG_RETRY, 1.0f},
        {"btn_title.png", 91.0f, 395.0f, TAG_TITLE, 1.0f},
    };
    for (const Piece& piece : pieces) {
        // A picture that cannot be created is left out, so the touch handler has to test both
        // buttons for null.
        if (zen::Ptr<zen::Sprite> sprite = zen::Sprite::createWithFrameName(piece.frame)) {
            sprite->setPosition(piece.x, config->LayoutY(piece.d));
            sprite->setScale(piece.scale);
            addChild(sprite, piece.tag, piece.tag);
        }
    }
}

void GameEndLayer::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    if (!m_ready || !isVisible() || GameScene::m_g_GameSceneInstance == nullptr) {
        return;
    }
    BasePlayLayer* play = GameScene::m_g_GameSceneInstance->getPlayLayer();
    if (play == nullptr) {
        return;
    }
    const zen::Node* title = getChildByTag(TAG_TITLE);
    const zen::Node* retry = getChildByTag(TAG_RETRY);
    for (const zen::Touch* touch : touches) {
        // getBoundingBox is in this layer's coordinates, so the touch is converted before the
        // tests.
        const zen::Vec2 point = worldToNode(touch->getLocation());
        if (title != nullptr && title->getBoundingBox().containsPoint(point)) {
            play->ReturnTitle();
        } else if (retry != nullptr && retry->getBoundingBox().containsPoint(point)) {
            // PlayLayer only records the retry here and removes its children in a later update, so
            // this overlay still exists when m_ready is written below.
            play->RetryGame(0.0f);
        } else {
            continue;
        }
        // The sound comes after the play layer has stopped what it stops, so it is heard. One
        // choice per overlay: a second tap during the way out must not undo the first.
        AudioHelper::getInstance()->PlayEffect(sounds::kHit, false);
        m_ready = false;
        return;
    }
}
