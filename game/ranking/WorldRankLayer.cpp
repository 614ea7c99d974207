/*
 * Builds one ranking panel from a RankingListInfo and turns a touch on its back button into a call
 * on the parent scene. init picks the player's own list or the top 100 from the cached rankings
 * and lays out either a scrolling list or a notice. Nothing is fetched here, so the cache has to
 * be filled before create for rows to appear. Touches are ignored until SetActive(true).
 */
#include "ranking/WorldRankLayer.h"

#include "app/ApplicationConfig.h"
#include "data/DB_MyRanking.h"
#include "data/DB_Ranking.h"
#include "ranking/RankingScene.h"
#include "ranking/Top100Layer.h"
#include "resources/AudioHelper.h"
#include "resources/SoundNames.h"

#include "engine/Sprite.h"
#include "engine/Stage.h"

namespace {

// The tag is passed twice, so it also sets the stacking order among the panel's children. A sprite
// that cannot be created is skipped and the panel is built without it.
void addSprite(zen::Node* parent, const char* frame, zen::Vec2 at, int tag)
{
    zen::Ptr<zen::Sprite> sprite = zen::Sprite::createWithFrameName(frame);
    if (sprite) {
        sprite->setPosition(at);
        parent->addChild(sprite, tag, tag);
    }
}

} // namespace

zen::Ptr<WorldRankLayer> WorldRankLayer::create(const RankingListInfo& info)
{
    zen::Ptr<WorldRankLayer> layer = zen::make<WorldRankLayer>();
    layer->init(info);
    return layer;
}

bool WorldRankLayer::init(const RankingListInfo& info)
{
    m_info = info;
    m_active = false;
    zen::Ptr<zen::TouchListener> listener = zen::TouchListener::create();
    listener->onTouchStart = [this](const std::vector<zen::Touch*>& touches, zen::InputEvent&) {
        onTouchesBegan(touches);
    };
    addTouchListener(listener);

    const ApplicationConfig& config = *ApplicationConfig::getInstance();
    const zen::Size window = zen::Stage::instance().getDesignAreaSize();
    addChild(zen::ColorLayer::create({0, 0, 0, 230}, window.width, window.height), TAG_BACKDROP,
             TAG_BACKDROP);
    addSprite(this, "bg_ranking_3.png", {160, config.LayoutY(352.5f)}, TAG_FRAME);
    addSprite(this, "btn_back.png", {160, config.LayoutY(590.5f)}, TAG_BACK);
    addSprite(this, info.type == RankingListInfo::LIST_MY ? "ranking_my.png" : "ranking_top100.png",
              {160, config.LayoutY(194.5f)}, TAG_TITLE);

    const DataRankingManager::Kind kind = info.Kind();
    const DB_Ranking& list =
        info.type == RankingListInfo::LIST_MY ? *DB_MyRanking::getInstance() : *DB_Ranking::getInstance();
    const int64_t count = list.GetRankingNr(kind);
    // An empty list gets the notice and no scroll view. Returning here also keeps count from being
    // zero in the division further down.
    if (count < 1) {
        zen::Ptr<zen::Sprite> notice = zen::Sprite::createWithFrameName("bg_internet.png");
        if (notice) {
            notice->setPosition(window.width / 2, window.height / 2);
            notice->setScale(1);
            addChild(notice, TAG_NO_DATA, TAG_NO_DATA);
        }
        return true;
    }

    zen::Ptr<Top100Layer> rows = Top100Layer::create(info);
    zen::Ptr<zen::ScrollView> view = zen::ScrollView::create({kViewWidth, kViewHeight});
    view->setBounceEnabled(true);
    view->setScrollBarInset({11, 6});
    // The scrollable height follows the number of rows, so that rows beyond the view's own height
    // can be reached.
    view->setInnerContainerSize(
        {kViewWidth, Top100Layer::kRowHeight * static_cast<float>(rows->GetRowCount())});
    view->getInnerContainer()->addChild(rows);
    view->setPosition(0, config.LayoutY(525));
    addChild(view, TAG_SCROLL, TAG_SCROLL);

    // Index 4 is the first that scrolls. The percentage is cut to a whole number: index 11 in 50
    // rows gives 12 * 100 / 50 = 24, and index 49 gives 100.
    int own = -1;
    if (info.type == RankingListInfo::LIST_MY && DB_MyRanking::getInstance()->GetMyIndex(own, kind) &&
        own + 1 >= 5) {
        // Far enough down that the top of the list would not show the player's own row.
        view->scrollToPercent(static_cast<float>((own + 1) * 100 / count));
    }
    return true;
}

zen::ScrollView* WorldRankLayer::GetScrollView() const
{
    return getChildByTag<zen::ScrollView>(TAG_SCROLL);
}

void WorldRankLayer::onTouchesBegan(const std::vector<zen::Touch*>& touches)
{
    if (!m_active || !isVisible()) {
        return;
    }
    zen::Node* back = getChildByTag(TAG_BACK);
    // The button is absent when its sprite could not be created in init.
    if (back == nullptr) {
        return;
    }
    // The first touch on the button ends the loop, so two fingers landing together close the panel
    // once.
    for (const zen::Touch* t : touches) {
        if (back->getWorldBoundingBox().containsPoint(t->getLocation())) {
            AudioHelper::getInstance()->PlayEffect(sounds::kHit, false);
            if (auto* scene = dynamic_cast<RankingScene*>(getParent())) {
                scene->endRankingLayer();
            }
            return;
        }
    }
}
