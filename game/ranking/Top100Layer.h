// The rows of a ranking list, 33 units each, inside the list panel's scroll view: a stripe under
// every other row, the player's own row highlighted, then rank plate, rank, name and score.
#pragma once

#include "ranking/RankingListInfo.h"

#include "engine/Scene.h"

class Top100Layer : public zen::Layer {
public:
    static constexpr float kRowHeight = 33.0f;
    static constexpr float kViewHeight = 296.0f;
    static constexpr float kWidth = 314.0f;

    enum Tag : int {
        TAG_STRIPE = 0, // one per pair of rows
        TAG_OWN_ROW = 101,
        TAG_RANK_PLATE = 102,
        TAG_SCORE = 203,
        TAG_NAME = 405,
        TAG_RANK = 506,
    };

    // The rows of the list the info block names (the top-100 or the neighbourhood cache).
    [[nodiscard]] static zen::Ptr<Top100Layer> create(const RankingListInfo& info);
    bool init(const RankingListInfo& info);

    // Rows in the list (the cache's count when the layer was made).
    [[nodiscard]] int GetRowCount() const { return m_count; }
    // y of the centre of row m in the layer.
    [[nodiscard]] float RowY(int m) const;
    // x where a name must end so that it keeps clear of the scores.
    static constexpr float kNameLeft = 102.0f;
    static constexpr float kScoreRight = 295.0f;
    static constexpr float kNameGap = 6.0f;

private:
    RankingListInfo m_info;
    int m_count = 0;
};
