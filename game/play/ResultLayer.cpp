/*
 * Drives the screen shown over a finished game, one step per frame. SetResultInfo stores the
 * scores, builds the panels and picks the route: a new record is first submitted and then leads to
 * the rank-up celebration or to an error with a choice of buttons, while any other result goes
 * straight to the result panel. updateGame acts on m_state; touches and the callbacks at the end
 * of slides and fades hand over by writing m_state, which a later frame picks up. The result panel
 * is the last stop of both routes, and from there the player leaves for the title or a retry,
 * sometimes by way of an interstitial.
 */
#include "play/ResultLayer.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "app/SceneRoot.h"
#include "data/DB_Player.h"
#include "data/DataRankingManager.h"
#include "data/DataSystemManager.h"
#include "platform/CommonDispatcher.h"
#include "platform/InterstitialDispatcher.h"
#include "play/GameScene.h"
#include "ranking/BaseWebAPI.h"
#include "resources/AudioHelper.h"
#include "resources/FontNames.h"
#include "resources/SoundNames.h"
#include "scenes/htmlIcon.h"

#include "engine/Action.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Sprite.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr const char* kSoundRecord = sounds::kUpdateScore2;
constexpr const char* kSoundRank = sounds::kUpdateScore;

constexpr float kFrameDelay = 0.13f;
constexpr float kStarScale = 0.8f;
constexpr float kRankScale = 0.63f;
constexpr float kBestScale = 0.683f;
// Used both where the rank-up panel is parked and where its slide ends, so the slide is purely
// sideways.
constexpr float kRankUpPanelY = 35.0f;
// The constants ending in D are layout values: they go through layoutY before they are used as a
// position.
constexpr float kHouseAdShownD = 599.0f;
constexpr float kHouseAdAwayD = 719.0f;
constexpr float kCelebrationLowD = 680.5f;
constexpr float kCelebrationHighD = 620.5f;
// These three tag actions, not children. The first lets isShowIconAd see that the slide-in is
// still running; the other two sit on the same celebration picture, so that its timing can be
// stopped while it goes on bobbing.
constexpr int kHouseAdInTag = 1;
constexpr int kCelebrationTag = 99;
constexpr int kBobTag = 100;

float layoutY(float d)
{
    return ApplicationConfig::getInstance()->LayoutY(d);
}

// Both ends are included and the count may run downward: 0 to 3 gives frames 0, 1, 2, 3, and 3 to
// 0 gives 3, 2, 1, 0. The end test comes after the append, so first == last still yields one name.
std::vector<std::string> frameNames(const char* format, int first, int last)
{
    std::vector<std::string> names;
    const int step = first <= last ? 1 : -1;
    for (int i = first;; i += step) {
        char name[64];
        std::snprintf(name, sizeof name, format, i);
        names.emplace_back(name);
        if (i == last) {
            break;
        }
    }
    return names;
}

zen::Ptr<zen::Action> loopFrames(const char* format, int first, int last, float delay)
{
    auto animation = zen::FrameAnimation::createWithFrameNames(frameNames(format, first, last), delay);
    return zen::RepeatForever::create(zen::Animate::create(animation));
}

// Hidden and fully transparent, to be brought in with a fade.
void hideClear(zen::Node* node)
{
    if (node != nullptr) {
        node->setVisible(false);
        node->setOpacity(0);
    }
}

// The tag doubles as the z-order. Returns null when the label could not be created, and nothing is
// added then.
zen::BitmapLabel* addLabel(zen::Node* parent, const std::string& text, float x, float d, int tag, float scale)
{
    zen::Ptr<zen::BitmapLabel> label = zen::BitmapLabel::create(text, fonts::kScore);
    if (!label) {
        return nullptr;
    }
    label->setPosition(x, layoutY(d));
    label->setScale(scale);
    parent->addChild(label, tag, tag);
    return label.get();
}

// The two twinkling stars either side of a panel: the right one runs its frames forward, the
// left one is mirrored and runs them backward.
void addStars(zen::Node* parent, float rightX, float leftX, float d, int rightTag, int leftTag)
{
    if (zen::Sprite* right = AddLayoutSprite(parent, "newrecord_stare_0.png", rightX, d, rightTag)) {
        right->setScale(kStarScale);
        right->runAction(loopFrames("newrecord_stare_%d.png", 0, 3, kFrameDelay));
    }
    if (zen::Sprite* left = AddLayoutSprite(parent, "newrecord_stare_0.png", leftX, d, leftTag)) {
        left->setScale(-kStarScale, kStarScale);
        left->runAction(loopFrames("newrecord_stare_%d.png", 3, 0, kFrameDelay));
    }
}

std::string formatRank(int64_t rank)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, rank);
    return text;
}

// Tests only the box, not whether the button is visible, and the point must be in the space of the
// button's parent. A null button is never hit.
bool hits(const zen::Node* button, zen::Vec2 point)
{
    return button != nullptr && button->getBoundingBox().containsPoint(point);
}

} // namespace

zen::Ptr<ResultLayer> ResultLayer::create()
{
    return zen::make<ResultLayer>();
}

ResultLayer::ResultLayer()
    : zen::ColorLayer(GameData::GetSceneColor(DataSystemManager::getInstance()->getData().gameKind,
                                              GameData::SCENE_RESULT))
{
    // A hidden layer does not step its state machine, so no timer, request or sound advances until
    // the layer is shown.
    schedule(
        [this](float dt) {
            if (isVisible()) {
                updateGame(dt);
            }
        },
        "updateGame");
    AddTouchesBegan(*this, [this](const std::vector<zen::Touch*>& all) { onTouchesBegan(all); });

    // Asked for this early so that the ad has a chance to be loaded by the time retry() checks for
    // it.
    InterstitialDispatcher::getInstance()->Load();
    static const char* const kSheets[][2] = {{"common", "common1"}, {"result", "result1"}};
    // A missing sheet is logged and the layer carries on; the code that builds the panels tests
    // its sprites for null before using them.
    for (const auto& sheet : kSheets) {
        if (!m_texture_loader.Load(sheet[0], sheet[1], false, false)) {
            zen::log("ResultLayer: texture sheet %s/%s could not be loaded", sheet[0], sheet[1]);
        }
    }
    addChild(zen::ColorLayer::create({0, 0, 0, 200}), TAG_DIM, TAG_DIM);
    AudioHelper* audio = AudioHelper::getInstance();
    audio->PreloadEffect(kSoundRecord);
    audio->PreloadEffect(kSoundRank);
    audio->PreloadEffect(sounds::kClear);
}

// Deleting a submission still in flight leaves its reply to the request helper, which stores it.
ResultLayer::~ResultLayer() = default;

// Score type 0 is a plain number and type 1 a time in thousandths of a second; any other type
// gives an empty string. For type 1, 12345 becomes 12.345 - 0.0004 = 12.3446, which prints as
// "12.345".
std::string ResultLayer::FormatScore(int value, int scoreType)
{
    char text[32];
    switch (scoreType) {
    case 0:
        std::snprintf(text, sizeof text, "%d", value);
        return text;
    case 1: {
        // Shaved a little so that no time is shown rounded up to a better-looking digit; but a
        // time of 0 stays "0.000", not "-0.000".
        double seconds = value / 1000.0 - 0.0004;
        if (value >= 0 && seconds < 0.0) {
            seconds = 0.0;
        }
        std::snprintf(text, sizeof text, "%.03f", seconds);
        return text;
    }
    default:
        return "";
    }
}

// Looked up afresh on each call instead of being kept, and null when there is no game scene, so
// callers have to test the result.
BasePlayLayer* ResultLayer::playLayer()
{
    GameScene* scene = GameScene::m_g_GameSceneInstance;
    return scene != nullptr ? scene->getPlayLayer() : nullptr;
}

// Falls back to the main ranking when there is no play layer to ask.
DataRankingManager::Kind ResultLayer::rankingKind() const
{
    BasePlayLayer* play = playLayer();
    return play != nullptr ? play->GetRankingKind() : DataRankingManager::RANKING_KIND_MAIN;
}

std::string ResultLayer::formatScore(int value) const
{
    return FormatScore(value, DataRankingManager::GetRankingInfo(rankingKind()).scoreType);
}

// The scores and m_new_record are stored first because both builders read them: the labels are
// formatted from the scores, and the result panel starts hidden for a new record. The record
// panels are built only for a new record, so the states that use them are entered only on that
// route.
void ResultLayer::SetResultInfo(int score, int best, bool newRecord, GameData::GAME_MODE /*mode*/,
                                float /*delay*/)
{
    m_score = score;
    m_best = best;
    m_new_record = newRecord;
    if (m_new_record) {
        m_state = STATE_SUBMIT_BEGIN;
        AudioHelper::getInstance()->PreloadEffect(kSoundRecord);
        createUpdateScoreLayer();
    } else {
        m_state = STATE_RESULT_BEGIN;
    }
    createResultLayer();

    DataSystemManager* systemManager = DataSystemManager::getInstance();
    DataSystem& system = systemManager->getData();
    // This game is counted before the test, so the third result can already ask for a review.
    // requestReview sets the play count back to 0 and raises the review count to 1; the second
    // request then needs 16 further games, and after it neither condition holds any more.
    system.playCount += 1;
    systemManager->Save();
    m_ask_review = (system.playCount >= 3 && system.reviewCount == 0) ||
                   (system.playCount >= 16 && system.reviewCount <= 1);
}

// Builds everything the record route may need up front: the record panel, the loading and error
// pictures, the rank-up panel and the buttons. What belongs to a later step starts hidden, and the
// state machine only reveals it.
void ResultLayer::createUpdateScoreLayer()
{
    zen::Ptr<zen::Layer> record = zen::Layer::create();
    addChild(record, TAG_NEWRECORD_PANEL, TAG_NEWRECORD_PANEL);
    AddLayoutSprite(record, "bg_newrecord.png", 160.0f, 242.0f, TAG_NEWRECORD_BG);
    addLabel(record, formatScore(m_score), 150.0f, 274.0f, TAG_NEWRECORD_TIME, 1.0f);
    addStars(record, 285.0f, 35.0f, 275.0f, TAG_NEWRECORD_STAR_RIGHT, TAG_NEWRECORD_STAR_LEFT);

    if (zen::Sprite* loading = AddLayoutSprite(this, "rank_loading_0.png", 160.0f, 412.0f, TAG_LOADING)) {
        loading->runAction(loopFrames("rank_loading_%d.png", 0, 3, kFrameDelay));
    }
    hideClear(AddLayoutSprite(this, "rank_load_error.png", 160.0f, 403.0f, TAG_LOAD_ERROR));
    hideClear(AddLayoutSprite(this, "btn_next.png", 240.0f, 524.0f, TAG_ERROR_NEXT));
    hideClear(AddLayoutSprite(this, "btn_road_retry.png", 80.0f, 524.0f, TAG_SEND_AGAIN));

    zen::Ptr<zen::Layer> rankUp = zen::Layer::create();
    // Parked 320 units to the side and hidden; showRankUp slides it to x = 0.
    rankUp->setPosition(320.0f, kRankUpPanelY);
    rankUp->setVisible(false);
    addChild(rankUp, TAG_RANKUP_PANEL, TAG_RANKUP_PANEL);
    AddLayoutSprite(rankUp, "bg_rankup.png", 160.0f, 469.0f, TAG_RANKUP_BG);
    if (zen::Sprite* arrows =
            AddLayoutSprite(rankUp, "rankup_arrows0.png", 160.0f, 491.0f, TAG_RANKUP_ARROWS)) {
        arrows->runAction(loopFrames("rankup_arrows%d.png", 0, 2, kFrameDelay));
    }
    addStars(rankUp, 277.0f, 43.0f, 453.0f, TAG_RANKUP_STAR_RIGHT, TAG_RANKUP_STAR_LEFT);
    addLabel(rankUp, "0", 160.0f, 452.0f, TAG_NEW_RANK, kRankScale);

    // The rank before this game: the one the service reported in this run, else the one the
    // player was last told.
    const DataRankingManager::Kind kind = rankingKind();
    // This has to be read before the score is submitted, since fillInRank later takes the new rank
    // from the same DB_Player lookup. A negative rank means there is nothing to show, and the
    // label is left out.
    int64_t previous = 0;
    int64_t previousScore = 0;
    if (!DB_Player::getInstance()->GetPlayerRanking(previous, previousScore, kind)) {
        previous = DataRankingManager::getInstance()->getData(kind).lastInformedRank;
    }
    if (previous >= 0) {
        addLabel(rankUp, formatRank(previous), 160.0f, 532.0f, TAG_PREVIOUS_RANK, kRankScale);
    }

    zen::Ptr<zen::SystemLabel> entries = zen::SystemLabel::create("0", fonts::kSystem, 24.0f);
    // Anchored at its right edge, so a longer count grows to the left; fillInRank moves the icon
    // left to match.
    entries->setAnchorPoint({1.0f, 0.5f});
    entries->setPosition(305.0f, layoutY(600.0f));
    entries->setVisible(false);
    rankUp->addChild(entries, TAG_ENTRIES, TAG_ENTRIES);
    if (zen::Ptr<zen::Sprite> member = zen::Sprite::createWithFrameName("ranking_member_0.png")) {
        member->setVisible(false);
        rankUp->addChild(member, TAG_MEMBER_ICON, TAG_MEMBER_ICON);
    }
    if (zen::Sprite* bar = AddLayoutSprite(rankUp, "ranking_member_1.png", 310.0f, 605.0f, TAG_MEMBER_BAR)) {
        bar->setVisible(false);
    }

    hideClear(AddLayoutSprite(this, "btn_next.png", 160.0f, 604.0f, TAG_RANKUP_NEXT));
}

void ResultLayer::createResultLayer()
{
    zen::Ptr<zen::Layer> panel = zen::Layer::create();
    // The fade in showResultPanel runs on the panel alone; the opacity has to cascade for its
    // buttons, labels and stars to fade with it.
    panel->setOpacityCascades(true);
    addChild(panel, TAG_RESULT_PANEL, TAG_RESULT_PANEL);
    // On the record route the panel waits until showResultPanel. Otherwise it is visible from the
    // start and no fade is run.
    if (m_new_record) {
        hideClear(panel);
    }
    AddLayoutSprite(panel, "bg_result.png", 160.0f, 325.0f, TAG_RESULT_BG);
    AddLayoutSprite(panel, "btn_title.png", 85.0f, 458.0f, TAG_TITLE);
    AddLayoutSprite(panel, "btn_retry.png", 235.0f, 458.0f, TAG_RETRY);
    if (zen::Sprite* frame = AddLayoutSprite(panel, "bg_housead.png", 160.0f, 689.0f, TAG_HOUSEAD_FRAME)) {
        frame->setVisible(false);
    }
    addStars(panel, 275.0f, 45.0f, 254.0f, TAG_RESULT_STAR_RIGHT, TAG_RESULT_STAR_LEFT);
    addLabel(panel, formatScore(m_score), 149.0f, 335.0f, TAG_RESULT_TIME, 1.0f);
    addLabel(panel, formatScore(m_best), 173.0f, 393.0f, TAG_RESULT_BEST, kBestScale);
}

zen::Node* ResultLayer::houseAdFrame() const
{
    zen::Node* panel = getChildByTag(TAG_RESULT_PANEL);
    return panel != nullptr ? panel->getChildByTag(TAG_HOUSEAD_FRAME) : nullptr;
}

// True as soon as the slide-in has been started, not only once the icon is visible.
// STATE_PANEL_WAIT asks this every frame, and without the action test it would start a new
// slide-in in each frame until the first one had finished.
bool ResultLayer::isShowIconAd()
{
    if (htmlIcon::getInstance()->isVisible()) {
        return true;
    }
    zen::Node* frame = houseAdFrame();
    return frame != nullptr && frame->getActionByTag(kHouseAdInTag) != nullptr;
}

// Slides the frame in first and shows the icon only at the end, so the icon never appears outside
// its frame. Does nothing while the page is not loaded or the frame is missing.
void ResultLayer::showIconAd(float delay)
{
    zen::Node* frame = houseAdFrame();
    if (!htmlIcon::getInstance()->isLoadSuccess() || frame == nullptr) {
        return;
    }
    auto bringIn = zen::Sequence::create({
        zen::Delay::create(delay),
        zen::Show::create(),
        zen::MoveTo::create(0.1, {160.0f, layoutY(kHouseAdShownD)}),
        zen::Call::create([] { htmlIcon::getInstance()->setVisible(true); }),
    });
    bringIn->setTag(kHouseAdInTag);
    frame->runAction(bringIn);
}

// A BEGIN state does its work once and moves on, and a WAIT state stays until something happens.
// READY states are set when buttons or pictures have arrived and turn into the WAIT state that
// accepts touches one frame later. Where a case falls through, the next state gets its first step
// in the same frame.
void ResultLayer::updateGame(float dt)
{
    AudioHelper* audio = AudioHelper::getInstance();
    switch (m_state) {
    case STATE_RESULT_BEGIN:
        m_timer = 0.0f;
        m_state = STATE_RESULT_WAIT_READY;
        break;
    case STATE_RESULT_WAIT_READY:
        // The timer stands still until m_ready is set, so the sound and the change to the shown
        // panel come with the first step of positive length after that.
        if (!m_ready) {
            break;
        }
        m_timer += dt;
        if (m_timer > 0.0f) {
            audio->PlayEffect(sounds::kClear, false);
            m_state = STATE_PANEL_SHOWN;
        }
        break;
    case STATE_SUBMIT_BEGIN:
        audio->PlayEffect(kSoundRecord, false);
        m_timer = 0.0f;
        m_state = STATE_SUBMIT_WAIT;
        m_submit_api = std::make_unique<SubmitScoreWebAPI>(rankingKind(), true);
        m_submit_api->Begin();
        [[fallthrough]];
    case STATE_SUBMIT_WAIT: {
        // Moves on only when the request has finished and more than 0.5 s have passed, so a very
        // quick reply does not make the loading picture flash by. A reply after 0.2 s is held
        // until the timer passes 0.5; one after 2 s is used in the same frame.
        m_timer += dt;
        // The request is polled every frame, so its watchdog runs on game time from the start.
        const bool finished = m_submit_api == nullptr || m_submit_api->Update(dt);
        if (!finished || m_timer <= 0.5f) {
            break;
        }
        audio->PreloadEffect(kSoundRank);
        // Both values are copied out because the reset below destroys the request that holds them.
        // Without a request both are 0, which leads to the error state.
        const int code = m_submit_api ? m_submit_api->m_code : 0;
        const int result = m_submit_api ? m_submit_api->m_result : 0;
        m_submit_api.reset();
        if (code != 0 && result == 1) {
            m_state = STATE_RANKUP_BEGIN;
            fillInRank();
        } else if (result == 3) {
            m_state = STATE_RANKUP_BEGIN;
        } else {
            m_state = STATE_ERROR_BEGIN;
        }
        break;
    }
    case STATE_RANKUP_BEGIN:
        // The state is changed before the helper is called, because the helper may set a further
        // state itself when a node is missing. The other way round, that step would be overwritten
        // and the screen would wait for a callback that never comes. The same order is kept for
        // the celebration and the result panel.
        m_state = STATE_RANKUP_SLIDE;
        audio->PlayEffect(kSoundRank, false);
        showRankUp();
        break;
    case STATE_ERROR_BEGIN:
        m_timer = 0.0f;
        m_state = STATE_ERROR_SHOW;
        showSubmitError();
        [[fallthrough]];
    // The error picture stands alone for half a second before the buttons come in.
    case STATE_ERROR_SHOW:
        m_timer += dt;
        if (m_timer > 0.5f) {
            m_state = STATE_ERROR_READY;
            showSubmitChoices();
        }
        break;
    case STATE_ERROR_READY:
        m_state = STATE_ERROR_WAIT;
        break;
    case STATE_CELEBRATION_BEGIN:
        m_state = STATE_CELEBRATION_START;
        audio->PlayEffect(sounds::kClear, false);
        startCelebration();
        break;
    case STATE_CELEBRATION_READY:
        m_state = STATE_CELEBRATION_WAIT;
        break;
    case STATE_CELEBRATION_END:
        m_state = STATE_CELEBRATION_ENDING;
        endCelebration();
        break;
    case STATE_RANKUP_NEXT_READY:
        m_state = STATE_RANKUP_NEXT_WAIT;
        break;
    case STATE_PANEL_BEGIN:
        m_state = STATE_PANEL_FADE;
        showResultPanel();
        break;
    case STATE_PANEL_SHOWN:
        m_state = STATE_PANEL_WAIT;
        // Starting above zero lets a page that has already failed be asked for again at once. Each
        // new request sets the timer to -1, so the next one has to wait until more than a second
        // has been added up.
        m_timer = 0.3f;
        if (m_ask_review) {
            requestReview();
        }
        [[fallthrough]];
    case STATE_PANEL_WAIT: {
        m_timer += dt;
        if (isShowIconAd()) {
            break;
        }
        htmlIcon* icon = htmlIcon::getInstance();
        if (icon->isLoadSuccess()) {
            showIconAd(0.0f);
        } else if (icon->isLoadFinish() && m_timer > 0.0f) {
            // A failed page is asked for again, at most once a second.
            m_timer = -1.0f;
            icon->load(CommonGlobal::getInstance()->m_icon_url);
        }
        break;
    }
    case STATE_RETRY_BEGIN:
        m_state = STATE_RETRY;
        [[fallthrough]];
    case STATE_RETRY:
        retry();
        break;
    // Display is called once, and from this same frame on the dispatcher is polled until the ad is
    // closed.
    case STATE_INTERSTITIAL_SHOW:
        m_state = STATE_INTERSTITIAL_WAIT;
        InterstitialDispatcher::getInstance()->Display();
        [[fallthrough]];
    case STATE_INTERSTITIAL_WAIT:
        if (InterstitialDispatcher::getInstance()->IsClose()) {
            retryAfterInterstitial();
        }
        break;
    default:
        break;
    }
}

// Runs before showRankUp brings the panel in, so the player never sees the numbers change. The new
// rank is written even when the number of entries is unknown; the count, its icon and the bar stay
// hidden below one entry.
void ResultLayer::fillInRank()
{
    int64_t rank = 0;
    int64_t score = 0;
    int64_t entries = 0;
    if (!DB_Player::getInstance()->GetPlayerRanking(rank, score, entries, rankingKind())) {
        return;
    }
    zen::Node* rankUp = getChildByTag(TAG_RANKUP_PANEL);
    if (rankUp == nullptr) {
        return;
    }
    if (auto* label = rankUp->getChildByTag<zen::BitmapLabel>(TAG_NEW_RANK)) {
        label->setString(formatRank(rank));
    }
    if (entries < 1) {
        return;
    }
    const std::string count = formatRank(entries);
    if (auto* label = rankUp->getChildByTag<zen::SystemLabel>(TAG_ENTRIES)) {
        label->setString(count);
        label->setVisible(true);
    }
    if (zen::Node* member = rankUp->getChildByTag(TAG_MEMBER_ICON)) {
        // The icon stands left of the count, further left the more digits the count has.
        const int digits = static_cast<int>(count.size());
        // Each digit after the first moves the icon 12 units to the left: one digit gives 259,
        // five digits give 259 - (120 - 24) / 2 = 211.
        member->setPosition(static_cast<float>(259 - (digits * 24 - 24) / 2), layoutY(601.0f));
        member->setVisible(true);
    }
    if (zen::Node* bar = rankUp->getChildByTag(TAG_MEMBER_BAR)) {
        bar->setVisible(true);
    }
}

void ResultLayer::showRankUp()
{
    if (zen::Node* loading = getChildByTag(TAG_LOADING)) {
        loading->runAction(zen::FadeOut::create(0.1));
    }
    // Without the panel there is no slide whose callback could go on, so the celebration is
    // started directly.
    zen::Node* rankUp = getChildByTag(TAG_RANKUP_PANEL);
    if (rankUp == nullptr) {
        m_state = STATE_CELEBRATION_BEGIN;
        return;
    }
    rankUp->setVisible(true);
    rankUp->runAction(zen::Sequence::create({
        zen::MoveTo::create(0.2, {0.0f, kRankUpPanelY}),
        zen::Delay::create(0.1),
        zen::Call::create([this] { m_state = STATE_CELEBRATION_BEGIN; }),
    }));
}

void ResultLayer::showSubmitError()
{
    if (zen::Node* loading = getChildByTag(TAG_LOADING)) {
        loading->runAction(zen::FadeOut::create(0.1));
    }
    if (zen::Node* error = getChildByTag(TAG_LOAD_ERROR)) {
        error->setVisible(true);
        error->runAction(zen::FadeIn::create(0.1));
    }
}

void ResultLayer::showSubmitChoices()
{
    zen::Node* next = getChildByTag(TAG_ERROR_NEXT);
    if (next != nullptr) {
        next->setVisible(true);
        next->runAction(zen::FadeIn::create(0.3));
    }
    // The count goes up with each tap on the send-again button. That button is offered while the
    // count is 0 or 1 and left hidden from 2 on.
    if (m_submit_retries > 1) {
        // Sent three times: only going on is left, in the middle.
        if (next != nullptr) {
            next->setPositionX(160.0f);
        }
        return;
    }
    if (zen::Node* again = getChildByTag(TAG_SEND_AGAIN)) {
        again->setVisible(true);
        again->runAction(zen::FadeIn::create(0.3));
    }
}

// The fades are stopped before the nodes are cleared; a fade-in still running would raise the
// opacity again. The nodes are hidden and not removed, because a failed resend shows them once
// more.
void ResultLayer::hideSubmitChoices()
{
    for (int tag : {TAG_ERROR_NEXT, TAG_SEND_AGAIN, TAG_LOAD_ERROR}) {
        if (zen::Node* node = getChildByTag(tag)) {
            node->stopAllActions();
            hideClear(node);
        }
    }
}

// Puts the pictures in a row 39 units apart (x = 23, 62, 101 and so on) and gives each its own
// timed sequence. Only picture 0 writes m_state, so the whole row causes one change to READY and
// one to END.
void ResultLayer::startCelebration()
{
    for (int i = 0; i < kCelebrationCount; ++i) {
        zen::Ptr<zen::Sprite> picture = zen::Sprite::createWithFrameName("rankup_picture_0.png");
        if (!picture) {
            continue;
        }
        const float x = 23.0f + 39.0f * static_cast<float>(i);
        picture->setPosition(x, layoutY(kCelebrationLowD));
        addChild(picture, TAG_CELEBRATION_FIRST + i, TAG_CELEBRATION_FIRST + i);
        zen::Sprite* sprite = picture.get();
        auto startBobbing = [this, sprite, i] {
            auto bob = zen::RepeatForever::create(zen::Sequence::create({
                zen::MoveBy::create(0.1, {0.0f, 3.0f}),
                zen::MoveBy::create(0.1, {0.0f, -3.0f}),
            }));
            // Tagged apart from the timing sequence, so that endCelebration can stop the bobbing
            // and leave the frame animation running while the picture moves away.
            bob->setTag(kBobTag);
            sprite->runAction(bob);
            sprite->runAction(loopFrames("rankup_picture_%d.png", 0, 3, 0.04f));
            if (i == 0) {
                m_state = STATE_CELEBRATION_READY;
            }
        };
        // An even picture arrives after 0.1 s and bobs for 3.5 s; an odd one starts bobbing 0.1 s
        // later, which keeps neighbours out of step.
        auto celebration = zen::Sequence::create({
            zen::MoveTo::create(0.1, {x, layoutY(kCelebrationHighD)}),
            zen::Delay::create(i % 2 == 1 ? 0.1 : 0.0),
            zen::Call::create(startBobbing),
            zen::Delay::create(3.5),
            zen::Call::create([this, i] {
                if (i == 0) {
                    m_state = STATE_CELEBRATION_END;
                }
            }),
        });
        celebration->setTag(kCelebrationTag);
        picture->runAction(celebration);
    }
    // Picture 0 carries the state changes. If it could not be created, no callback would end the
    // celebration, so it is ended here.
    if (getChildByTag(TAG_CELEBRATION_FIRST) == nullptr) {
        m_state = STATE_CELEBRATION_END;
    }
}

// Reached both when picture 0 runs out of time and when the player taps. Pictures that were never
// created are skipped, and the others remove themselves 0.3 s after this call.
void ResultLayer::endCelebration()
{
    for (int tag = TAG_CELEBRATION_FIRST; tag <= TAG_CELEBRATION_LAST; ++tag) {
        zen::Node* picture = getChildByTag(tag);
        if (picture == nullptr) {
            continue;
        }
        // The bobbing moves the same position as the slide below, so it has to stop first.
        picture->stopAllActionsByTag(kBobTag);
        picture->runAction(zen::Sequence::create({
            zen::MoveTo::create(0.1, {picture->getPositionX(), layoutY(kCelebrationLowD)}),
            zen::Delay::create(0.2),
            zen::RemoveSelf::create(),
        }));
    }
    // The button accepts taps only after its fade, since the READY state is set by the callback at
    // the end. Without a button the state is set at once.
    zen::Node* next = getChildByTag(TAG_RANKUP_NEXT);
    if (next == nullptr) {
        m_state = STATE_RANKUP_NEXT_READY;
        return;
    }
    next->setVisible(true);
    next->runAction(zen::Sequence::create({
        zen::FadeIn::create(0.3),
        zen::Call::create([this] { m_state = STATE_RANKUP_NEXT_READY; }),
    }));
}

// Both ends of the record route arrive here, after the rank-up as well as after a failed
// submission. The record and rank-up nodes are removed at once, while the panel is still fading
// in.
void ResultLayer::showResultPanel()
{
    zen::Node* panel = getChildByTag(TAG_RESULT_PANEL);
    if (panel != nullptr) {
        panel->setVisible(true);
        panel->runAction(zen::Sequence::create({
            zen::FadeIn::create(0.18),
            zen::Call::create([this] { m_state = STATE_PANEL_SHOWN; }),
        }));
    } else {
        m_state = STATE_PANEL_SHOWN;
    }
    for (int tag : {TAG_NEWRECORD_PANEL, TAG_RANKUP_PANEL, TAG_RANKUP_NEXT}) {
        removeChildByTag(tag);
    }
}

// Raising the review count and clearing the play count together restart the thresholds tested in
// SetResultInfo. m_ask_review stays set, and retry() relies on that to leave out the interstitial.
void ResultLayer::requestReview()
{
    CommonDispatcher::getInstance()->Review();
    DataSystemManager* systemManager = DataSystemManager::getInstance();
    DataSystem& system = systemManager->getData();
    system.reviewCount += 1;
    systemManager->Save();
    system.playCount = 0;
    systemManager->Save();
}

void ResultLayer::retry()
{
    // Every second retry shows an interstitial, unless this result has just asked for a review.
    int& count = CommonGlobal::getInstance()->m_interstitial_count;
    // The count lives in CommonGlobal and so carries over from one result to the next. It stops at
    // 2: if no ad is loaded on the second retry, it stays there and the next retry with a loaded
    // ad shows one. Showing an ad sets it back to 0.
    if (count <= 1) {
        count += 1;
    }
    AudioHelper* audio = AudioHelper::getInstance();
    if (InterstitialDispatcher::getInstance()->IsLoaded() && !m_ask_review && count > 1) {
        count = 0;
        // The music is paused only if it was playing, and the flag makes retryAfterInterstitial
        // resume only what was paused here.
        if (audio->IsPlayBGM()) {
            audio->PauseBGM();
            m_bgm_paused = true;
        }
        m_state = STATE_INTERSTITIAL_SHOW;
    } else {
        if (BasePlayLayer* play = playLayer()) {
            play->RetryGame(0.0f);
        }
        m_state = STATE_LEFT;
    }
    audio->PlayEffect(sounds::kHit, false);
}

void ResultLayer::retryAfterInterstitial()
{
    AudioHelper* audio = AudioHelper::getInstance();
    if (m_bgm_paused) {
        audio->ResumeBGM();
        m_bgm_paused = false;
    }
    if (BasePlayLayer* play = playLayer()) {
        play->RetryGame(0.0f);
    }
    audio->PlayEffect(sounds::kHit, false);
    m_state = STATE_LEFT;
}

// The icon is hidden at once and only the frame slides out. Its actions are stopped first because
// a slide-in still under way would end by making the icon visible again.
void ResultLayer::moveHouseAdAway()
{
    htmlIcon::getInstance()->setVisible(false);
    zen::Node* frame = houseAdFrame();
    if (frame == nullptr) {
        return;
    }
    frame->stopAllActions();
    const float panelY = frame->getParent()->getPositionY();
    frame->runAction(zen::MoveTo::create(0.2, {frame->getPositionX(), layoutY(kHouseAdAwayD + panelY)}));
}

// The state is read again for each touch, so after one finger has pressed a button the other
// touches of the same event meet the new state. Two fingers on title and retry therefore trigger
// only the first.
void ResultLayer::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    if (!m_ready || !isVisible()) {
        return;
    }
    AudioHelper* audio = AudioHelper::getInstance();
    zen::Node* panel = getChildByTag(TAG_RESULT_PANEL);
    for (const zen::Touch* touch : touches) {
        const zen::Vec2 point = worldToNode(touch->getLocation());
        switch (m_state) {
        case STATE_ERROR_WAIT: {
            const zen::Node* again = getChildByTag(TAG_SEND_AGAIN);
            // The visibility test matters after the last permitted resend: the button is hidden
            // then but still has its box.
            if (again != nullptr && again->isVisible() && hits(again, point)) {
                audio->PlayEffect(sounds::kHit, false);
                m_state = STATE_SUBMIT_BEGIN;
                m_submit_retries += 1;
                // showSubmitError faded the loading picture out; it is made opaque again for the
                // new request.
                if (zen::Node* loading = getChildByTag(TAG_LOADING)) {
                    loading->setOpacity(255);
                }
                hideSubmitChoices();
            } else if (hits(getChildByTag(TAG_ERROR_NEXT), point)) {
                audio->PlayEffect(sounds::kHit, false);
                m_state = STATE_PANEL_BEGIN;
                hideSubmitChoices();
            }
            break;
        }
        // A tap anywhere cuts the celebration short. The timing sequences must be stopped, or the
        // last callback of picture 0 would set the END state a second time later on and throw the
        // screen back from a further step.
        case STATE_CELEBRATION_WAIT:
            m_state = STATE_CELEBRATION_END;
            for (int tag = TAG_CELEBRATION_FIRST; tag <= TAG_CELEBRATION_LAST; ++tag) {
                if (zen::Node* picture = getChildByTag(tag)) {
                    picture->stopAllActionsByTag(kCelebrationTag);
                }
            }
            break;
        case STATE_RANKUP_NEXT_WAIT:
            if (hits(getChildByTag(TAG_RANKUP_NEXT), point)) {
                audio->PlayEffect(sounds::kHit, false);
                m_state = STATE_PANEL_BEGIN;
                rememberRank();
            }
            break;
        case STATE_PANEL_WAIT: {
            if (panel == nullptr) {
                break;
            }
            // The title and retry buttons are children of the panel, so the touch is converted to
            // the panel's space and not to the layer's.
            const zen::Vec2 inPanel = panel->worldToNode(touch->getLocation());
            if (hits(panel->getChildByTag(TAG_TITLE), inPanel)) {
                m_state = STATE_LEFT;
                audio->StopAllEffects();
                audio->StopBGM(false);
                if (BasePlayLayer* play = playLayer()) {
                    play->ReturnTitle();
                }
                audio->PlayEffect(sounds::kHit, false);
                moveHouseAdAway();
            } else if (hits(panel->getChildByTag(TAG_RETRY), inPanel)) {
                audio->StopAllEffects();
                m_state = STATE_RETRY_BEGIN;
                moveHouseAdAway();
            }
            break;
        }
        default:
            break;
        }
    }
}

// Called when the player leaves the rank-up screen. The stored rank also serves
// createUpdateScoreLayer as the previous rank when DB_Player has none to give. If no rank is
// known, the old record is left as it is.
void ResultLayer::rememberRank()
{
    // So that the information screen does not announce this change again.
    const DataRankingManager::Kind kind = rankingKind();
    int64_t rank = 0;
    int64_t score = 0;
    if (!DB_Player::getInstance()->GetPlayerRanking(rank, score, kind)) {
        return;
    }
    DataRankingManager* rankings = DataRankingManager::getInstance();
    DataRanking& record = rankings->getData(kind);
    record.lastInformedRank = rank;
    record.lastInformedScore = score;
    rankings->Save(kind);
}
