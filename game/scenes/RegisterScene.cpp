/*
 * Builds the name entry screen and carries one registration from touch to title. updateGame moves
 * m_step forward: the enter transition must finish before the keyboard opens, and only STEP_INPUT
 * lets onTouchesBegan act. An accepted name is kept in m_name and the step set to STEP_REQUEST;
 * the next update creates the request, later ones poll it, and its end leads to replaceScene.
 * Progress text arrives through the static BaseWebAPI::m_status_str, which the status label copies
 * on each update.
 */
#include "scenes/RegisterScene.h"

#include "app/GameData.h"
#include "app/SceneRoot.h"
#include "data/DataRankingManager.h"
#include "data/PlayerNameCheck.h"
#include "localize/DictDravik.h"
#include "localize/DictSystem.h"
#include "platform/CommonDispatcher.h"
#include "ranking/CompositeWebAPI.h"
#include "resources/AudioHelper.h"
#include "resources/FontNames.h"
#include "resources/SoundNames.h"
#include "scenes/TitleScene.h"

#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/NineSliceSprite.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"
#include "engine/Transition.h"

#include <zindrel/Settings.h>

namespace {

constexpr zen::Size kFieldSize{268, 63};
constexpr double kFadeSeconds = 0.5;

} // namespace

zen::Ptr<zen::Scene> RegisterScene::scene()
{
    return MakeRootScene(create());
}

zen::Ptr<RegisterScene> RegisterScene::create()
{
    auto layer = zen::make<RegisterScene>();
    layer->init();
    return layer;
}

RegisterScene::RegisterScene() = default;

RegisterScene::~RegisterScene()
{
    // The field holds this scene as its delegate. Clearing that first means a field that outlives
    // the scene, or reports something while being removed, can't call into a half-destroyed
    // object.
    if (zen::TextField* field = getNameField()) {
        field->setDelegate(nullptr);
    }
    removeAllChildren();
}

zen::TextField* RegisterScene::getNameField() const
{
    return getChildByTag<zen::TextField>(TAG_NAME);
}

bool RegisterScene::init()
{
    SetLayerFill(*this, GameData::GetSceneColor(0, GameData::SCENE_REGISTER));
    zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA4444);
    schedule([this](float dt) { updateGame(dt); }, "updateGame");

    AddTouchesBegan(*this, [this](const std::vector<zen::Touch*>& t) { onTouchesBegan(t); });
    AddExitAdKey(*this);

    m_leaving = false;
    m_texture_loader.Load("dravik", "dravik1", false, false);
    m_texture_loader.Load("common", "common1", false, false);

    const zen::Size win = zen::Stage::instance().getDesignAreaSize();
    const float midY = win.height / 2;
    // A frame that can't be found gives nullptr and no child, which is why later lookups of these
    // sprites by tag test for null.
    auto addSprite = [this](const char* frame, zen::Vec2 at, int tag) -> zen::Sprite* {
        auto sprite = zen::Sprite::createWithFrameName(frame);
        if (!sprite) {
            return nullptr;
        }
        sprite->setPosition(at);
        addChild(sprite, tag, tag);
        return sprite.get();
    };
    addSprite("bg_entry.png", {160, midY}, TAG_BG);
    addSprite("btn_entry.png", {160, midY - 96}, TAG_ENTRY);
    addSprite("btn_privacy.png", {232, midY - 165}, TAG_PRIVACY);
    if (zen::Sprite* loading = addSprite("bg_loading.png", {160, midY}, TAG_LOADING)) {
        loading->setScaleY(1.3f);
        loading->setVisible(false);
    }
    auto status = zen::SystemLabel::create(BaseWebAPI::m_status_str, fonts::kSystem, 16);
    status->setPosition(160, midY);
    status->setColor(zen::Color3B::WHITE);
    status->setVisible(false);
    addChild(status, TAG_STATUS, TAG_STATUS);
    // Tags double as z-orders: this layer (7) covers the buttons and the field (6), while the
    // loading picture (8) and the status (9) stay bright above it. All three are hidden until
    // STEP_REQUEST shows them.
    auto dim = zen::ColorLayer::create({0, 0, 0, 170}, win.width, win.height);
    dim->setPosition(0, 0);
    dim->setVisible(false);
    addChild(dim, TAG_DIM, TAG_DIM);

    auto field =
        zen::TextField::create(kFieldSize, zen::NineSliceSprite::createWithFrameName("btn_name.png"));
    field->setPosition(160, midY + 36);
    field->setFont(fonts::kSystem, 30);
    field->setFontColor(zen::Color3B::WHITE);
    field->setPlaceholder(DictSystem::getInstance()->Find("RegisterScenePlaceHolder"));
    field->setPlaceholderFontColor({204, 204, 204});
    field->setPlaceholderFontSize(27);
    field->setMaxLength(kNameLength);
    field->setText("");
    field->setReturnType(zen::ReturnKeyType::Done);
    field->setInputMode(zen::TextInputMode::SingleLine);
    field->setDelegate(this);
    addChild(field, TAG_NAME, TAG_NAME);

    m_step = STEP_ENTER;
    return true;
}

// A player who registers again (after a refused login) may have a best time stored whose place
// the service lost: it goes out under the new password at once, not at the next visit or start.
std::unique_ptr<BaseWebAPI> RegisterScene::makeRequest(const std::string& name)
{
    const auto kind = DataRankingManager::RANKING_KIND_MAIN;
    // The default score stands for no time recorded, so a newcomer gets the plain registration.
    // Only the main ranking kind is consulted.
    if (DataRankingManager::getInstance()->getData(kind).score != DataRankingManager::GetDefaultScore(kind)) {
        return std::make_unique<RegisterSetWebAPI>(name);
    }
    return std::make_unique<RegisterWebAPI>(name);
}

void RegisterScene::updateGame(float dt)
{
    switch (m_step) {
    case STEP_ENTER:
        if (isTransitionInDone()) {
            m_step = STEP_KEYBOARD;
        }
        break;
    case STEP_KEYBOARD:
        // Moving on at once means the keyboard is opened a single time; a player who closes it
        // doesn't have it forced open again.
        m_step = STEP_INPUT;
        if (zen::TextField* field = getNameField()) {
            field->openKeyboard();
        }
        break;
    // Runs once per accepted name and falls into STEP_WAIT in the same update, so that update's dt
    // already counts towards the 1.2 s.
    case STEP_REQUEST:
        m_timer = 0.0f;
        m_step = STEP_WAIT;
        m_request = makeRequest(m_name);
        m_request->Begin();
        for (int tag : {TAG_STATUS, TAG_LOADING, TAG_DIM}) {
            if (zen::Node* node = getChildByTag(tag)) {
                node->setVisible(true);
            }
        }
        [[fallthrough]];
    case STEP_WAIT: {
        if (!m_request) {
            break;
        }
        m_timer += dt;
        auto* status = getChildByTag<zen::SystemLabel>(TAG_STATUS);
        status->setString(BaseWebAPI::m_status_str);
        // The request runs on during the minimum display; its end is acted on only after it.
        if (m_request->Update(dt) && m_timer > kMinimumDisplay) {
            // The string is static and outlives this scene, so it is emptied before leaving. The
            // closing text goes straight to the label and stays there, since replaceScene moves
            // the step out of STEP_WAIT.
            BaseWebAPI::m_status_str.clear();
            m_request.reset();
            status->setString(DictDravik::getInstance()->Find("RegisterSceneCompleted"));
            replaceScene();
        }
        break;
    }
    default:
        break;
    }
}

void RegisterScene::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    if (!isVisible() || m_step != STEP_INPUT) {
        return;
    }
    zen::Node* entry = getChildByTag(TAG_ENTRY);
    zen::Node* privacy = getChildByTag(TAG_PRIVACY);
    zen::TextField* field = getNameField();
    for (zen::Touch* touch : touches) {
        if (entry != nullptr && entry->isVisible() &&
            entry->getWorldBoundingBox().containsPoint(touch->getLocation())) {
            m_name = field != nullptr ? field->getText() : std::string();
            // A name that would show nothing in the ranking is refused as an empty one is.
            if (!PlayerNameCheck::IsShowable(m_name)) {
                m_name.clear();
                // The step is still STEP_INPUT, so the player can correct the name and press
                // again; the event's other touches are still examined.
                continue;
            }
            zen::log("%s", m_name.c_str());
            field->setTouchEnabled(false);
            // What is sent is fixed now; typing on would only change what the field shows.
            field->closeKeyboard();
            AudioHelper::getInstance()->PlayEffect(sounds::kHit);
            entry->setVisible(false);
            // From here the step shuts out further touches, so a second press can't start another
            // request.
            m_step = STEP_REQUEST;
            return;
        }
        if (privacy != nullptr && privacy->getWorldBoundingBox().containsPoint(touch->getLocation())) {
            CommonDispatcher::getInstance()->UrlOpen(settings::kPrivacyUrl);
            return;
        }
    }
}

void RegisterScene::replaceScene()
{
    // The method is public, and a second call would otherwise build another TitleScene and start
    // another fade.
    if (m_leaving) {
        return;
    }
    m_step = STEP_LEAVING;
    m_leaving = true;
    zen::Stage::instance().replaceScene(zen::FadeTransition::create(kFadeSeconds, TitleScene::scene()));
}
