/*
 * Runs one game as a state machine that updateGame advances: wait for the scene to enter, start
 * the music, count down, play, then end in a miss, a time over or a result. During play,
 * pushAttack compares each shot with the next target and sets the miss or cleared state, which the
 * next update acts on. The countdown's callbacks and the pause, retry and title calls from the
 * overlays write the same m_state. initLocal builds the field both for the first game and for
 * every retry.
 */
#include "play/PlayLayer.h"

#include "app/ApplicationConfig.h"
#include "app/SceneRoot.h"
#include "data/DB_Ranking.h"
#include "data/DataPlayerManager.h"
#include "data/DataRankingManager.h"
#include "play/GameoverLayer.h"
#include "play/PauseLayer.h"
#include "play/ResultLayer.h"
#include "play/TimeoverLayer.h"
#include "resources/AudioHelper.h"
#include "resources/FontNames.h"
#include "resources/SoundNames.h"

#include "engine/Action.h"
#include "engine/Device.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Distances from the top of the layout.
constexpr float kSlotLowestD = 432.0f;
constexpr float kSlotStepD = 60.0f;
// Negative, so waiting targets stand 48 above the top of the layout.
constexpr float kWaitingD = -48.0f;
constexpr float kLeftTargetX = 101.0f;
constexpr float kTargetSpacingX = 118.0f;

constexpr float kMoveSeconds = 0.06f;
// Tag of a target's move down the column, so that a newer move replaces an unfinished one
// without cutting the target's fade-in short.
constexpr int kMoveActionTag = 1;

constexpr float kShotAreaDrop = 20.0f;

float layoutY(float d)
{
    return ApplicationConfig::getInstance()->LayoutY(d);
}

float windowHeight()
{
    return zen::Stage::instance().getDesignAreaSize().height;
}

} // namespace

// Loading can fail, so it is done in init() and a failure becomes null here, which
// GameScene::scene logs.
zen::Ptr<zen::Layer> PlayLayer::create()
{
    auto layer = zen::make<PlayLayer>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

// The layer does not own this record. setScore writes the best time through the pointer before
// saveData asks the manager to save.
PlayLayer::PlayLayer()
    : m_player_data(&DataPlayerManager::getInstance()->getData(DataPlayer::DATA_KIND_MAIN))
{
}

PlayLayer::~PlayLayer() = default;

// Holds what is done once per layer. A retry calls only initLocal, since running this again would
// register the update and touch callbacks a second time.
bool PlayLayer::init()
{
    setColor({0, 0, 0});
    setOpacity(255);
    schedule([this](float dt) { updateGame(dt); }, "updateGame");

    AddTouchesBegan(*this, [this](const std::vector<zen::Touch*>& all) { onTouchesBegan(all); });

    static const char* const kSheets[][2] = {
        {"common", "common1"}, {"game", "game1"}, {"game", "game2"}, {"game", "game3"}};
    // The sheets have to be loaded before initLocal, which creates its sprites from frame names.
    for (const auto& sheet : kSheets) {
        if (!m_texture_loader.Load(sheet[0], sheet[1], false, false)) {
            zen::log("PlayLayer: texture sheet %s/%s could not be loaded", sheet[0], sheet[1]);
            return false;
        }
    }

    AudioHelper* audio = AudioHelper::getInstance();
    audio->PreloadEffect(sounds::kGo);
    audio->PreloadEffect(sounds::kHit);
    audio->PreloadEffect(sounds::kKachi);
    audio->PreloadEffect(sounds::kMiss);
    audio->PreloadBGM(sounds::kPlayMusic);
    audio->PreloadEffect(sounds::kUpdateScore2);

    initLocal();
    return true;
}

namespace {

// A sprite from a frame at (x, d) of the layout, added with z-order and tag `tag`. Null (logged by
// the sprite) when the frame is not loaded; the game goes on without it.
zen::Sprite* addSprite(zen::Node* parent, const char* frame, float x, float d, int tag, float scale = 1.0f)
{
    zen::Sprite* sprite = AddLayoutSprite(parent, frame, x, d, tag);
    if (sprite != nullptr) {
        sprite->setScale(scale);
    }
    return sprite;
}

zen::BitmapLabel* addLabel(zen::Node* parent, const char* text, float x, float d, int tag)
{
    zen::Ptr<zen::BitmapLabel> label = zen::BitmapLabel::create(text, fonts::kScore);
    if (!label) {
        return nullptr;
    }
    label->setPosition(x, layoutY(d));
    label->setScale(0.45f);
    label->setColor({255, 0, 0});
    parent->addChild(label, tag, tag);
    return label.get();
}

// A label that could not be created is passed over, so callers need no check of their own.
void setLabel(zen::Node* parent, int tag, const std::string& text)
{
    if (auto* label = parent->getChildByTag<zen::BitmapLabel>(tag)) {
        label->setString(text);
    }
}

} // namespace

// Resets every value of a game and adds its children. The layer must have no children from an
// earlier game, because tags are used to find them; STATE_RETRY therefore clears the layer first.
void PlayLayer::initLocal()
{
    m_new_record = false;
    m_start_delay = 0.0f;
    m_bgm_was_playing = false;
    m_target_count = kTargetCount;
    m_hit_count = 0;
    m_state = STATE_WAIT_ENTER;
    m_saved_state = STATE_WAIT_ENTER;
    m_elapsed = 0.0f;
    m_time_limit = 100.0f;
    m_timer = 0.0f;
    m_score = 0;

    createGameData();

    // Each child's tag is also its z-order, so the order of the tags decides what covers what.
    // That is why the targets can be added before the backgrounds.
    addSprite(this, "bg_game_0.png", 160.0f, 112.5f, TAG_BG_UPPER, 1.25f);
    // A window taller than the layout shows the band above its top, where the waiting targets
    // of the column stand: that band stays as black as the scene.
    const float layoutTop = layoutY(0.0f);
    const zen::Size area = zen::Stage::instance().getDesignAreaSize();
    if (area.height > layoutTop) {
        auto mask = zen::ColorLayer::create({0, 0, 0, 255}, area.width, area.height - layoutTop);
        mask->setPosition(0.0f, layoutTop);
        addChild(mask, TAG_TALL_MASK, TAG_TALL_MASK);
    }
    addSprite(this, "bg_game_1.png", 160.0f, 413.0f, TAG_BG_LOWER, 1.25f);
    addSprite(this, "btn_menu_game.png", 302.0f, 157.0f, TAG_PAUSE_BUTTON);
    addSprite(this, "shotbtn_left.png", 86.0f, 539.0f, TAG_SHOT_LEFT);
    addSprite(this, "shotbtn_right.png", 234.0f, 539.0f, TAG_SHOT_RIGHT);
    addLabel(this, "0.000", 108.0f, 169.0f, TAG_TIME_LABEL);
    // This start text has to agree with kTargetCount, as pushAttack writes the real number only
    // from the first hit on.
    addLabel(this, "100", 213.0f, 169.0f, TAG_REMAIN_LABEL);

    zen::Ptr<PauseLayer> pause = PauseLayer::create();
    pause->setVisible(false);
    addChild(pause, TAG_PAUSE, TAG_PAUSE);
}

// The numeric value of the side picks the column: 0 gives x = 101 and 1 gives 219. Slot 0 is the
// lowest, at 432 from the top; slot 2 is at 432 - 120 = 312.
zen::Vec2 PlayLayer::SlotPosition(PlayLayerTargetKind side, int slot)
{
    return {kLeftTargetX + kTargetSpacingX * static_cast<float>(side),
            layoutY(kSlotLowestD - kSlotStepD * static_cast<float>(slot))};
}

void PlayLayer::createGameData()
{
    for (auto& target : m_targets) {
        // A draw of 50 or more gives a right target, 49 or less a left one.
        target = zen::randomInt(0, 100) > 49 ? TARGET_RIGHT : TARGET_LEFT;
    }
    for (int i = 0; i < kTargetCount; ++i) {
        const bool right = m_targets[i] == TARGET_RIGHT;
        zen::Ptr<zen::Sprite> sprite = zen::Sprite::createWithFrameName(right ? "target_right.png" : "target_left.png");
        if (!sprite) {
            continue;
        }
        sprite->setVisible(false);
        // The first kSlotCount targets start in their slots, transparent, for displayTargetStart
        // to fade in. The others keep full opacity and wait above the layout in their own column,
        // so that later moves are purely vertical.
        if (i < kSlotCount) {
            sprite->setPosition(SlotPosition(m_targets[i], i));
            sprite->setOpacity(0);
        } else {
            sprite->setPosition(SlotPosition(m_targets[i], 0).x, layoutY(kWaitingD));
        }
        addChild(sprite, TAG_TARGET_FIRST + i, TAG_TARGET_FIRST + i);
    }
}

// The fade takes 1.0 second but the last countdown picture only 0.7, so play can begin while the
// targets are still fading in.
void PlayLayer::displayTargetStart()
{
    for (int tag = TAG_TARGET_FIRST; tag < TAG_TARGET_FIRST + kSlotCount; ++tag) {
        if (zen::Node* target = getChildByTag(tag)) {
            target->setVisible(true);
            target->runAction(zen::FadeIn::create(1.0));
        }
    }
}

bool PlayLayer::IsFinishGame()
{
    return m_state == STATE_FINISHED;
}

bool PlayLayer::IsPauseGame()
{
    return m_state == STATE_PAUSED;
}

void PlayLayer::ResumeGame(bool retry)
{
    resumeGame(retry);
}

void PlayLayer::ReturnTitle()
{
    AudioHelper::getInstance()->StopAll(false);
    // Nothing leaves from here: GameScene::update sees the finished state through IsFinishGame()
    // and replaces the scene.
    m_state = STATE_FINISHED;
}

// Only records the request. The callers are touch handlers of overlays that are children of this
// layer, and they still write their own members after this call, so removing the children here
// would destroy them while they run.
void PlayLayer::RetryGame(float delay)
{
    // The layer itself may be paused, by the pause panel or an end overlay, and has to run again
    // for updateGame to reach STATE_RETRY.
    ResumeGame(true);
    m_start_delay = delay;
    m_state = STATE_RETRY;
}

GameData::GAME_MODE PlayLayer::GetMode()
{
    return 0;
}

DataRankingManager::Kind PlayLayer::GetRankingKind()
{
    return DataRankingManager::RANKING_KIND_MAIN;
}

DataPlayer::DataKind PlayLayer::GetDataKind()
{
    return DataPlayer::DATA_KIND_MAIN;
}

PauseLayer* PlayLayer::getPauseLayer() const
{
    return getChildByTag<PauseLayer>(TAG_PAUSE);
}

void PlayLayer::updateGame(float dt)
{
    switch (m_state) {
    case STATE_WAIT_ENTER:
        if (!isTransitionInDone()) {
            return;
        }
        m_timer = 0.0f;
        m_state = STATE_MUSIC;
        [[fallthrough]];
    case STATE_MUSIC:
        m_timer += dt;
        if (m_timer > 0.0f) {
            AudioHelper* audio = AudioHelper::getInstance();
            // After a retry from the pause panel the resumed music may still be playing; it then
            // plays on instead of starting over.
            if (!audio->IsPlayBGM()) {
                audio->PlayBGM(sounds::kPlayMusic, true);
            }
            m_state = STATE_DELAY_BEGIN;
        }
        break;
    case STATE_DELAY_BEGIN:
        m_state = STATE_DELAY;
        [[fallthrough]];
    case STATE_DELAY:
        m_timer += dt;
        // m_timer continues from STATE_MUSIC, so the delay includes that last frame. With a delay
        // of 0 the test passes on the first update here.
        if (m_timer > m_start_delay) {
            m_state = STATE_COUNT_3;
        }
        break;
    case STATE_COUNT_3:
        // The waiting state must be set before the call: when the picture is missing,
        // showCountdown moves straight to the next state, and setting it afterwards would leave
        // the countdown stuck.
        m_state = STATE_COUNT_3_WAIT;
        showCountdown("count3.png", STATE_COUNT_2, false);
        break;
    case STATE_COUNT_2:
        m_state = STATE_COUNT_2_WAIT;
        showCountdown("count2.png", STATE_COUNT_1, false);
        break;
    case STATE_COUNT_1:
        m_state = STATE_COUNT_1_WAIT;
        showCountdown("count1.png", STATE_PLAY_BEGIN, true);
        displayTargetStart();
        break;
    case STATE_PLAY_BEGIN:
        m_timer = 0.0f;
        m_state = STATE_PLAY;
        [[fallthrough]];
    case STATE_PLAY:
        m_timer += dt;
        if (addTime(dt)) {
            timeoverGame();
        }
        break;
    case STATE_MISS: {
        zen::vibrate(0.1f);
        // Makes the block run once per miss. The fall-through then starts counting the 0.7 seconds
        // before the game over overlay in the same frame.
        m_state = STATE_MISS_WAIT;
        m_timer = 0.0f;
        AudioHelper* audio = AudioHelper::getInstance();
        audio->StopBGM(false);
        audio->PlayEffect(sounds::kMiss, false);
        addSprite(this, "bg_gameover_0.png", 160.0f, 86.0f, TAG_GAMEOVER_BG_0, 1.25f);
        addSprite(this, "bg_gameover_1.png", 160.0f, 415.0f, TAG_GAMEOVER_BG_1, 1.25f);
        [[fallthrough]];
    }
    case STATE_MISS_WAIT:
        m_timer += dt;
        if (m_timer > 0.7f) {
            gameoverGame();
        }
        break;
    case STATE_CLEARED:
        m_timer = 0.0f;
        // The order matters: setScore updates the best time, saveData stores it, and resultGame
        // shows both together with the new-record flag.
        m_new_record = setScore();
        saveData();
        resultGame();
        m_timer += dt;
        break;
    case STATE_RESULT_WAIT:
        m_timer += dt;
        break;
    case STATE_RETRY: {
        // Takes away the overlays, the old pause panel and any unfinished countdown, so that
        // initLocal can use the same tags again.
        removeAllChildren(true);
        // initLocal sets m_start_delay to 0, so the delay given to RetryGame is carried across it.
        const float delay = m_start_delay;
        initLocal();
        m_start_delay = delay;
        break;
    }
    default:
        break;
    }
}

// Shows one picture for 0.7 seconds, 0.4 growing and 0.3 fading, and then enters nextState. The
// state change hangs on the sprite's action, so pausing the sprite also holds the countdown.
void PlayLayer::showCountdown(const char* frameName, int nextState, bool go)
{
    removeChildByTag(TAG_COUNTDOWN, true);
    zen::Ptr<zen::Sprite> sprite = zen::Sprite::createWithFrameName(frameName);
    if (!sprite) {
        // Without the picture the countdown still has to reach the play state.
        m_state = nextState;
        return;
    }
    sprite->setPosition(160.0f, layoutY(385.0f));
    sprite->setScale(0.0f);
    sprite->runAction(zen::Sequence::create({
        zen::EaseInOut::create(zen::ScaleTo::create(0.4, 2.3f), 3.0f),
        zen::FadeOut::create(0.3),
        zen::Call::create([this, nextState, go] {
            m_state = nextState;
            if (go) {
                AudioHelper::getInstance()->PlayEffect(sounds::kGo, false);
            }
        }),
    }));
    addChild(sprite, TAG_COUNTDOWN, TAG_COUNTDOWN);
}

bool PlayLayer::inShotArea(int buttonTag, zen::Vec2 point) const
{
    const zen::Node* button = getChildByTag(buttonTag);
    if (button == nullptr) {
        return false;
    }
    zen::Rect box = button->getBoundingBox();
    // The area starts 20 below the button and is twice as high. A button from y = 10 to 60 takes
    // touches from -10 to 90.
    zen::Rect area(box.getMinX(), box.getMinY() - kShotAreaDrop, box.size.width, box.size.height * 2.0f);
    return area.containsPoint(point);
}

void PlayLayer::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    // Relies on the numeric order of the states: those above STATE_MISS_WAIT ignore every touch,
    // the pause button included. The paused test also keeps pauseGame from saving STATE_PAUSED as
    // the state to return to.
    if (IsPauseGame() || m_state > STATE_MISS_WAIT) {
        return;
    }
    // Checked before the test for STATE_PLAY, so pausing is not limited to play itself, and a
    // touch on it wins over a shot in the same batch.
    if (const zen::Node* pauseButton = getChildByTag(TAG_PAUSE_BUTTON); pauseButton && pauseButton->isVisible()) {
        for (const zen::Touch* touch : touches) {
            if (pauseButton->getBoundingBox().containsPoint(worldToNode(touch->getLocation()))) {
                pauseGame();
                return;
            }
        }
    }
    if (m_state != STATE_PLAY) {
        return;
    }
    for (const zen::Touch* touch : touches) {
        const zen::Vec2 point = worldToNode(touch->getLocation());
        PlayLayerTargetKind shot;
        if (inShotArea(TAG_SHOT_LEFT, point)) {
            shot = TARGET_LEFT;
        } else if (inShotArea(TAG_SHOT_RIGHT, point)) {
            shot = TARGET_RIGHT;
        } else {
            continue;
        }
        if (!m_touch_util.CheckMissTap(point, touch->getId())) {
            pushAttack(shot);
        }
        // The first touch in a shot area ends the loop even when CheckMissTap turned it down, so
        // one batch fires at most one shot.
        return;
    }
}

void PlayLayer::pushAttack(PlayLayerTargetKind kind)
{
    const bool right = kind == TARGET_RIGHT;
    if (auto* button = getChildByTag<zen::Sprite>(right ? TAG_SHOT_RIGHT : TAG_SHOT_LEFT)) {
        const char* pattern = right ? "shot_right%d.png" : "shot_left%d.png";
        std::vector<std::string> frames;
        for (int n = 0; n < 2; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, pattern, n);
            frames.emplace_back(name);
        }
        const char* rest = right ? "shotbtn_right.png" : "shotbtn_left.png";
        // After two frames of 0.1 second each, the resting picture is put back, as the animation
        // would otherwise leave its own frame on the button.
        button->runAction(zen::Sequence::create({
            zen::Animate::create(zen::FrameAnimation::createWithFrameNames(frames, 0.1f, 1)),
            zen::Call::create([button, rest] { button->setFrameName(rest); }),
        }));
    }

    // Keeps the index into m_targets below the target count.
    if (m_hit_count >= m_target_count) {
        return;
    }
    // Targets are shot in order, so the number of hits is also the index of the next one: after 7
    // hits, m_targets[7] decides. A wrong shot leaves the count and the column as they are.
    if (m_targets[m_hit_count] != kind) {
        m_state = STATE_MISS;
        return;
    }

    AudioHelper::getInstance()->PlayEffect(sounds::kHit, false);
    removeChildByTag(TAG_TARGET_FIRST + m_hit_count, true);
    m_hit_count += 1;
    setLabel(this, TAG_REMAIN_LABEL, std::to_string(std::max(m_target_count - m_hit_count, 0)));

    // Moves the k-th remaining target to slot k. After the first hit, target 1 goes to slot 0 and
    // target 2 to slot 1, while the one entering the top slot comes from the waiting position and
    // is made visible here.
    for (int k = 0; k < kSlotCount && m_hit_count + k < kTargetCount; ++k) {
        const int index = m_hit_count + k;
        zen::Node* target = getChildByTag(TAG_TARGET_FIRST + index);
        if (target == nullptr) {
            continue;
        }
        target->setVisible(true);
        target->stopActionByTag(kMoveActionTag);
        zen::Ptr<zen::MoveTo> move = zen::MoveTo::create(kMoveSeconds, SlotPosition(m_targets[index], k));
        move->setTag(kMoveActionTag);
        target->runAction(move);
    }

    if (m_hit_count >= m_target_count) {
        m_state = STATE_CLEARED;
    }
}

// Cuts to whole milliseconds instead of rounding, as setScore does, so the label and the score
// agree: 12.3456 seconds gives "12.345". From 100 seconds on two decimals are used, so the limit
// reads "100.00".
std::string PlayLayer::TimeText(float elapsed)
{
    const double milliseconds = std::floor(static_cast<double>(elapsed) * 1000.0);
    if (elapsed >= 0.0f && elapsed < 100.0f) {
        // Every frame of play: whole milliseconds written as digits, the text "%.03f" gives,
        // without the C library's floating-point formatting (in the web build, arithmetic on a
        // 128-bit long double done in software).
        const auto whole = static_cast<int>(milliseconds);
        const int fraction = whole % 1000;
        std::string text = std::to_string(whole / 1000);
        text += '.';
        text += static_cast<char>('0' + fraction / 100);
        text += static_cast<char>('0' + fraction / 10 % 10);
        text += static_cast<char>('0' + fraction % 10);
        return text;
    }
    char text[32];
    std::snprintf(text, sizeof text, elapsed < 100.0f ? "%.03f" : "%.02f", milliseconds / 1000.0);
    return text;
}

void PlayLayer::setTimeLabel()
{
    setLabel(this, TAG_TIME_LABEL, TimeText(m_elapsed));
}

// Returns true once the limit is passed; exactly 100 seconds still counts as play. The time is set
// back to the limit before the label is written, so a long last frame never shows more than
// "100.00".
bool PlayLayer::addTime(float dt)
{
    m_elapsed += dt;
    const bool passed = m_elapsed > m_time_limit;
    if (passed) {
        m_elapsed = m_time_limit;
    }
    setTimeLabel();
    return passed;
}

bool PlayLayer::setScore()
{
    // The score is the time in whole milliseconds, so lower is better: 12.3456 seconds scores
    // 12345. Equalling the best time is not a record.
    m_score = static_cast<int>(std::floor(static_cast<double>(m_elapsed) * 1000.0));
    if (m_score >= m_player_data->bestTime) {
        return false;
    }
    m_player_data->bestTime = m_score;
    const DataRankingManager::Kind kind = GetRankingKind();
    DB_Ranking::getInstance()->SetNeedLoadRanking(true, kind);
    DataRankingManager* rankings = DataRankingManager::getInstance();
    DataRanking& record = rankings->getData(kind);
    // Must be set before the key is created, because the key is made from the record's score.
    record.score = m_score;
    if (!DataRankingManager::CreateSubmitKey(kind, record.score, record.submitKey)) {
        zen::log("PlayLayer: no submit key for score %d", record.score);
    }
    record.needSubmit = 1;
    rankings->Save(kind);
    return true;
}

void PlayLayer::saveData()
{
    DataPlayerManager::getInstance()->Save(GetDataKind());
}

void PlayLayer::pauseField()
{
    for (const zen::Ptr<zen::Node>& child : getChildren()) {
        // Only children in this tag range stop. The countdown's callback writes m_state, so its
        // tag has to lie inside the range or it could overwrite STATE_PAUSED; an overlay that has
        // to keep moving belongs outside it.
        if (child->getTag() >= TAG_BG_LOWER && child->getTag() <= TAG_FIELD_LAST) {
            child->pause();
        }
    }
    pause();
}

void PlayLayer::resumeField()
{
    resume();
    for (const zen::Ptr<zen::Node>& child : getChildren()) {
        // Must stay the same range as in pauseField, or some children would remain paused.
        if (child->getTag() >= TAG_BG_LOWER && child->getTag() <= TAG_FIELD_LAST) {
            child->resume();
        }
    }
}

void PlayLayer::pauseGame()
{
    PauseLayer* pauseLayer = getPauseLayer();
    if (pauseLayer == nullptr) {
        return;
    }
    AudioHelper* audio = AudioHelper::getInstance();
    // Remembered because the music may not be running, for instance before it starts or after a
    // miss has stopped it; resumeGame must not start it then.
    m_bgm_was_playing = audio->IsPlayBGM();
    if (m_bgm_was_playing) {
        audio->PauseBGM();
    }
    audio->PauseAllEffects();
    m_saved_state = m_state;
    m_state = STATE_PAUSED;
    pauseField();
    pauseLayer->setVisible(true);
    // Played after PauseAllEffects, so that this sound is not paused along with the others.
    audio->PlayEffect(sounds::kKachi, false);
}

void PlayLayer::resumeGame(bool retry)
{
    AudioHelper* audio = AudioHelper::getInstance();
    if (m_bgm_was_playing) {
        audio->ResumeBGM();
    }
    // A retry drops the old effects and leaves m_state alone, since RetryGame sets STATE_RETRY
    // right after this returns.
    if (retry) {
        audio->StopAllEffects();
    } else {
        audio->ResumeAllEffects();
        m_state = m_saved_state;
    }
    resumeField();
    if (PauseLayer* pauseLayer = getPauseLayer()) {
        pauseLayer->setVisible(false);
    }
}

// y grows upwards, so one window height places the overlay just above the visible area, where
// slideIn starts.
void PlayLayer::overlayAtTop(zen::Node* overlay, int tag)
{
    overlay->setPosition(0.0f, windowHeight());
    addChild(overlay, tag, tag);
}

void PlayLayer::slideIn(zen::Node* overlay, std::function<void()> onArrived)
{
    overlay->runAction(zen::Sequence::create({
        zen::MoveTo::create(0.15, {0.0f, 0.0f}),
        zen::Call::create(std::move(onArrived)),
    }));
}

// The music was stopped when the miss was handled, so the audio is left alone here and the miss
// sound can play to its end.
void PlayLayer::gameoverGame()
{
    pauseField();
    zen::Ptr<GameoverLayer> overlay = GameoverLayer::create();
    GameoverLayer* raw = overlay.get();
    overlayAtTop(raw, TAG_GAMEOVER);
    // The action runs on the overlay itself, so a raw pointer is enough; an owning one would make
    // the overlay hold itself while the action exists.
    slideIn(raw, [raw] { raw->setReady(true); });
    m_state = STATE_GAMEOVER;
}

void PlayLayer::timeoverGame()
{
    AudioHelper* audio = AudioHelper::getInstance();
    audio->StopBGM(false);
    audio->PauseAllEffects();
    // Called before the overlay is added, so the pass over the children does not touch its
    // slide-in.
    pauseField();
    zen::Ptr<TimeoverLayer> overlay = TimeoverLayer::create();
    TimeoverLayer* raw = overlay.get();
    overlayAtTop(raw, TAG_TIMEOVER);
    slideIn(raw, [raw] { raw->setReady(true); });
    m_state = STATE_TIMEOVER;
}

void PlayLayer::resultGame()
{
    // Leaves STATE_CLEARED before anything else, so the score is handled once even if no overlay
    // can be created.
    m_state = STATE_RESULT;
    zen::Ptr<ResultLayer> result = ResultLayer::create();
    if (!result) {
        return;
    }
    ResultLayer* raw = result.get();
    overlayAtTop(raw, TAG_RESULT);
    raw->SetResultInfo(m_score, m_player_data->bestTime, m_new_record, GetMode(), 0.0f);
    slideIn(raw, [raw] { raw->setReady(true); });
}
