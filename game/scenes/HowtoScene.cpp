/*
 * Shows one tutorial page and leaves it on a tap. The first updateGame loads the sheet and places
 * the two halves of the page, and from then on the updates add up the time that the tap guard
 * checks. A tap calls replaceScene, which picks the next scene from the kind given to scene().
 */
#include "scenes/HowtoScene.h"

#include "app/ApplicationConfig.h"
#include "app/SceneRoot.h"
#include "data/DataSystemManager.h"
#include "platform/ExitAdDispatcher.h"
#include "play/GameScene.h"
#include "play/PlayLayer.h"
#include "resources/AudioHelper.h"
#include "resources/SoundNames.h"
#include "scenes/TitleScene.h"

#include "engine/Sprite.h"
#include "engine/Stage.h"
#include "engine/Transition.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <utility>

namespace {

constexpr float kArtScale = 1.2515f;

std::string sheetName(int page)
{
    char name[128];
    std::snprintf(name, sizeof name, "howto%d", page);
    return name;
}

} // namespace

zen::Ptr<zen::Scene> HowtoScene::scene(Kind kind, NextLayer nextLayer)
{
    zen::Ptr<HowtoScene> layer = create();
    // Set after create() has already run init, so init must not depend on the kind or the next
    // layer.
    layer->m_kind = kind;
    layer->m_next_layer = std::move(nextLayer);
    return MakeRootScene(layer);
}

zen::Ptr<HowtoScene> HowtoScene::create()
{
    zen::Ptr<HowtoScene> layer = zen::make<HowtoScene>();
    layer->init();
    return layer;
}

HowtoScene::HowtoScene() = default;

HowtoScene::~HowtoScene()
{
    // Frees the sprites before the m_texture_loader member releases their sheet.
    removeAllChildren();
}

bool HowtoScene::init()
{
    m_game_kind = DataSystemManager::getInstance()->getData().gameKind;
    const zen::Color4B color = GameData::GetSceneColor(m_game_kind, GameData::SCENE_HOWTO);
    SetLayerFill(*this, color);
    zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA4444);

    schedule([this](float dt) { updateGame(dt); }, "updateGame");
    AddScreenInput(
        *this, [this](const std::vector<zen::Touch*>& t) { onTouchesBegan(t); },
        [this](zen::KeyCode key) { onKeyReleased(key); });

    m_leaving = false;
    m_timer = 0.0f;
    m_step = STEP_BUILD;
    AudioHelper::getInstance()->PreloadEffect(sounds::kHit);
    return true;
}

void HowtoScene::addTextureAtlas(int page)
{
    m_texture_loader.Load("howto", sheetName(page), false, false);
}

void HowtoScene::releaseTextureAtlas(int page)
{
    m_texture_loader.Release("howto", sheetName(page), false, false);
}

void HowtoScene::updateGame(float dt)
{
    switch (m_step) {
    case STEP_BUILD: {
        m_timer = 0.0f;
        // The sheet has to be loaded before its frames can be asked for by name.
        addTextureAtlas(1);
        const ApplicationConfig* config = ApplicationConfig::getInstance();
        for (auto [frame, d, tag] : {std::tuple{"howto1_0.png", 78.0f, TAG_PAGE_UPPER},
                                     std::tuple{"howto1_1.png", 407.0f, TAG_PAGE_LOWER}}) {
            if (zen::Ptr<zen::Sprite> art = zen::Sprite::createWithFrameName(frame)) {
                art->setPosition(160, config->LayoutY(d));
                art->setScale(kArtScale);
                addChild(art, tag, tag);
            }
        }
        m_step = STEP_PAGE;
        // The building update also counts towards the guard. With updates of 0.04 seconds the
        // timer reads 0.04, 0.08, 0.12, so taps count after the third.
        [[fallthrough]];
    }
    case STEP_PAGE:
        m_timer += dt;
        break;
    default:
        break;
    }
}

void HowtoScene::onTouchesBegan(const std::vector<zen::Touch*>& /*touches*/)
{
    // Also turns away further taps once the step is STEP_LEAVING.
    if (m_step != STEP_PAGE || m_timer <= kTapGuardSeconds) {
        return;
    }
    AudioHelper::getInstance()->PlayEffect(sounds::kHit, false);
    replaceScene();
    m_step = STEP_LEAVING;
}

void HowtoScene::onKeyReleased(zen::KeyCode key)
{
    // The back key shows the exit ad and does not leave the page.
    if (key == zen::KeyCode::Back) {
        ExitAdDispatcher::getInstance()->Display();
    }
}

void HowtoScene::replaceScene()
{
    // The method is public and may be called more than once; a second transition must not start.
    if (m_leaving) {
        return;
    }
    m_leaving = true;
    zen::Stage& stage = zen::Stage::instance();
    if (m_kind == KIND_BEFORE_GAME) {
        if (m_next_layer) {
            stage.replaceScene(zen::TileFadeTransition::createDown(1.0, GameScene::scene(m_next_layer)));
        } else {
            stage.replaceScene(
                zen::TileFadeTransition::createTopRight(0.5, GameScene::scene(PlayLayer::create)));
        }
        // The flag is cleared after the game scene has been created, so that creation still sees
        // the old value. Saving keeps the page from being asked for again after a restart.
        DataSystemManager* system = DataSystemManager::getInstance();
        system->getData().howtoFlag = 0;
        system->Save();
        AudioHelper* audio = AudioHelper::getInstance();
        // Music is stopped only on the way into the game; the way back to the title leaves it
        // alone.
        if (audio->IsPlayBGM()) {
            audio->StopBGM(false);
        }
    } else {
        stage.replaceScene(zen::FadeTransition::create(0.5, TitleScene::scene()));
    }
}
