/*
 * Runs the start-up sequence as a small state machine behind the logo picture. init builds the
 * layer and schedules updateGame, which moves m_step forward on each call. Several steps come as a
 * Begin and Wait pair, where Begin falls through so that the first poll happens in the same call.
 * Each outcome of the login or the score upload ends in chooseScene, which stores the next scene
 * and joins the common tail: consent, house ad, "completed" text, replacement. The waits share
 * m_timer, so a step that measures time has to reset it first.
 */
#include "app/LogoScene.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "app/GameData.h"
#include "app/RankingData.h"
#include "app/SceneRoot.h"
#include "data/DataSystemManager.h"
#include "localize/ConnectingText.h"
#include "localize/DictDravik.h"
#include "platform/GDPRDispatcher.h"
#include "platform/MovieRewardDispatcher.h"
#include "resources/AudioHelper.h"
#include "resources/FontNames.h"
#include "resources/SoundNames.h"
#include "resources/TextureLoadHelper.h"
#include "scenes/InformationScene.h"
#include "scenes/RegisterScene.h"
#include "scenes/TitleScene.h"
#include "scenes/htmlIcon.h"
#include "scenes/htmlProduction.h"

#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"
#include "engine/Texture.h"
#include "engine/Transition.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* kLogoFile = "logo@2x.png";
constexpr double kFadeSeconds = 0.5;
// Tag of the repeating text action: startConnectingTexts sets it and the completed step uses it to
// stop that action.
constexpr int kConnectingAction = 1;

std::vector<DataRankingManager::Kind> rankingKinds(int gameKind)
{
    std::vector<DataRankingManager::Kind> kinds;
    for (int kind : RankingData::GetRankingKindList(gameKind)) {
        kinds.push_back(static_cast<DataRankingManager::Kind>(kind));
    }
    return kinds;
}

} // namespace

zen::Ptr<zen::Scene> LogoScene::scene()
{
    return MakeRootScene(create());
}

zen::Ptr<LogoScene> LogoScene::create()
{
    auto layer = zen::make<LogoScene>();
    layer->init();
    return layer;
}

// The body reads gameKind through m_system, which the initialiser list has already set by then.
LogoScene::LogoScene() : m_system(&DataSystemManager::getInstance()->getData())
{
    m_login_api = std::make_unique<LoginWebAPI>();
    m_score_api = std::make_unique<AllNeedScoreWebAPI>(rankingKinds(m_system->gameKind), false);
}

// The prepared scene and the children go first, so the logo sprite no longer belongs to this layer
// when its texture is dropped from the cache.
LogoScene::~LogoScene()
{
    m_next_scene = nullptr;
    removeAllChildren();
    zen::TextureCache::instance().remove(kLogoFile);
}

bool LogoScene::init()
{
    SetLayerFill(*this, GameData::GetSceneColor(0, GameData::SCENE_LOGO));
    schedule([this](float dt) { updateGame(dt); }, "updateGame");
    addTouchListener(zen::TouchListener::create());
    AddExitAdKey(*this);

    // The logo keeps full colour; every sheet after it is stored in 16 bits.
    zen::Stage& stage = zen::Stage::instance();
    // Has to come before the sprite is created, because the file is loaded with the default format
    // in force at that moment.
    stage.setDefaultPixelFormat(zen::PixelFormat::RGBA8888);
    const zen::Size win = stage.getDesignAreaSize();
    if (auto logo = zen::Sprite::createWithFile(kLogoFile)) {
        const zen::Size size = logo->getContentSize();
        // An empty image would make the divisions below divide by zero.
        if (size.width > 0 && size.height > 0) {
            // The smaller ratio keeps the whole logo visible. A 640 x 960 image in a 320 x 400
            // area gives min(0.5, 0.417), so the height decides and the sides keep a margin.
            logo->setScale(std::min(win.width / size.width, win.height / size.height));
        }
        logo->setPosition(win.width / 2, win.height / 2);
        addChild(logo, TAG_LOGO, TAG_LOGO);
    }
    stage.setDefaultPixelFormat(zen::PixelFormat::RGBA4444);
    // The sheets of the screens of a first start and a first game are decoded while the logo
    // shows, in the order they are met; each screen then only makes its textures. The decoding
    // starts once the logo is on screen, so that it does not hold up the first frames.
    scheduleOnce(
        [](float) {
            static const char* const kAheadSheets[][2] = {
                {"dravik", "dravik1"},   {"common", "common1"},  {"title", "title1"},
                {"howto", "howto1"},     {"game", "game1"},      {"game", "game2"},
                {"game", "game3"},       {"result", "result1"},  {"ranking", "ranking1"},
                {"ranking", "ranking2"}, {"ranking", "ranking3"}};
            for (const auto& sheet : kAheadSheets) {
                TextureLoadHelper::Prefetch(sheet[0], sheet[1], false, false);
            }
        },
        "prefetchSheets", 0.05f);

    auto status = zen::SystemLabel::create("", fonts::kSystem, 16);
    status->setColor(zen::Color3B::BLACK);
    // Anchored at its left edge, so the text stays in place at the left when its length changes.
    status->setAnchorPoint({0, 0.5f});
    status->setPosition(m_system->GetLang() == 1 ? 100.0f : 120.0f, ApplicationConfig::getInstance()->LayoutY(450));
    // Stays hidden until startConnectingTexts shows it at the start of the login.
    status->setVisible(false);
    addChild(status, TAG_STATUS, TAG_STATUS);

    AudioHelper* audio = AudioHelper::getInstance();
    audio->PreloadEffect(sounds::kClear);
    audio->PreloadEffect(sounds::kMiss);
    return true;
}

void LogoScene::startConnectingTexts()
{
    auto* status = getChildByTag<zen::SystemLabel>(TAG_STATUS);
    status->setVisible(true);
    zen::Ptr<zen::RepeatForever> cycle = ConnectingText::Cycle(status, "LogoSceneConnect");
    cycle->setTag(kConnectingAction);
    status->runAction(cycle);
}

// One call handles one step, or two where a Begin case falls through; a step set at the end of a
// case runs on the next call.
void LogoScene::updateGame(float dt)
{
    switch (m_step) {
    case STEP_WEBVIEWS: {
        // Both pages load while the logo shows; later scenes show, hide and reload them.
        const CommonGlobal* global = CommonGlobal::getInstance();
        htmlProduction::getInstance()->create(global->m_production_url);
        htmlIcon::getInstance()->create(global->m_icon_url);
        m_step = STEP_LOGIN_BEGIN;
        break;
    }
    case 1:
        m_step = STEP_LOGIN_BEGIN;
        break;
    case STEP_LOGIN_BEGIN:
        m_step = STEP_LOGIN_WAIT;
        // Begin must come before the first Update, which the fall-through makes in this same call.
        m_login_api->Begin();
        startConnectingTexts();
        [[fallthrough]];
    case STEP_LOGIN_WAIT:
        if (m_login_api->Update(dt)) {
            const int code = m_login_api->m_code;
            const int result = m_login_api->m_result;
            // m_code is tested before m_result, so code 2 leads to the register scene even when
            // the result is 1. Only a code other than 0, 2 and 3 together with result 1 goes on to
            // the score upload; the other outcomes skip it and choose their scene at once.
            if (code == 0 || code == 3) {
                chooseScene(TitleScene::scene());
            } else if (code == 2) {
                chooseScene(RegisterScene::scene());
            } else if (result == 1) {
                m_step = STEP_SCORE_BEGIN;
            } else if (result == 3) {
                chooseScene(RegisterScene::scene());
            } else {
                chooseScene(TitleScene::scene());
            }
        }
        break;
    case STEP_SCORE_BEGIN:
        m_step = STEP_SCORE_WAIT;
        m_score_api->Begin();
        [[fallthrough]];
    case STEP_SCORE_WAIT:
        m_timer += dt;
        if (m_score_api->Update(dt)) {
            BaseWebAPI::m_status_str.clear();
            if (InformationScene::IsExistInformation(true)) {
                // Set before the next line, because InformationScene::scene() builds its scene
                // right there and not when the logo ends.
                CommonGlobal::getInstance()->m_information_check = 1;
                chooseScene(InformationScene::scene());
            } else {
                chooseScene(TitleScene::scene());
            }
        }
        break;
    case STEP_CONSENT_BEGIN:
        m_step = STEP_CONSENT_WAIT;
        m_timer = -dt;
        [[fallthrough]];
    case STEP_CONSENT_WAIT: {
        const int consent = GDPRDispatcher::getInstance()->GetPersonalizedAds();
        zen::log("GetPersonalizedAds %d ", consent);
        // -1 means no answer yet, and this step has no time limit of its own; any other value lets
        // the sequence go on.
        if (consent != -1) {
            m_step = STEP_HOUSEAD_BEGIN;
        }
        break;
    }
    case STEP_HOUSEAD_BEGIN:
        m_step = STEP_HOUSEAD_WAIT;
        // Starting at -dt cancels the addition made after the fall-through, so the first check
        // sees a timer of 0.
        m_timer = -dt;
        [[fallthrough]];
    case STEP_HOUSEAD_WAIT: {
        m_timer += dt;
        // Waits only while howtoFlag is 0, the page has not loaded and the time is not over. With
        // the limit of 1 second and calls 0.25 s apart the timer reads 0, 0.25, 0.5, 0.75, 1.0 and
        // 1.25, so a page that never loads is given up on the sixth check.
        if (m_system->howtoFlag == 0 && m_timer <= m_housead_wait &&
            !htmlProduction::getInstance()->isLoadSuccess()) {
            break;
        }
        m_step = STEP_COMPLETED_BEGIN;
        break;
    }
    case STEP_COMPLETED_BEGIN: {
        m_timer = 0.0f;
        m_step = STEP_COMPLETED_WAIT;
        auto* status = getChildByTag<zen::SystemLabel>(TAG_STATUS);
        // The cycle must stop before the final text is set, or its next turn would write over it.
        // The label is then centred, which needs both the new anchor and the new x.
        status->stopActionByTag(kConnectingAction);
        status->setAnchorPoint({0.5f, 0.5f});
        status->setPositionX(160);
        status->setString(DictDravik::getInstance()->Find("LogoSceneCompleted"));
        break;
    }
    case STEP_COMPLETED_WAIT:
        m_timer += dt;
        // The timer starts from 0 in the step before. With calls 0.125 s apart it passes 0.4 on
        // the fourth one, at 0.5, and the replacement follows on the call after that.
        if (m_timer > kCompletedShown) {
            m_step = STEP_REPLACE;
        }
        break;
    case STEP_REPLACE:
        // STEP_DONE has no case of its own, so later calls fall into default and do nothing.
        m_step = STEP_DONE;
        replaceScene();
        break;
    default:
        break;
    }
}

// Wraps the scene in the fade and jumps to the consent step, which is how every route out of the
// login and score steps meets again. The scene is held in m_next_scene until replaceScene hands it
// over.
void LogoScene::chooseScene(zen::Ptr<zen::Scene> scene)
{
    m_next_scene = zen::FadeTransition::create(kFadeSeconds, scene);
    m_step = STEP_CONSENT_BEGIN;
}


void LogoScene::replaceScene()
{
    // A call before a scene is chosen returns without setting m_replaced, so the real change can
    // still happen later.
    if (m_replaced || !m_next_scene) {
        return;
    }
    m_replaced = true;
    MovieRewardDispatcher::getInstance()->Load();
    zen::Stage::instance().replaceScene(m_next_scene);
    // Gives up this layer's own reference once the stage has been handed the scene.
    m_next_scene = nullptr;
}
