/*
 * Builds the title layer and runs it as a step machine: init lays out the children and schedules
 * updateGame, which adds dt to m_timer and acts on m_step. An arrival settles on the production
 * panel, an interstitial or neither, then passes through STEP_MUSIC to STEP_IDLE, the one step in
 * which touches are acted on. From there a touch opens the menu, slides in a panel, starts a score
 * submit or leaves for another screen. Panels report back through their own step, which is polled
 * here. m_leaving lets just one scene change through.
 */
#include "scenes/TitleScene.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "app/RankingData.h"
#include "app/SceneRoot.h"
#include "data/DataSystemManager.h"
#include "localize/ConnectingText.h"
#include "localize/DictDravik.h"
#include "platform/BannerAdDispatcher.h"
#include "platform/CommonDispatcher.h"
#include "platform/ExitAdDispatcher.h"
#include "platform/GDPRDispatcher.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/MovieRewardDispatcher.h"
#include "platform/ShareDispatcher.h"
#include "play/GameScene.h"
#include "play/PlayLayer.h"
#include "ranking/CompositeWebAPI.h"
#include "ranking/RankingScene.h"
#include "resources/AudioHelper.h"
#include "resources/FontNames.h"
#include "resources/SoundNames.h"
#include "resources/TLHelperLoader.h"
#include "scenes/DevelopLayer.h"
#include "scenes/HowtoScene.h"
#include "scenes/InformationScene.h"
#include "scenes/ProductionLayer.h"
#include "scenes/SoundLayer.h"
#include "scenes/htmlIcon.h"

#include "engine/Action.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"
#include "engine/Transition.h"

#include <zindrel/Settings.h>

#include <cstdio>
#include <functional>
#include <utility>

int TitleScene::m_production_count = 0;

namespace {

constexpr float kArtScale = 1.2515f;
constexpr double kFadeSeconds = 0.5;
constexpr double kPanelSlideSeconds = 0.2;
constexpr int kShareBufferSize = 4096;
const zen::Color3B kMenuPressed{150, 150, 150};

float layoutY(float d)
{
    return ApplicationConfig::getInstance()->LayoutY(d);
}

zen::Size windowSize()
{
    return zen::Stage::instance().getDesignAreaSize();
}

// A missing or hidden node counts as not hit, so callers can test buttons that may not have been
// built, such as the consent button, without a check of their own.
bool hits(const zen::Node* node, const zen::Touch* touch)
{
    return node != nullptr && node->isVisible() &&
           node->getWorldBoundingBox().containsPoint(touch->getLocation());
}

// A missing child is passed over, so callers need not know whether its sprite was built.
void setShown(zen::Node* parent, int tag, bool shown)
{
    if (zen::Node* child = parent->getChildByTag(tag)) {
        child->setVisible(shown);
    }
}

void playMusic(const char* path, bool loop)
{
    AudioHelper* audio = AudioHelper::getInstance();
    audio->PreloadBGM(path);
    audio->PlayBGM(path, loop);
}

void playEffect(const char* path)
{
    AudioHelper::getInstance()->PlayEffect(path, false);
}

// The sound and develop panels slide in from off screen and take touches once they are in place.
template <class Panel> void slidePanelIn(Panel* panel)
{
    panel->runAction(zen::Sequence::create({
        zen::MoveTo::create(kPanelSlideSeconds, {0, 0}),
        zen::Call::create([panel] { panel->setTouchEnabled(true); }),
    }));
}

// A closing panel takes no touches, slides off to y and goes; gone runs before it is removed.
template <class Panel> void slidePanelOut(Panel* panel, float y, std::function<void()> gone)
{
    // Touches go off before the slide starts, so a tap during its 0.2 s cannot reach a panel that
    // has already finished.
    panel->setTouchEnabled(false);
    panel->runAction(zen::Sequence::create({
        zen::MoveTo::create(kPanelSlideSeconds, {0, y}),
        zen::Hide::create(),
        zen::Call::create(std::move(gone)),
        zen::RemoveSelf::create(),
    }));
}

// A short press on the menu button: up to 1.1 at once, back to 1.0.
zen::Ptr<zen::Action> pressPulse()
{
    return zen::Sequence::create({zen::ScaleTo::create(0.0, 1.1f), zen::ScaleTo::create(0.05, 1.0f)});
}

// This lasts only while the title is out of STEP_IDLE: upkeepIcon shows a loaded strip again on
// the next idle frame. Callers therefore change m_step in the same go.
void hideIcon()
{
    htmlIcon::getInstance()->setVisible(false);
}

void leaveFor(zen::Ptr<zen::Scene> scene)
{
    zen::Stage::instance().replaceScene(zen::FadeTransition::create(kFadeSeconds, scene));
}

} // namespace

zen::Ptr<zen::Scene> TitleScene::scene()
{
    zen::Ptr<zen::Scene> scene = zen::Scene::create();
    zen::Ptr<TitleScene> layer = create();
    layer->setPosition(ApplicationConfig::getInstance()->SceneRootPosition());
    scene->addChild(layer, kSceneTag, kSceneTag);
    return scene;
}

zen::Ptr<TitleScene> TitleScene::create()
{
    zen::Ptr<TitleScene> layer = zen::make<TitleScene>();
    layer->init();
    return layer;
}

// At most 4095 characters fit beside the terminator; longer text is cut there, still terminated.
const char* TitleScene::getMessage()
{
    static char message[kShareBufferSize];
    std::snprintf(message, sizeof message, "%s %s", settings::kShareTitle, settings::kStoreUrl);
    return message;
}

// Builds on getMessage and so rewrites that buffer too, but returns a separate one: the two
// results can be held side by side until the next call.
const char* TitleScene::getMessageTwitter()
{
    static char message[kShareBufferSize];
    const std::string text = std::string(getMessage()) + " #" + settings::kShareTitle;
    std::snprintf(message, sizeof message, "%s", text.c_str());
    return message;
}

TitleScene::TitleScene() = default;

TitleScene::~TitleScene()
{
    // The submit and the children go before the dump below. m_texture_loader is a member, so it is
    // destroyed only after this body, and thus after the dump.
    m_score_api.reset();
    removeAllChildren();
    // What every screen still holds, for a look at leaks between screens.
    TLHelperLoader::getInstance()->DebugPrint();
}

bool TitleScene::init()
{
    const GameData::GAME_KIND kind = DataSystemManager::getInstance()->getData().gameKind;
    const zen::Color4B color = GameData::GetSceneColor(kind, GameData::SCENE_TITLE);
    SetLayerFill(*this, color);

    InterstitialDispatcher::getInstance()->Load();

    m_step = STEP_START;
    schedule([this](float dt) { updateGame(dt); }, "updateGame");

    AddScreenInput(
        *this, [this](const std::vector<zen::Touch*>& t) { onTouchesBegan(t); },
        [this](zen::KeyCode key) { onKeyReleased(key); });

    m_leaving = false;
    m_touch_enabled = true;
    m_menu_open = false;
    m_built_kind = 1;
    updateKind(kind);

    zen::Ptr<zen::SystemLabel> status =
        zen::SystemLabel::create(BaseWebAPI::m_status_str, fonts::kSystem, 16);
    status->setColor(zen::Color3B::WHITE);
    status->setPosition(160, layoutY(383));
    status->setVisible(false);
    addChild(status, TAG_STATUS, TAG_STATUS);
    // At z 12 the dim lies over the art and buttons (0 to 11) and under the loading picture,
    // progress text and status (13 to 15), which stay readable during a score submit.
    zen::Ptr<zen::ColorLayer> dim =
        zen::ColorLayer::create({0, 0, 0, 170}, windowSize().width, windowSize().height);
    dim->setVisible(false);
    addChild(dim, TAG_DIM, TAG_DIM);

    // Has to follow updateKind, which removes these four buttons by tag and does not put them
    // back.
    loadLocalizeImg();

    AudioHelper::getInstance()->PreloadEffect(sounds::kKachi);
    AudioHelper::getInstance()->PreloadEffect(sounds::kHit);
    return true;
}

void TitleScene::updateKind(GameData::GAME_KIND kind)
{
    if (kind == m_built_kind) {
        return;
    }
    // The dim, status, progress text and panels are not in this list, so they outlive a change of
    // kind.
    for (int tag : {TAG_BG_UPPER, TAG_BG_LOWER, TAG_GAME_START, TAG_RANKING, TAG_MENU, TAG_DEVELOP, TAG_SOUND,
                    TAG_TUTORIAL, TAG_REVIEW, TAG_SHARE, TAG_CONSENT, TAG_AD_PLACEHOLDER, TAG_LOADING}) {
        removeChildByTag(tag);
    }
    if (m_built_kind <= 0) {
        removeTextureAtlas(true);
    }
    m_built_kind = kind;
    // Written back to the system data because beginScoreSubmit takes the kind from there when it
    // picks the rankings.
    DataSystemManager::getInstance()->getData().gameKind = kind;
    // The atlases are loaded before the sprites below ask for their pictures by name.
    addTextureAtlas(true);

    if (zen::Sprite* art = AddLayoutSprite(this, "bg_title_0.png", 160, 78, TAG_BG_UPPER)) {
        art->setScale(kArtScale);
    }
    if (zen::Sprite* art = AddLayoutSprite(this, "bg_title_1.png", 160, 407, TAG_BG_LOWER)) {
        art->setScale(kArtScale);
    }
    const char* menuFrames[4] = {"btn_sound.png", "btn_tutorial.png", "btn_review.png", "btn_share.png"};
    // One index ties three things together: the picture, the slot and the tag. For i = 0 that is
    // btn_sound.png at x 182 with tag 2, for i = 3 btn_share.png at x 32 with tag 5. Reordering
    // the Tag values or kMenuSlotX without this list would mix up the buttons. They start hidden,
    // as the menu starts closed.
    for (int i = 0; i < 4; ++i) {
        if (zen::Sprite* button =
                AddLayoutSprite(this, menuFrames[i], kMenuSlotX[i], kMenuSlotD, TAG_SOUND + i)) {
            button->setVisible(false);
        }
    }
    if (GDPRDispatcher::getInstance()->IsEEArea()) {
        AddLayoutSprite(this, "btn_gdpr.png", 27, 304, TAG_CONSENT);
    }
    // The placeholder stands in for the strip until upkeepIcon shows it and removes this sprite;
    // with the strip already up it is not needed.
    if (!htmlIcon::getInstance()->isVisible()) {
        AddLayoutSprite(this, "ad_loading.png", 160, 606, TAG_AD_PLACEHOLDER);
    }
    if (zen::Sprite* loading = AddLayoutSprite(this, "bg_loading.png", 160, 383, TAG_LOADING)) {
        loading->setScaleY(1.3f);
        loading->setVisible(false);
    }
}

void TitleScene::loadLocalizeImg()
{
    AddLayoutSprite(this, "btn_vesko.png", 276, 524, TAG_DEVELOP);
    AddLayoutSprite(this, "btn_gamestart.png", 160, 353, TAG_GAME_START);
    AddLayoutSprite(this, "btn_menu_title.png", 51, 521, TAG_MENU);
    AddLayoutSprite(this, "btn_ranking.png", 160, 421, TAG_RANKING);
}

void TitleScene::addTextureAtlas(bool withCommon)
{
    m_texture_loader.Load("title", "title1", false, false);
    if (withCommon) {
        m_texture_loader.Load("common", "common1", false, false);
    }
}

// Takes the same names and flags as addTextureAtlas; a change to one list has to be made in the
// other.
void TitleScene::removeTextureAtlas(bool withCommon)
{
    m_texture_loader.Release("title", "title1", false, false);
    if (withCommon) {
        m_texture_loader.Release("common", "common1", false, false);
    }
}

// One step is handled per frame, except where a case falls through to the next. The usual path is
// START, ARRIVAL, then WAIT_TRANSITION or a detour by the production panel or the interstitial,
// then MUSIC and IDLE. The closing and leaving steps have no case: there the slide-out callback or
// the scene change carries on.
void TitleScene::updateGame(float dt)
{
    m_timer += dt;
    switch (m_step) {
    case STEP_START:
        m_timer = 0.0f;
        m_step = STEP_ARRIVAL;
        [[fallthrough]];
    case STEP_ARRIVAL: {
        if (m_production_count == 0 && ProductionLayer::isReady()) {
            // The house ad stands for this arrival's advert; the interstitial counter waits.
            m_step = STEP_PRODUCTION_OPEN;
            ++m_production_count;
            break;
        }
        BannerAdDispatcher::getInstance()->SetVisible(1);
        m_step = STEP_WAIT_TRANSITION;
        int& count = CommonGlobal::getInstance()->m_interstitial_count;
        // The count goes up by one per arrival and stops at 3: from 0 it reads 1, 2, 3, and the
        // third arrival may show an interstitial. If none is loaded then, it stays at 3 and the
        // next arrival tries again.
        if (count <= 2) {
            ++count;
        }
        if (InterstitialDispatcher::getInstance()->IsLoaded() && count >= 3) {
            count = 0;
            m_step = STEP_INTERSTITIAL;
        }
        break;
    }
    case STEP_PRODUCTION_OPEN: {
        BannerAdDispatcher::getInstance()->SetVisible(0);
        playMusic(sounds::kKachi, false);
        m_timer = 0.0f;
        m_step = STEP_PRODUCTION_WAIT;
        zen::Ptr<ProductionLayer> production = ProductionLayer::create();
        production->setPosition(0, 0);
        addChild(production, TAG_PRODUCTION, TAG_PRODUCTION);
        m_touch_enabled = false;
        [[fallthrough]];
    }
    case STEP_PRODUCTION_WAIT: {
        auto* production = getChildByTag<ProductionLayer>(TAG_PRODUCTION);
        // A layer that is no longer there is treated as finished, so the title cannot hang in this
        // step with its touches off.
        if (production == nullptr || production->getStep() == ProductionLayer::STEP_FINISHED) {
            m_step = STEP_PRODUCTION_CLOSE;
        }
        break;
    }
    case STEP_PRODUCTION_CLOSE:
        removeChildByTag(TAG_PRODUCTION);
        BannerAdDispatcher::getInstance()->SetVisible(1);
        BannerAdDispatcher::getInstance()->Load();
        // STEP_MUSIC starts the title music only when no BGM is playing, so the sound begun in
        // STEP_PRODUCTION_OPEN is stopped first.
        AudioHelper::getInstance()->StopBGM(true);
        m_touch_enabled = true;
        m_step = STEP_MUSIC;
        break;
    case STEP_SOUND_WAIT: {
        auto* panel = getChildByTag<SoundLayer>(TAG_SOUND_PANEL);
        if (panel != nullptr && panel->getStep() == SoundLayer::STEP_FINISHED) {
            // The step moves on before the slide begins; otherwise the next frame would find the
            // panel still finished and start a second slide. The same holds for the develop panel
            // below.
            m_step = STEP_SOUND_CLOSING;
            endSoundSelect();
        }
        break;
    }
    case STEP_DEVELOP_WAIT: {
        auto* panel = getChildByTag<DevelopLayer>(TAG_DEVELOP_PANEL);
        if (panel != nullptr && panel->getStep() == DevelopLayer::STEP_FINISHED) {
            m_step = STEP_DEVELOP_CLOSING;
            endDevelop();
        }
        break;
    }
    case STEP_INTERSTITIAL:
        // The decision leaves m_step at either INTERSTITIAL_WAIT or WAIT_TRANSITION, and only the
        // first goes on into the wait below.
        decideInterstitial();
        if (m_step != STEP_INTERSTITIAL_WAIT) {
            break;
        }
        [[fallthrough]];
    case STEP_INTERSTITIAL_WAIT:
        if (InterstitialDispatcher::getInstance()->IsClose()) {
            m_step = STEP_INTERSTITIAL_CLOSED;
        }
        break;
    case STEP_INTERSTITIAL_CLOSED:
        m_step = STEP_MUSIC;
        break;
    case STEP_WAIT_TRANSITION:
        if (isTransitionInDone()) {
            m_step = STEP_MUSIC;
        }
        break;
    case STEP_MUSIC:
        // Music that is already running is left to play on rather than started again.
        if (!AudioHelper::getInstance()->IsPlayBGM()) {
            playMusic(sounds::kTitleMusic, true);
        }
        // upkeepIcon asks for a failed page only when m_timer is above 0, so the fall into
        // STEP_IDLE in this same frame cannot trigger a request; the next frame can.
        m_timer = 0.0f;
        m_step = STEP_IDLE;
        [[fallthrough]];
    case STEP_IDLE:
        upkeepIcon();
        break;
    case STEP_SUBMIT_BEGIN:
        beginScoreSubmit();
        [[fallthrough]];
    case STEP_SUBMIT_WAIT:
        pollScoreSubmit(dt);
        break;
    default:
        // A panel is sliding away, or the title is leaving.
        break;
    }
}

// Shows the interstitial only where it will not cut into a title the player already sees. It looks
// at what the stage is running: a slide-in from the left always qualifies, another transition only
// until its incoming scene becomes visible, and a plain scene only if it does not hold a
// TitleScene. Otherwise the step goes to STEP_WAIT_TRANSITION and the arrival continues without an
// ad.
void TitleScene::decideInterstitial()
{
    zen::Scene* running = zen::Stage::instance().getRunningScene();
    bool show = false;
    if (running != nullptr && running->isTransition()) {
        auto* transition = static_cast<zen::TransitionScene*>(running);
        if (transition->getKind() == zen::TransitionKind::SlideInLeft) {
            show = true;
        } else if (!transition->isIncomingVisible()) {
            // The ad covers the screen: what is fading out stays hidden behind it.
            if (zen::Scene* outgoing = transition->getOutgoingScene()) {
                outgoing->setVisible(false);
            }
            show = true;
        }
    } else if (running != nullptr) {
        // The tag alone is not proof, since another layer could carry it, so the cast checks the
        // type as well. It gives null for a missing child too, which counts as no title.
        if (dynamic_cast<TitleScene*>(running->getChildByTag(kSceneTag)) == nullptr) {
            running->setVisible(false);
            show = true;
        }
    }
    if (show) {
        m_step = STEP_INTERSTITIAL_WAIT;
        InterstitialDispatcher::getInstance()->Display();
        CommonGlobal::getInstance()->m_interstitial_count = 0;
    } else {
        m_step = STEP_WAIT_TRANSITION;
    }
}

// Called on idle frames. A strip on screen ends it at once, a loaded one is shown and its
// placeholder removed, and a failed one is requested again. The retry sets m_timer to -1, and
// updateGame adds dt until it is above 0: at 60 frames a second, about 60 frames later. While a
// page is still loading, nothing happens.
void TitleScene::upkeepIcon()
{
    htmlIcon* icon = htmlIcon::getInstance();
    if (icon->isVisible()) {
        return;
    }
    if (icon->isLoadSuccess()) {
        icon->setVisible(true);
        removeChildByTag(TAG_AD_PLACEHOLDER);
    } else if (icon->isLoadFinish() && m_timer > 0.0f) {
        // A page that failed is asked for again, at most once a second.
        m_timer = -1.0f;
        icon->load(CommonGlobal::getInstance()->m_icon_url);
    }
}

// Puts up the dim, loading picture and status, then starts the submit for the rankings of the
// current game kind. The step is no longer STEP_IDLE, so touches are ignored until pollScoreSubmit
// leaves the title.
void TitleScene::beginScoreSubmit()
{
    m_step = STEP_SUBMIT_WAIT;

    zen::Ptr<zen::SystemLabel> progress = zen::SystemLabel::create("", fonts::kSystem, 10);
    progress->setColor(zen::Color3B::WHITE);
    progress->setAnchorPoint({0, 0.5f});
    progress->setPosition(250, layoutY(405));
    addChild(progress, TAG_PROGRESS, TAG_PROGRESS);
    progress->runAction(ConnectingText::Cycle(progress.get(), "TitleSceneScoreSubmit"));

    setShown(this, TAG_DIM, true);
    setShown(this, TAG_LOADING, true);
    setShown(this, TAG_STATUS, true);

    std::vector<DataRankingManager::Kind> kinds;
    for (int kind : RankingData::GetRankingKindList(DataSystemManager::getInstance()->getData().gameKind)) {
        kinds.push_back(static_cast<DataRankingManager::Kind>(kind));
    }
    m_score_api = std::make_unique<AllNeedScoreWebAPI>(kinds, false);
    m_score_api->Begin();
}

// Copies the shared status text to the label each frame and waits until Update returns true. It
// then frees the request and leaves for the information screen if there is information to show,
// else for the ranking screen.
void TitleScene::pollScoreSubmit(float dt)
{
    auto* status = getChildByTag<zen::SystemLabel>(TAG_STATUS);
    if (status != nullptr) {
        status->setString(BaseWebAPI::m_status_str);
    }
    if (m_score_api == nullptr || !m_score_api->Update(dt)) {
        return;
    }
    // Whatever came of it, the title moves on: the ranking screen shows what is known.
    m_score_api.reset();
    removeChildByTag(TAG_PROGRESS);
    // The status text is shared by all the web requests and init gives it to a new status label,
    // so it is emptied here rather than carried into the next title.
    BaseWebAPI::m_status_str.clear();
    if (status != nullptr) {
        status->setString(DictDravik::getInstance()->Find("TitleSceneScoreSubmitted"));
        status->setPosition(160, layoutY(383));
    }
    if (InformationScene::IsExistInformation(false)) {
        replaceInformationScene();
    } else {
        replaceRankingScene();
    }
}

// Touches count only while enabled, not leaving and in STEP_IDLE. Buttons are tested in a fixed
// order and a hit mostly ends the work for that touch; the menu's four buttons are tested only
// while it is open.
void TitleScene::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    if (!m_touch_enabled || m_leaving) {
        return;
    }
    // The leaving flag and the step are checked again for each touch because an earlier one in the
    // same batch may have changed them: with fingers on start and ranking together, only the first
    // in the list takes effect.
    for (const zen::Touch* touch : touches) {
        if (m_leaving) {
            return;
        }
        if (m_step != STEP_IDLE) {
            continue;
        }
        if (hits(getChildByTag(TAG_GAME_START), touch)) {
            MovieRewardDispatcher::getInstance()->Load();
            playEffect(sounds::kMiss);
            // While howtoFlag is not 0 the tutorial comes before the game. The factory passed here
            // is not called; it only makes replaceHowtoScene take the before-game path.
            if (DataSystemManager::getInstance()->getData().howtoFlag != 0) {
                replaceHowtoScene(true, PlayLayer::create);
            } else {
                replaceGameScene();
            }
            continue;
        }
        if (hits(getChildByTag(TAG_RANKING), touch)) {
            // Only the step is set here; the next updateGame starts the submit. Until then the
            // step already keeps further touches out.
            hideIcon();
            playEffect(sounds::kHit);
            m_step = STEP_SUBMIT_BEGIN;
            continue;
        }
        if (hits(getChildByTag(TAG_DEVELOP), touch)) {
            playEffect(sounds::kHit);
            startDevelop();
            continue;
        }
        if (hits(getChildByTag(TAG_MENU), touch)) {
            touchMenu();
        } else if (m_menu_open) {
            // m_menu_open guards these tests because a closing button stays visible for another
            // 0.1 s and would still be hit.
            if (hits(getChildByTag(TAG_SOUND), touch)) {
                playEffect(sounds::kHit);
                startSoundSelect();
                continue;
            }
            if (hits(getChildByTag(TAG_TUTORIAL), touch)) {
                playEffect(sounds::kHit);
                replaceHowtoScene(false, nullptr);
                continue;
            }
            if (hits(getChildByTag(TAG_SHARE), touch)) {
                playEffect(sounds::kHit);
                ShareDispatcher::getInstance()->Share(nullptr, getMessage(), nullptr);
                continue;
            }
            if (hits(getChildByTag(TAG_REVIEW), touch)) {
                playEffect(sounds::kHit);
                CommonDispatcher::getInstance()->UrlOpen(settings::kStoreUrl);
                continue;
            }
        }
        if (hits(getChildByTag(TAG_CONSENT), touch)) {
            GDPRDispatcher::getInstance()->ShowConsentForm();
        }
    }
}

void TitleScene::onKeyReleased(zen::KeyCode key)
{
    if (key == zen::KeyCode::Back) {
        ExitAdDispatcher::getInstance()->Display();
    }
}

void TitleScene::touchMenu()
{
    if (m_menu_open) {
        closeMenu();
        playEffect(sounds::kKachi);
    } else {
        openMenu();
        playEffect(sounds::kHit);
    }
}

// Sends the four buttons from the menu button out to their slots, each growing from 0.1 to 1.2 in
// 0.2 s and settling at 1.0 in another 0.05 s. The menu button stays tinted until closeMenu turns
// it white again.
void TitleScene::openMenu()
{
    zen::Node* menu = getChildByTag(TAG_MENU);
    if (m_menu_open || menu == nullptr) {
        return;
    }
    menu->setColor(kMenuPressed);
    menu->runAction(pressPulse());
    for (int i = 0; i < 4; ++i) {
        zen::Node* button = getChildByTag(TAG_SOUND + i);
        if (button == nullptr) {
            continue;
        }
        // A quick reopen can catch the closing animation still running; its Hide at the end would
        // make the opened button vanish.
        button->stopAllActions();
        button->setPosition(menu->getPosition());
        button->setVisible(true);
        button->setScale(0.1f);
        button->runAction(zen::Spawn::create({
            zen::MoveTo::create(0.1, {kMenuSlotX[i], layoutY(kMenuSlotD)}),
            zen::Sequence::create({zen::ScaleTo::create(0.2, 1.2f), zen::ScaleTo::create(0.05, 1.0f)}),
        }));
    }
    m_menu_open = true;
}

// The reverse of openMenu: the buttons run back to the menu button and hide. m_menu_open changes
// at once, not when the animation ends, so the next tap on the menu opens it again.
void TitleScene::closeMenu()
{
    zen::Node* menu = getChildByTag(TAG_MENU);
    if (!m_menu_open || menu == nullptr) {
        return;
    }
    menu->setColor(zen::Color3B::WHITE);
    menu->runAction(pressPulse());
    for (int i = 0; i < 4; ++i) {
        zen::Node* button = getChildByTag(TAG_SOUND + i);
        if (button == nullptr) {
            continue;
        }
        button->stopAllActions();
        button->setVisible(true);
        // Both parts run side by side: the move takes 0.1 s and then hides the button, halfway
        // through the 0.2 s shrink. The scale and position left behind do not matter, as openMenu
        // sets both anew.
        button->runAction(zen::Spawn::create({
            zen::ScaleTo::create(0.2, 0.1f),
            zen::Sequence::create({zen::MoveTo::create(0.1, menu->getPosition()), zen::Hide::create()}),
        }));
    }
    m_menu_open = false;
}

// The panel starts one window height away and slides to the origin. The title's own touches stay
// off until the callback in endSoundSelect, while the panel gets its touches only once it stands.
void TitleScene::startSoundSelect()
{
    m_step = STEP_SOUND_WAIT;
    zen::Ptr<SoundLayer> panel = SoundLayer::create();
    const float height = windowSize().height;
    panel->setVisible(false);
    panel->setPosition(0, height);
    addChild(panel, TAG_SOUND_PANEL, TAG_SOUND_PANEL);
    m_touch_enabled = false;
    panel->setVisible(true);
    slidePanelIn(panel.get());
}

void TitleScene::endSoundSelect()
{
    auto* panel = getChildByTag<SoundLayer>(TAG_SOUND_PANEL);
    m_timer = 0.0f;
    if (panel == nullptr) {
        return;
    }
    // Input and STEP_IDLE come back together and only after the slide, so no button can be pressed
    // under the moving panel.
    slidePanelOut(panel, windowSize().height, [this] {
        m_touch_enabled = true;
        m_step = STEP_IDLE;
    });
}

// Works like startSoundSelect but comes in from the opposite side, and also hides the icon strip
// and changes the music. STEP_DEVELOP_WAIT keeps upkeepIcon from showing the strip again.
void TitleScene::startDevelop()
{
    hideIcon();
    AudioHelper::getInstance()->StopBGM(false);
    playMusic(sounds::kDevelopMusic, true);
    m_touch_enabled = false;
    m_step = STEP_DEVELOP_WAIT;
    zen::Ptr<DevelopLayer> panel = DevelopLayer::create();
    panel->setPosition(0, -windowSize().height);
    slidePanelIn(panel.get());
    addChild(panel, TAG_DEVELOP_PANEL, TAG_DEVELOP_PANEL);
}

// The title music returns before the panel slides off, whereas the strip comes back only when the
// callback sets STEP_IDLE and upkeepIcon runs again.
void TitleScene::endDevelop()
{
    AudioHelper::getInstance()->StopBGM(false);
    playMusic(sounds::kTitleMusic, true);
    m_timer = 0.0f;
    auto* panel = getChildByTag<DevelopLayer>(TAG_DEVELOP_PANEL);
    if (panel == nullptr) {
        return;
    }
    slidePanelOut(panel, -windowSize().height, [this] {
        m_touch_enabled = true;
        m_step = STEP_IDLE;
    });
}

bool TitleScene::startLeaving()
{
    if (m_leaving) {
        return false;
    }
    hideIcon();
    m_step = STEP_LEAVING;
    m_leaving = true;
    return true;
}

void TitleScene::replaceGameScene()
{
    if (!startLeaving()) {
        return;
    }
    leaveFor(GameScene::scene(PlayLayer::create));
    AudioHelper::getInstance()->StopBGM(true);
}

void TitleScene::replaceRankingScene()
{
    if (startLeaving()) {
        leaveFor(RankingScene::scene());
    }
}

void TitleScene::replaceInformationScene()
{
    if (!startLeaving()) {
        return;
    }
    CommonGlobal::getInstance()->m_information_check = 0;
    leaveFor(InformationScene::scene());
}

// Both conditions are needed for the before-game path; a null factory gives the tutorial that
// returns to the title. Only the before-game path stops the music, so it plays on when the
// tutorial is opened from the menu.
void TitleScene::replaceHowtoScene(bool beforeFirstGame, const LayerFactory& factory)
{
    if (!startLeaving()) {
        return;
    }
    zen::Ptr<zen::Scene> next;
    if (beforeFirstGame && factory) {
        AudioHelper::getInstance()->StopBGM(true);
        next = HowtoScene::scene(HowtoScene::KIND_BEFORE_GAME, nullptr);
        // The game's pause panel shows the strip: it comes loaded afresh.
        htmlIcon::getInstance()->load(CommonGlobal::getInstance()->m_icon_url);
    } else {
        next = HowtoScene::scene(HowtoScene::KIND_FROM_TITLE, nullptr);
    }
    leaveFor(next);
}
