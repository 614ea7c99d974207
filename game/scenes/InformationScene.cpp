/*
 * Tells the player that their rank has changed since they were last told. The static checks
 * compare the player's current ranking with the stored lastInformedRank, and init builds the
 * display for the first kind that differs. updateGame then plays one sound and waits, or leaves at
 * once when there is nothing to tell. A tap on the next button stores the rank just shown and
 * calls replaceScene, where CommonGlobal's m_information_check chooses between title and ranking;
 * the same flag decides in init whether drops are told.
 */
#include "scenes/InformationScene.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "app/GameData.h"
#include "app/RankingData.h"
#include "app/SceneRoot.h"
#include "data/DB_Player.h"
#include "data/DataSystemManager.h"
#include "platform/BannerAdDispatcher.h"
#include "ranking/RankingScene.h"
#include "resources/AudioHelper.h"
#include "resources/FontNames.h"
#include "resources/SoundNames.h"
#include "scenes/TitleScene.h"

#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"
#include "engine/Transition.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kSoundUp = sounds::kClear;
constexpr const char* kSoundDown = sounds::kMiss;
constexpr float kBackgroundScale = 1.2515f;
constexpr float kRankScale = 0.683f;
constexpr float kStarScale = 0.8f;
constexpr int kHopTag = 1;
constexpr double kFadeSeconds = 0.5;

zen::Size windowSize()
{
    return zen::Stage::instance().getDesignAreaSize();
}

std::string formatRank(int64_t rank)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, rank);
    return text;
}

int decimalDigits(int64_t n)
{
    // Starts at 1, so 0 counts as one digit. For 1234 the loop divides three times and the result
    // is 4.
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// "name%d.png" for frames first..last.
std::vector<std::string> frameNames(const char* format, int first, int last)
{
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, format, i);
        names.emplace_back(name);
    }
    return names;
}

zen::Ptr<zen::Action> loopAnimation(const char* format, int last, float frameDelay)
{
    // Both ends are included: a last of 3 plays four frames, 0 to 3.
    auto animation = zen::FrameAnimation::createWithFrameNames(frameNames(format, 0, last), frameDelay);
    return zen::RepeatForever::create(zen::Animate::create(animation));
}

void addSprite(zen::Node* parent, const char* frame, zen::Vec2 at, int tag, float scale = 1.0f)
{
    auto sprite = zen::Sprite::createWithFrameName(frame);
    if (!sprite) {
        return;
    }
    sprite->setPosition(at);
    sprite->setScale(scale);
    parent->addChild(sprite, tag, tag);
}

void setShown(zen::Node* parent, int tag, bool shown)
{
    // Absent children are skipped, which lets callers name tags whose sprite or label was never
    // added.
    if (zen::Node* child = parent->getChildByTag(tag)) {
        child->setVisible(shown);
    }
}

} // namespace

zen::Ptr<zen::Scene> InformationScene::scene()
{
    return MakeRootScene(create());
}

zen::Ptr<InformationScene> InformationScene::create()
{
    auto layer = zen::make<InformationScene>();
    layer->init();
    return layer;
}

bool InformationScene::IsExistInformation(bool anyChange)
{
    int gameKind = DataSystemManager::getInstance()->getData().gameKind;
    // Stops at the first kind with news. The check can also write: kinds passed on the way may
    // have their current rank recorded and saved.
    for (const auto& info : RankingData::GetInfo(gameKind)) {
        if (isExistInformation(anyChange, static_cast<DataRankingManager::Kind>(info.first))) {
            return true;
        }
    }
    return false;
}

bool InformationScene::isExistInformation(bool anyChange, DataRankingManager::Kind kind)
{
    DataRankingManager* manager = DataRankingManager::getInstance();
    DataRanking& record = manager->getData(kind);
    int64_t rank = 0;
    int64_t score = 0;
    // A player without a ranking has nothing to compare, and the record stays untouched.
    if (!DB_Player::getInstance()->GetPlayerRanking(rank, score, kind)) {
        return false;
    }
    int64_t last = record.lastInformedRank;
    // With 5 stored and a rank of 3 the answer is true, and with 5 and 5 it is false. With 3
    // stored and a rank of 5, a drop, it is true only if anyChange is set; otherwise 5 is recorded
    // below. A negative stored rank means none was told yet.
    if (last >= 0 && (last >= rank || anyChange)) {
        // Not stored: the player has yet to see the change (if any).
        return last != rank;
    }
    // Never told, or (from the title) a drop: recorded silently.
    record.lastInformedRank = rank;
    record.lastInformedScore = score;
    manager->Save(kind);
    return false;
}

InformationScene::InformationScene() = default;

InformationScene::~InformationScene()
{
    removeAllChildren();
}

bool InformationScene::init()
{
    BannerAdDispatcher::getInstance()->SetVisible(1);
    m_game_kind = DataSystemManager::getInstance()->getData().gameKind;
    SetLayerFill(*this, GameData::GetSceneColor(m_game_kind, GameData::SCENE_INFORMATION));
    zen::Stage::instance().setDefaultPixelFormat(zen::PixelFormat::RGBA4444);

    schedule([this](float dt) { updateGame(dt); }, "updateGame");
    AddTouchesBegan(*this, [this](const std::vector<zen::Touch*>& t) { onTouchesBegan(t); });
    AddExitAdKey(*this);

    AudioHelper* audio = AudioHelper::getInstance();
    audio->PreloadEffect(kSoundUp);
    audio->PreloadEffect(kSoundDown);

    m_leaving = false;
    m_entry_count = 0;
    m_entry_index = 0;

    const auto& kinds = RankingData::GetInfo(m_game_kind);
    m_several_kinds = kinds.size() > 1;
    // All three sheets are needed before the first sprite below is created by frame name.
    m_texture_loader.Load("common", "common1", false, false);
    m_texture_loader.Load("change", "change1", false, false);
    m_texture_loader.Load("ranking", "ranking3", false, false);

    const ApplicationConfig* config = ApplicationConfig::getInstance();
    const zen::Size win = windowSize();
    addSprite(this, "bg_ranking_0.png", {160, config->LayoutY(78)}, TAG_BG_UPPER, kBackgroundScale);
    addSprite(this, "bg_ranking_1.png", {160, config->LayoutY(407)}, TAG_BG_LOWER, kBackgroundScale);

    const zen::Vec2 starLeft{39, win.height / 2 + 11};
    const zen::Vec2 starRight{281, win.height / 2 + 11};
    for (auto [tag, at, mirrored] :
         {std::tuple{TAG_STAR_RIGHT, starRight, false}, std::tuple{TAG_STAR_LEFT, starLeft, true}}) {
        auto star = zen::Sprite::createWithFrameName("newrecord_stare_0.png");
        if (!star) {
            continue;
        }
        star->setPosition(at);
        // One set of star frames serves both sides; the negative horizontal scale mirrors the left
        // one.
        star->setScale(mirrored ? -kStarScale : kStarScale, kStarScale);
        star->runAction(loopAnimation("newrecord_stare_%d.png", 3, 0.13f));
        // The loop is attached but held still until updateInformation resumes it for a rise.
        star->pause();
        star->setVisible(false);
        addChild(star, tag, tag);
    }
    addSprite(this, "ranking_member_1.png", {300, win.height / 2 - 148}, TAG_ENTRIES_FRAME);
    setShown(this, TAG_ENTRIES_FRAME, false);

    // The scene has room for one entry: the first kind with something to tell.
    for (const auto& info : kinds) {
        if (m_entry_count != 0) {
            break;
        }
        auto kind = static_cast<DataRankingManager::Kind>(info.first);
        Information entry;
        entry.kind = kind;
        // The check must run before the stored rank is read on the next line. When it answers true
        // it has left lastInformedRank as it was, so addEntry still gets the old rank to show
        // beside the new one.
        if (isExistInformation(CommonGlobal::getInstance()->m_information_check != 0, kind) &&
            DB_Player::getInstance()->GetPlayerRanking(entry.rank, entry.score, entry.entries, kind)) {
            addEntry(entry, DataRankingManager::getInstance()->getData(kind).lastInformedRank);
        }
    }

    addSprite(this, "btn_next.png", {win.width / 2, win.height / 2 - 183}, TAG_NEXT);
    // Comes after the entry's children exist, since they were added hidden and this call reveals
    // them.
    updateInformation();
    m_phase = m_entry_count > 0 ? PHASE_SOUND : PHASE_NOTHING;
    return true;
}

void InformationScene::addEntry(const Information& found, int64_t last)
{
    Information entry = found;
    // A smaller number is a better rank. The two are never equal here, because the check in init
    // lets through only a changed rank.
    entry.up = entry.rank < last;
    const zen::Size win = windowSize();
    const zen::Vec2 centre{win.width / 2, win.height / 2};

    addSprite(this, entry.up ? "bg_ranking_change1.png" : "bg_ranking_change2.png", centre, TAG_CHANGE_PANEL);
    if (auto arrows =
            zen::Sprite::createWithFrameName(entry.up ? "rankup_arrows0.png" : "rankdown_arrows0.png")) {
        arrows->setPosition(centre.x, centre.y - 30);
        arrows->runAction(
            loopAnimation(entry.up ? "rankup_arrows%d.png" : "rankdown_arrows%d.png", 2, 0.13f));
        arrows->setVisible(false);
        addChild(arrows, TAG_ARROWS, TAG_ARROWS);
    }

    auto addRank = [&](int64_t rank, float y, int tag) {
        auto label = zen::BitmapLabel::create(formatRank(rank), fonts::kScore);
        if (!label) {
            return;
        }
        label->setPosition(centre.x, y);
        label->setScale(kRankScale);
        label->setColor(zen::Color3B::WHITE);
        label->setVisible(false);
        addChild(label, tag, tag);
    };
    // The better rank takes the same place in both directions. Going from 12 to 7 puts 7 here and
    // 12 below; going from 7 to 12 gives the same picture, and only the panel and the arrows
    // differ.
    addRank(entry.up ? entry.rank : last, centre.y + 11, TAG_BETTER_RANK);
    addRank(entry.up ? last : entry.rank, centre.y - 74, TAG_WORSE_RANK);

    // Without a count of entries no label is made, and updateInformation then keeps the frame
    // around it hidden too.
    if (entry.entries > 0) {
        auto label = zen::SystemLabel::create(formatRank(entry.entries), fonts::kSystem, 24);
        label->setAnchorPoint({1, 0.5f});
        label->setPosition(295, centre.y - 143);
        label->setColor(zen::Color3B::WHITE);
        label->setVisible(false);
        addChild(label, TAG_ENTRIES_LABEL, TAG_ENTRIES_LABEL);

        // The label is anchored at its right edge and grows to the left, so the icon moves 12
        // units for each digit beyond the first. For 1234 entries x is 249 - 36 = 213.
        float x = 249.0f - 12.0f * static_cast<float>(decimalDigits(entry.entries) - 1);
        addSprite(this, "ranking_member_0.png", {x, centre.y - 144}, TAG_ENTRIES_ICON);
        setShown(this, TAG_ENTRIES_ICON, false);
    }

    m_entry = entry;
    m_entry_count = 1;
}

void InformationScene::updateInformation()
{
    const bool current = m_entry_index == 0;
    for (int tag : {TAG_CHANGE_PANEL, TAG_ARROWS, TAG_BETTER_RANK, TAG_WORSE_RANK, TAG_ENTRIES_LABEL,
                    TAG_ENTRIES_ICON}) {
        setShown(this, tag, current);
    }
    // The label's existence stands for a known number of entries; an empty frame would otherwise
    // be shown.
    setShown(this, TAG_ENTRIES_FRAME, getChildByTag(TAG_ENTRIES_LABEL) != nullptr);

    // With no entry this is false, so the stars stay hidden and paused.
    const bool up = m_entry_count > 0 && m_entry.up;
    for (int tag : {TAG_STAR_LEFT, TAG_STAR_RIGHT}) {
        if (zen::Node* star = getChildByTag(tag)) {
            star->setVisible(up);
            if (up) {
                star->resume();
            } else {
                star->pause();
            }
        }
    }

    for (int tag = TAG_PICTURE_FIRST; tag <= TAG_PICTURE_LAST; ++tag) {
        // Each call removes a child by tag, so it repeats until none is left and new pictures do
        // not pile up on old ones.
        while (getChildByTag(tag) != nullptr) {
            removeChildByTag(tag);
        }
    }
    if (m_entry_count > 0) {
        addPictures(up);
    }
}

void InformationScene::addPictures(bool up)
{
    const zen::Size win = windowSize();
    const float rest = win.height / 2 + 54;
    const float raised = win.height / 2 + 120;
    for (int i = 0; i < 5; ++i) {
        auto picture =
            zen::Sprite::createWithFrameName(up ? "rankup_picture_0.png" : "rankdown_picture_0.png");
        if (!picture) {
            continue;
        }
        const bool odd = i % 2 == 1;
        // Five pictures, 39 units apart, stand at x = 81.5, 120.5, 159.5, 198.5 and 237.5.
        const float x = 81.5f + 39.0f * static_cast<float>(i);
        picture->setPosition(x, rest);
        // The callbacks belong to the picture's own actions, so they take a plain pointer; an
        // owning one would have the picture's actions hold the picture.
        zen::Sprite* target = picture.get();

        auto startLoop = zen::Call::create([target, up, x, raised] {
            if (up) {
                target->runAction(loopAnimation("rankup_picture_%d.png", 3, 0.04f));
                auto hop = zen::RepeatForever::create(zen::Sequence::create(
                    {zen::MoveTo::create(0.1, {x, raised + 3}), zen::MoveTo::create(0.1, {x, raised})}));
                // The tag is how stopHop finds this endless action later. The frame loop has no
                // tag and runs on until the picture is removed.
                hop->setTag(kHopTag);
                target->runAction(hop);
            } else {
                target->runAction(loopAnimation("rankdown_picture_%d.png", 3, 0.2f));
            }
        });
        // Must run before the final move back to rest, or the hop and that move would both set the
        // position. For a drop no hop was started.
        auto stopHop = zen::Call::create([target] { target->stopActionByTag(kHopTag); });

        // Odd pictures wait 0.1 seconds before their loop and even ones after it, so neighbours
        // move out of step yet all return together. Either way the delays sum to the same: about
        // 4.0 seconds in all for a rise and 2.2 for a drop.
        picture->runAction(zen::Sequence::create({
            zen::MoveTo::create(0.1, {x, raised}),
            zen::Delay::create(odd ? 0.1 : 0.0),
            startLoop,
            zen::Delay::create(up ? 3.5 : 1.7),
            zen::Delay::create(odd ? 0.0 : 0.1),
            stopHop,
            zen::MoveTo::create(0.1, {x, rest}),
            zen::Delay::create(0.2),
            zen::RemoveSelf::create(),
        }));
        const int tag = TAG_PICTURE_FIRST + i;
        addChild(picture, tag, tag);
    }
}

void InformationScene::updateGame(float)
{
    switch (m_phase) {
    case PHASE_NOTHING:
        // Leaving happens here and not in init, because init runs before scene() has wrapped the
        // layer in a scene.
        replaceScene();
        m_phase = PHASE_LEAVING;
        break;
    case PHASE_SOUND: {
        AudioHelper* audio = AudioHelper::getInstance();
        audio->StopAllEffects();
        const char* sound = m_entry.up ? kSoundUp : kSoundDown;
        audio->PreloadEffect(sound);
        audio->PlayEffect(sound);
        // Moving on at once makes the sound play a single time, and it is also what lets the next
        // button answer.
        m_phase = PHASE_WAIT;
        break;
    }
    default:
        break;
    }
}

void InformationScene::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    zen::Node* next = getChildByTag(TAG_NEXT);
    if (!isVisible() || next == nullptr) {
        return;
    }
    for (zen::Touch* touch : touches) {
        // Checked for every touch, so a second finger on the button in the same batch cannot store
        // and leave again.
        if (m_phase != PHASE_WAIT) {
            return;
        }
        if (!next->getWorldBoundingBox().containsPoint(touch->getLocation())) {
            continue;
        }
        DataRankingManager* manager = DataRankingManager::getInstance();
        DataRanking& record = manager->getData(m_entry.kind);
        // Stores the rank that was on display, not a freshly read one, so a change that came in
        // meanwhile is still found by the next check. Until this tap the stored rank stays old,
        // and the same news would be told again.
        record.lastInformedRank = m_entry.rank;
        record.lastInformedScore = m_entry.score;
        manager->Save(m_entry.kind);

        ++m_entry_index;
        if (m_entry_index < m_entry_count) {
            m_phase = PHASE_SOUND;
            updateInformation();
        } else {
            AudioHelper* audio = AudioHelper::getInstance();
            // Cuts off the rank sound before the tap sound; in the other order the tap sound would
            // be stopped too.
            audio->StopAllEffects();
            audio->PlayEffect(sounds::kHit);
            replaceScene();
            m_phase = PHASE_LEAVING;
        }
    }
}

void InformationScene::replaceScene()
{
    if (m_leaving) {
        return;
    }
    m_leaving = true;
    CommonGlobal* global = CommonGlobal::getInstance();
    if (global->m_information_check != 0) {
        // The flag is used up by this visit. It can be reset only now, as init has already read it
        // and the branch above still needed it.
        global->m_information_check = 0;
        zen::Stage::instance().replaceScene(zen::FadeTransition::create(kFadeSeconds, TitleScene::scene()));
    } else {
        zen::Stage::instance().replaceScene(zen::FadeTransition::create(kFadeSeconds, RankingScene::scene()));
    }
}
