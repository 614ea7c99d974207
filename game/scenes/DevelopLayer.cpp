/*
 * Runs the maker's panel as a small step machine driven by updateGame: the first update builds the
 * sprites, the second opens the panel, and a tap on the close button finishes it. Taps need both
 * the open step and the touch flag, which starts off and is set from outside. Each button is found
 * by its tag.
 */
#include "scenes/DevelopLayer.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "app/GameData.h"
#include "platform/CommonDispatcher.h"
#include "resources/AudioHelper.h"

#include "engine/Sprite.h"

#include <zindrel/Settings.h>

#include <string>

DevelopLayer::DevelopLayer() : zen::ColorLayer(GameData::GetSceneColor(0, GameData::SCENE_DEVELOP))
{
    schedule([this](float dt) { updateGame(dt); }, "updateGame");
    auto touches = zen::TouchListener::create();
    touches->onTouchStart = [this](const std::vector<zen::Touch*>& all, zen::InputEvent&) { onTouchesBegan(all); };
    addTouchListener(touches);
}

DevelopLayer::~DevelopLayer()
{
    // The sprites go before m_loader, a member destroyed after this body, releases the sheet they
    // draw from.
    removeAllChildren();
}

void DevelopLayer::build()
{
    // Must come first, since the sprites below are created by frame name from this sheet.
    m_loader.Load("develop", "develop1", false, false);
    const ApplicationConfig* config = ApplicationConfig::getInstance();

    if (auto figure = zen::Sprite::createWithFrameName("develop_m_0.png")) {
        std::vector<std::string> frames;
        // Frames 0 to 3 at 0.2 seconds each make a loop of 0.8 seconds.
        for (int i = 0; i < 4; ++i) {
            frames.push_back("develop_m_" + std::to_string(i) + ".png");
        }
        figure->setPosition(178.0f, config->LayoutY(356.0f));
        figure->runAction(zen::RepeatForever::create(
            zen::Animate::create(zen::FrameAnimation::createWithFrameNames(frames, 0.2f))));
        addChild(figure, TAG_FIGURE, TAG_FIGURE);
    }
    struct Piece {
        const char* frame;
        float x, d;
        int tag;
    };
    // The background shares TAG_FIGURE with the figure, which does no harm to the taps because no
    // touch test asks for that tag.
    const Piece pieces[] = {
        {"bg_develop.png", 160.0f, 336.0f, TAG_FIGURE},
        {"btn_vesko_app.png", 160.0f, 518.0f, TAG_OTHER_APPS},
        {"btn_develop_close.png", 296.0f, 171.0f, TAG_CLOSE},
        {"btn_vesko_hp.png", 279.0f, 612.0f, TAG_HOME_PAGE},
        {"btn_vesko_twitter.png", 24.0f, 618.0f, TAG_TWITTER},
        {"btn_vesko_face.png", 74.0f, 618.0f, TAG_FACEBOOK},
        {"btn_vesko_insta.png", 124.0f, 618.0f, TAG_INSTAGRAM},
    };
    for (const Piece& piece : pieces) {
        // A missing frame leaves its button out; the null check in the touch test then ignores
        // taps at that place.
        if (auto sprite = zen::Sprite::createWithFrameName(piece.frame)) {
            sprite->setPosition(piece.x, config->LayoutY(piece.d));
            addChild(sprite, piece.tag, piece.tag);
        }
    }
}

void DevelopLayer::updateGame(float /*dt*/)
{
    switch (m_step) {
    case STEP_BUILD:
        build();
        m_step = STEP_BUILT;
        break;
    case STEP_BUILT:
        m_step = STEP_OPEN;
        break;
    default:
        break;
    }
}

void DevelopLayer::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    if (!m_touch_enabled) {
        return;
    }
    auto hits = [this](int tag, zen::Vec2 point) {
        const zen::Node* button = getChildByTag(tag);
        // The world box takes in the layer's own position, which changes when the panel is slid.
        return button != nullptr && button->getWorldBoundingBox().containsPoint(point);
    };
    const CommonGlobal* global = CommonGlobal::getInstance();
    CommonDispatcher* common = CommonDispatcher::getInstance();
    AudioHelper* audio = AudioHelper::getInstance();
    for (const zen::Touch* touch : touches) {
        // Tested for each touch, because a close tap earlier in the same batch ends the open step
        // and the remaining touches must then do nothing.
        if (m_step != STEP_OPEN) {
            continue;
        }
        const zen::Vec2 point = touch->getLocation();
        if (hits(TAG_HOME_PAGE, point)) {
            common->UrlOpen(global->m_site_url.c_str());
        } else if (hits(TAG_OTHER_APPS, point)) {
            audio->PlayEffect("Sound/hit.wav", false);
            common->UrlOpen(global->m_applist_url.c_str());
        } else if (hits(TAG_TWITTER, point)) {
            common->UrlOpen(settings::kTwitterUrl);
        } else if (hits(TAG_INSTAGRAM, point)) {
            common->UrlOpen(settings::kInstagramUrl);
        } else if (hits(TAG_FACEBOOK, point)) {
            common->UrlOpen(settings::kFacebookUrl);
        } else if (hits(TAG_CLOSE, point)) {
            audio->PlayEffect("Sound/hit.wav", false);
            // Only marks the end; the layer stays in place until its owner sees this step and
            // removes it.
            m_step = STEP_FINISHED;
        }
    }
}
