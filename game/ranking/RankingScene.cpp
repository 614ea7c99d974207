/*
 * Runs the ranking screen as a step machine. init builds the labels of each ranking once, and
 * UpdateRanking then only switches which set is visible. A touch on a list button, taken in the
 * idle step, records the list type and sets a begin step; updateGame starts the request, polls it
 * and opens the panel. endRankingLayer sends the panel off and leads back to idle through the
 * settle step. Whether a rank label exists decides if the list buttons work at all.
 */
#include "ranking/RankingScene.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "app/RankingData.h"
#include "app/SceneRoot.h"
#include "data/DB_Player.h"
#include "data/DataRankingManager.h"
#include "data/DataSystemManager.h"
#include "localize/ConnectingText.h"
#include "localize/DictDravik.h"
#include "platform/ExitAdDispatcher.h"
#include "ranking/BaseWebAPI.h"
#include "ranking/WorldRankLayer.h"
#include "resources/AudioHelper.h"
#include "resources/FontNames.h"
#include "resources/SoundNames.h"
#include "scenes/TitleScene.h"
#include "scenes/htmlIcon.h"

#include "engine/Action.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"
#include "engine/Transition.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr double kFadeSeconds = 0.5;
const zen::Color3B kButtonOff{40, 40, 40};
// The own name keeps inside its plate.
constexpr float kNameRoom = 170.0f;

float layoutY(float d)
{
    return ApplicationConfig::getInstance()->LayoutY(d);
}

zen::Size windowSize()
{
    return zen::Stage::instance().getDesignAreaSize();
}

zen::Sprite* addSprite(zen::Node* parent, const char* frame, zen::Vec2 at, int tag)
{
    // A frame that cannot be made gives nullptr, so callers test the result before styling it. The
    // pointer returned is borrowed: the parent keeps the sprite alive once the local Ptr is gone.
    zen::Ptr<zen::Sprite> sprite = zen::Sprite::createWithFrameName(frame);
    if (!sprite) {
        return nullptr;
    }
    sprite->setPosition(at);
    parent->addChild(sprite, tag, tag);
    return sprite.get();
}

bool hits(const zen::Node* node, const zen::Touch* touch)
{
    // A missing node counts as not hit, so a button whose sprite could not be made simply cannot
    // be pressed.
    return node != nullptr && node->getWorldBoundingBox().containsPoint(touch->getLocation());
}

void showTag(zen::Node* parent, int tag, bool visible)
{
    // A missing tag is passed over in silence. UpdateRanking depends on that, since it also asks
    // for labels that an unranked entry does not have.
    if (zen::Node* node = parent->getChildByTag(tag)) {
        node->setVisible(visible);
    }
}

} // namespace

zen::Ptr<zen::Scene> RankingScene::scene()
{
    return MakeRootScene(create());
}

zen::Ptr<RankingScene> RankingScene::create()
{
    zen::Ptr<RankingScene> layer = zen::make<RankingScene>();
    layer->init();
    return layer;
}

RankingScene::RankingScene() = default;

RankingScene::~RankingScene()
{
    // The requests go with the scene; an operation already sent still completes and is stored.
    removeAllChildren();
}

bool RankingScene::init()
{
    m_game_kind = DataSystemManager::getInstance()->getData().gameKind;
    const zen::Color4B color = GameData::GetSceneColor(m_game_kind, GameData::SCENE_RANKING);
    SetLayerFill(*this, color);

    htmlIcon::getInstance()->load(CommonGlobal::getInstance()->m_icon_url);
    schedule([this](float dt) { updateGame(dt); }, "updateGame");
    AddScreenInput(
        *this, [this](const std::vector<zen::Touch*>& t) { onTouchesBegan(t); },
        [this](zen::KeyCode key) { onKeyReleased(key); });

    m_step = STEP_ENTERING;
    m_leaving = false;
    m_game_kind = DataSystemManager::getInstance()->getData().gameKind;
    m_kind_list = RankingData::GetInfo(m_game_kind);
    // No valid index equals -1, so the UpdateRanking(0) at the end of init gets past its check for
    // an unchanged selection.
    m_selected = -1;

    // Loaded ahead of the sprites below, which are looked up by frame name.
    addTextureAtlas();

    if (zen::Sprite* art = addSprite(this, "bg_ranking_0.png", {160, layoutY(78)}, TAG_BG_UPPER)) {
        art->setScale(1.2515f);
    }
    if (zen::Sprite* art = addSprite(this, "bg_ranking_1.png", {160, layoutY(407)}, TAG_BG_LOWER)) {
        art->setScale(1.2515f);
    }
    addSprite(this, "bg_mydata_name.png", {129, layoutY(177)}, TAG_NAME_PLATE);
    addSprite(this, "bg_mydata.png", {160, layoutY(405)}, TAG_MYDATA);
    addSprite(this, "btn_madata_rank_0.png", {192, layoutY(511)}, TAG_BTN_TOP100);
    addSprite(this, "btn_madata_rank_1.png", {255, layoutY(511)}, TAG_BTN_MY);

    std::string name;
    (void)DB_Player::getInstance()->GetPlayerName(name);
    zen::Ptr<zen::SystemLabel> nameLabel = zen::SystemLabel::create(name, fonts::kSystem, 16);
    nameLabel->setColor(zen::Color3B::BLACK);
    nameLabel->setPosition(140, layoutY(187));
    // Only a name that is too wide is scaled: 340 units give 170 / 340 = 0.5, while a short one
    // keeps its full size.
    if (float width = nameLabel->getContentSize().width; width > kNameRoom) {
        nameLabel->setScale(kNameRoom / width);
    }
    addChild(nameLabel, TAG_NAME, TAG_NAME);

    addSprite(this, "btn_madata_back.png", {160, layoutY(564)}, TAG_BTN_BACK);
    if (zen::Sprite* loading = addSprite(this, "bg_loading.png", {160, layoutY(383)}, TAG_LOADING)) {
        loading->setScaleY(1.3f);
        loading->setVisible(false);
    }
    zen::Ptr<zen::SystemLabel> status =
        zen::SystemLabel::create(BaseWebAPI::m_status_str, fonts::kSystem, 16);
    status->setColor(zen::Color3B::WHITE);
    status->setPosition(160, layoutY(383));
    status->setVisible(false);
    addChild(status, TAG_STATUS, TAG_STATUS);
    if (zen::Sprite* notice =
            addSprite(this, "bg_internet.png", {windowSize().width / 2, layoutY(447.5f)}, TAG_NO_RANK)) {
        notice->setScale(1);
        notice->setVisible(false);
    }
    zen::Ptr<zen::ColorLayer> dim =
        zen::ColorLayer::create({0, 0, 0, 170}, windowSize().width, windowSize().height);
    // The visibility of this layer also serves as the flag that the connecting display is up:
    // pollFetch raises the display only while it is hidden, and openList hides it again once the
    // panel has arrived.
    dim->setVisible(false);
    addChild(dim, TAG_DIM, TAG_DIM);
    // One suffix serves all rankings, so unlike the prefix and the count its tag takes no index.
    if (zen::Sprite* suffix =
            addSprite(this, "ranking_member_1.png", {260, layoutY(411)}, TAG_MEMBER_SUFFIX)) {
        suffix->setColor(zen::Color3B::WHITE);
        suffix->setVisible(false);
    }

    // The tag bases leave room for indexes 0 and 1: index 1 puts the prefix at 15 and the count at
    // 18, right below the suffix at 16 and the first list button at 19. A longer list needs wider
    // spacing in the Tag enum.
    for (size_t i = 0; i < m_kind_list.size(); ++i) {
        addOwnData(static_cast<int>(i), DataRankingManager::Kind(m_kind_list[i].first));
    }
    // Must follow the loop, because it judges by the labels that exist. With an empty list it
    // finds none, shows the notice and greys the list buttons.
    UpdateRanking(0);
    return true;
}

// Creates the labels of one ranking under its indexed tags. The rank label is added only when the
// player has a stored ranking, and its presence is what UpdateRanking and hasOwnRank later read as
// being ranked. The best score is added in both cases.
void RankingScene::addOwnData(int index, DataRankingManager::Kind kind)
{
    int64_t rank = 0;
    int64_t score = 0;
    int64_t entrants = 0;
    char text[32];
    if (DB_Player::getInstance()->GetPlayerRanking(rank, score, entrants, kind)) {
        std::snprintf(text, sizeof text, "%" PRId64, rank);
        if (zen::Ptr<zen::BitmapLabel> label = zen::BitmapLabel::create(text, fonts::kScore)) {
            label->setColor(zen::Color3B::BLACK);
            label->setScale(RankingText::OwnRankScale(rank));
            label->setPosition(148, layoutY(458));
            addChild(label, TAG_RANK + index, TAG_RANK + index);
        }
        // With no entrants neither count nor prefix is made, and UpdateRanking then leaves the
        // shared suffix hidden too.
        if (entrants > 0) {
            std::snprintf(text, sizeof text, "%" PRId64, entrants);
            zen::Ptr<zen::SystemLabel> count = zen::SystemLabel::create(text, fonts::kSystem, 24);
            count->setColor(zen::Color3B::WHITE);
            count->setAnchorPoint({1, 0.5f});
            count->setPosition(255, layoutY(406));
            count->setVisible(false);
            addChild(count, TAG_MEMBER_COUNT + index, TAG_MEMBER_COUNT + index);
            // The count is anchored at its right edge, so it grows to the left and the prefix has
            // to give way by 12 units for each further digit: 1234 entrants have 4 digits, giving
            // 209 - 36 = 173.
            const float x = 209.0f - 12.0f * static_cast<float>(RankingText::Digits(entrants) - 1);
            if (zen::Sprite* prefix =
                    addSprite(this, "ranking_member_0.png", {x, layoutY(407)}, TAG_MEMBER_PREFIX + index)) {
                prefix->setColor(zen::Color3B::WHITE);
                prefix->setVisible(false);
            }
        }
    } else {
        // Without a stored ranking the score comes from DataRankingManager instead, so the best
        // score still shows something while the rank stays absent.
        score = DataRankingManager::getInstance()->getData(kind).score;
    }
    if (zen::Ptr<zen::BitmapLabel> best =
            zen::BitmapLabel::create(RankingText::Score(kind, score), fonts::kScore)) {
        best->setColor(zen::Color3B::BLACK);
        best->setScale(RankingText::BestScoreScale(score));
        best->setPosition(152, layoutY(309));
        addChild(best, TAG_BEST_SCORE + index, TAG_BEST_SCORE + index);
    }
}

void RankingScene::addTextureAtlas()
{
    m_texture_loader.Load("common", "common1", false, false);
    m_texture_loader.Load("ranking", "ranking1", false, false);
    m_texture_loader.Load("ranking", "ranking2", false, false);
    m_texture_loader.Load("ranking", "ranking3", false, false);
}

void RankingScene::UpdateRanking(int index)
{
    if (index == m_selected) {
        return;
    }
    m_selected = index;
    // Hides the labels of every ranking, not just those of the previous selection, since on the
    // first call the rank and best score labels of all of them are still visible.
    for (size_t i = 0; i < m_kind_list.size(); ++i) {
        const int n = static_cast<int>(i);
        for (int base : {TAG_BEST_SCORE, TAG_RANK, TAG_MEMBER_COUNT, TAG_MEMBER_PREFIX}) {
            showTag(this, base + n, false);
        }
    }
    showTag(this, TAG_NO_RANK, false);
    showTag(this, TAG_MEMBER_SUFFIX, false);

    showTag(this, TAG_BEST_SCORE + index, true);
    // Read from the tree rather than from the database, so the notice, the button colour and the
    // touch check in hasOwnRank agree with what is on screen.
    const bool ranked = getChildByTag(TAG_RANK + index) != nullptr;
    showTag(this, TAG_RANK + index, true);
    showTag(this, TAG_NO_RANK, !ranked);
    for (int tag : {TAG_BTN_TOP100, TAG_BTN_MY}) {
        if (zen::Node* button = getChildByTag(tag)) {
            button->setColor(ranked ? zen::Color3B::WHITE : kButtonOff);
        }
    }
    if (getChildByTag(TAG_MEMBER_COUNT + index) != nullptr) {
        showTag(this, TAG_MEMBER_COUNT + index, true);
        // The suffix appears only together with the prefix; if the prefix sprite could not be
        // made, the bare number is shown.
        if (getChildByTag(TAG_MEMBER_PREFIX + index) != nullptr) {
            showTag(this, TAG_MEMBER_PREFIX + index, true);
            showTag(this, TAG_MEMBER_SUFFIX, true);
        }
    }
}

DataRankingManager::Kind RankingScene::SelectedKind() const
{
    // Covers both the -1 before the first selection and an empty list, where index 0 is already
    // past the end.
    if (m_selected < 0 || static_cast<size_t>(m_selected) >= m_kind_list.size()) {
        return DataRankingManager::RANKING_KIND_MAIN;
    }
    return DataRankingManager::Kind(m_kind_list[static_cast<size_t>(m_selected)].first);
}

bool RankingScene::hasOwnRank() const
{
    return getChildByTag(TAG_RANK + m_selected) != nullptr;
}

void RankingScene::displayConnecting(bool show)
{
    showTag(this, TAG_STATUS, show);
    if (!show) {
        removeChildByTag(TAG_PROGRESS);
        return;
    }
    // Showing twice keeps the running label, so its text cycle is not restarted and no second
    // label takes the same tag.
    if (getChildByTag(TAG_PROGRESS) != nullptr) {
        return;
    }
    zen::Ptr<zen::SystemLabel> progress = zen::SystemLabel::create("", fonts::kSystem, 10);
    progress->setColor(zen::Color3B::WHITE);
    progress->setAnchorPoint({0, 0.5f});
    progress->setPosition(250, layoutY(405));
    addChild(progress, TAG_PROGRESS, TAG_PROGRESS);
    progress->runAction(ConnectingText::Cycle(progress.get(), "RankingSceneScoreSubmit"));
}

// Advances the screen by at most one phase per update. Touch handling and the panel's actions only
// write m_step; the work that belongs to a step is started here.
void RankingScene::updateGame(float dt)
{
    switch (m_step) {
    case STEP_ENTERING:
        if (isTransitionInDone()) {
            m_step = STEP_SETTLE;
        }
        break;
    case STEP_SETTLE:
        // Both the end of the entry transition and the closing of the panel pass through this
        // step, so touches are accepted one update later and not at once.
        m_step = STEP_IDLE;
        break;
    case STEP_TOP100_BEGIN:
        // The step changes before the request begins, so the request is created once; falling
        // through then polls it in the same update.
        m_step = STEP_TOP100_WAIT;
        m_ranking_api = std::make_unique<RankingWebAPI>(SelectedKind(), false);
        m_ranking_api->Begin();
        [[fallthrough]];
    case STEP_TOP100_WAIT:
        if (pollFetch(*m_ranking_api, dt)) {
            // The finished request is released here and the list opens on the next update, which a
            // later tap needs in order to start with a new request.
            m_ranking_api.reset();
            m_step = STEP_OPEN_LIST;
        }
        break;
    case STEP_MY_BEGIN:
        // Same course as the top 100, with its own request object; the touch handler starts one
        // only from idle, so the two do not run side by side.
        m_step = STEP_MY_WAIT;
        m_my_ranking_api = std::make_unique<MyRankingWebAPI>(SelectedKind(), false);
        m_my_ranking_api->Begin();
        [[fallthrough]];
    case STEP_MY_WAIT:
        if (pollFetch(*m_my_ranking_api, dt)) {
            m_my_ranking_api.reset();
            m_step = STEP_OPEN_LIST;
        }
        break;
    case STEP_OPEN_LIST:
        openList();
        break;
    // Idle, list open and leaving have nothing to do per update; a touch, endRankingLayer or
    // replaceScene moves them on.
    default:
        break;
    }
}

bool RankingScene::pollFetch(BaseWebAPI& api, float dt)
{
    auto* status = getChildByTag<zen::SystemLabel>(TAG_STATUS);
    if (!api.Update(dt)) {
        zen::Node* dim = getChildByTag(TAG_DIM);
        // The overlay goes up on the first unfinished poll that has a status text. A request that
        // finishes on its first poll therefore never flashes it, and the outcome text set below
        // stays unseen.
        if (dim != nullptr && !dim->isVisible() && !BaseWebAPI::m_status_str.empty()) {
            displayConnecting(true);
            dim->setVisible(true);
            showTag(this, TAG_LOADING, true);
        }
        if (status != nullptr) {
            status->setString(BaseWebAPI::m_status_str);
        }
        return false;
    }
    // The text is static and shared by the requests. Left in place, it would raise the overlay for
    // the next one before that has anything to say.
    BaseWebAPI::m_status_str.clear();
    const char* outcome = nullptr;
    // Success needs both a nonzero code and result 1; result 1 with code 0 is reported as an
    // error. Result 3 leaves the label's text alone.
    if (api.m_code != 0 && api.m_result == 1) {
        outcome = "RankingSceneSuccess";
    } else if (api.m_result != 3) {
        outcome = "RankingSceneError";
    }
    // A list still fresh in the cache was not fetched: nothing to report.
    if (outcome != nullptr && status != nullptr) {
        status->setString(DictDravik::getInstance()->Find(outcome));
    }
    return true;
}

void RankingScene::openList()
{
    // The panel opens whatever the fetch came to, with what the cache holds.
    m_list_info.kind = SelectedKind();
    // The type is not set here: the touch that began the fetch has already stored it.
    m_list_info.index = m_selected;
    m_list_info.gameKind = m_game_kind;
    m_list_info.mode = m_kind_list.empty() ? 0 : m_kind_list[static_cast<size_t>(m_selected)].second;
    // Leaving the open step at once keeps updateGame from building a second panel on its next
    // call.
    m_step = STEP_LIST_OPEN;

    zen::Ptr<WorldRankLayer> panel = WorldRankLayer::create(m_list_info);
    const float height = windowSize().height;
    // Starts one full screen height off and slides to the origin in 0.2 seconds.
    panel->setPosition(0, height);
    WorldRankLayer* shown = panel.get();
    panel->runAction(zen::Sequence::create({
        zen::Show::create(),
        zen::MoveTo::create(0.2, {0, 0}),
        zen::Call::create([this, shown] {
            // The overlay stays up until the panel has arrived, and only then does the panel
            // become active. The raw pointer suffices because the action runs on the panel itself;
            // a Ptr held here would make the panel's own action keep it alive.
            showTag(this, TAG_STATUS, false);
            removeChildByTag(TAG_PROGRESS);
            showTag(this, TAG_DIM, false);
            showTag(this, TAG_LOADING, false);
            shown->SetActive(true);
        }),
    }));
    addChild(panel, TAG_LIST, TAG_LIST);
}

void RankingScene::endRankingLayer()
{
    auto* panel = getChildByTag<WorldRankLayer>(TAG_LIST);
    if (panel == nullptr) {
        return;
    }
    // Switched off before it moves, so the panel is inactive during the slide. The step stays at
    // list open until the slide ends, which keeps the buttons underneath blocked as well, and it
    // is changed before RemoveSelf takes away the node that runs the sequence.
    panel->SetActive(false);
    panel->runAction(zen::Sequence::create({
        zen::MoveTo::create(0.2, {0, windowSize().height}),
        zen::Hide::create(),
        zen::Call::create([this] { m_step = STEP_SETTLE; }),
        zen::RemoveSelf::create(),
    }));
}

void RankingScene::replaceScene()
{
    // Back touches keep arriving here during the fade; without this check each would start another
    // transition and build another title scene.
    if (m_leaving) {
        return;
    }
    m_leaving = true;
    m_step = STEP_LEAVING;
    zen::Stage::instance().replaceScene(zen::FadeTransition::create(kFadeSeconds, TitleScene::scene()));
}

void RankingScene::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    // Back still answers with its sound once leaving, but changes nothing more.
    if (m_step != STEP_IDLE && m_step != STEP_LEAVING) {
        return;
    }
    for (const zen::Touch* t : touches) {
        if (hits(getChildByTag(TAG_BTN_BACK), t)) {
            AudioHelper::getInstance()->PlayEffect(sounds::kHit, false);
            replaceScene();
            return;
        }
        // Moves on to the next touch and does not return, so another finger of the same batch can
        // still hit Back when the player has no rank.
        if (m_step != STEP_IDLE || !hasOwnRank()) {
            continue;
        }
        if (hits(getChildByTag(TAG_BTN_TOP100), t)) {
            AudioHelper::getInstance()->PlayEffect(sounds::kHit, false);
            m_list_info.type = RankingListInfo::LIST_TOP100;
            // Only the step is set; updateGame creates the request. Returning here lets one batch
            // of touches start one list at most.
            m_step = STEP_TOP100_BEGIN;
            return;
        }
        if (hits(getChildByTag(TAG_BTN_MY), t)) {
            AudioHelper::getInstance()->PlayEffect(sounds::kHit, false);
            m_list_info.type = RankingListInfo::LIST_MY;
            m_step = STEP_MY_BEGIN;
            return;
        }
    }
}

void RankingScene::onKeyReleased(zen::KeyCode key)
{
    if (key == zen::KeyCode::Back) {
        // The Back key leaves m_step alone and does not go to the title; on this screen that is
        // done by the drawn back button.
        ExitAdDispatcher::getInstance()->Display();
    }
}
