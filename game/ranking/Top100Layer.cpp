/*
 * Builds all rows of a ranking list once, from whichever cache the info block selects, and does
 * not refresh them afterwards. init fixes the row count first, because the layer's size, its
 * position and RowY all derive from it. Each filled row is then laid out from the right: the score
 * is placed first and the name gets what is left.
 */
#include "ranking/Top100Layer.h"

#include "data/DB_MyRanking.h"
#include "data/DB_Ranking.h"
#include "resources/FontNames.h"

#include "engine/Label.h"
#include "engine/Sprite.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

const DB_Ranking& listOf(const RankingListInfo& info)
{
    // Both caches are read through the same base type, so nothing after this choice depends on
    // which list is shown.
    if (info.type == RankingListInfo::LIST_MY) {
        return *DB_MyRanking::getInstance();
    }
    return *DB_Ranking::getInstance();
}

void addSprite(zen::Node* parent, const char* frame, float x, float y, int tag)
{
    zen::Ptr<zen::Sprite> sprite = zen::Sprite::createWithFrameName(frame);
    if (sprite) {
        sprite->setPosition(x, y);
        parent->addChild(sprite, tag, tag);
    }
}

} // namespace

zen::Ptr<Top100Layer> Top100Layer::create(const RankingListInfo& info)
{
    zen::Ptr<Top100Layer> layer = zen::make<Top100Layer>();
    layer->init(info);
    return layer;
}

float Top100Layer::RowY(int m) const
{
    // Row 0 is at the top, y growing upwards: with 10 rows it lies at 330 - 17 = 313 and row 9 at
    // 16.
    return kRowHeight * static_cast<float>(m_count) - 17.0f - kRowHeight * static_cast<float>(m);
}

bool Top100Layer::init(const RankingListInfo& info)
{
    m_info = info;
    const DB_Ranking& list = listOf(info);
    const DataRankingManager::Kind kind = info.Kind();
    int own = -1;
    if (!list.GetMyIndex(own, kind)) {
        // No row has index -1, so nothing is highlighted when the player is not in the list.
        own = -1;
    }
    m_count = static_cast<int>(std::clamp<int64_t>(list.GetRankingNr(kind), 0, DB_Ranking::kRows));
    setContentSize({kWidth, kRowHeight * static_cast<float>(m_count)});
    // A short list is raised to the top of the view: 3 rows are 99 high and start at 197. From 9
    // rows (297) on it starts at 0.
    setPosition(0, std::max(0.0f, kViewHeight - kRowHeight * static_cast<float>(m_count)));

    // Rounded up, so 5 rows get 3 stripes, under rows 0, 2 and 4.
    for (int i = 0; i < (m_count + 1) / 2; ++i) {
        addSprite(this, "bg_world_white.png", 160, RowY(2 * i), TAG_STRIPE + i);
    }
    char text[32];
    for (int m = 0; m < m_count; ++m) {
        const float y = RowY(m);
        if (m == own) {
            addSprite(this, "bg_world_me.png", 160, y, TAG_OWN_ROW);
        }
        DB_Ranking::_tDB_Ranking entry;
        if (!list.GetRanking(m, entry, kind) || !entry.isSet) {
            // An unset entry keeps its place, with stripe and highlight but no text.
            continue;
        }
        addSprite(this, "bg_worldrank.png", 56, y, TAG_RANK_PLATE + m);

        std::snprintf(text, sizeof text, "%" PRId64, entry.rank);
        if (zen::Ptr<zen::BitmapLabel> rank = zen::BitmapLabel::create(text, fonts::kScore)) {
            rank->setScale(RankingText::RowRankScale(entry.rank));
            rank->setPosition(46, y);
            addChild(rank, TAG_RANK + m, TAG_RANK + m);
        }

        float scoreLeft = kScoreRight;
        if (zen::Ptr<zen::BitmapLabel> score =
                zen::BitmapLabel::create(RankingText::Score(kind, entry.score), fonts::kScore)) {
            score->setScale(0.36f);
            score->setAnchorPoint({1, 0.5f});
            score->setPosition(kScoreRight, y);
            addChild(score, TAG_SCORE + m, TAG_SCORE + m);
            // The content size is unscaled: a score 100 wide takes 36 and begins at 259, which
            // leaves the name 259 - 6 - 102 = 151.
            scoreLeft = kScoreRight - score->getContentSize().width * 0.36f;
        }

        // Names come from other players and may be of any length or script: one too wide for the
        // room left of its score is shrunk to fit, never drawn over the score.
        zen::Ptr<zen::SystemLabel> name = zen::SystemLabel::create(entry.name, fonts::kSystem, 15);
        name->setAnchorPoint({0, 0.5f});
        name->setPosition(kNameLeft, y);
        const float room = scoreLeft - kNameGap - kNameLeft;
        const float width = name->getContentSize().width;
        if (width > room && room > 0) {
            name->setScale(room / width);
        }
        addChild(name, TAG_NAME + m, TAG_NAME + m);
    }
    return true;
}
