// The list panel that slides down over the ranking scene: a dark backdrop, the frame, the list's
// title, the rows in a scroll view (or the no-data notice) and its own back button.
#pragma once

#include "ranking/RankingListInfo.h"

#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"

class WorldRankLayer : public zen::Layer {
public:
    enum Tag : int {
        TAG_BACKDROP = 0,
        TAG_FRAME = 1,
        TAG_BACK = 2,
        TAG_TITLE = 3,
        TAG_SCROLL = 5,
        TAG_NO_DATA = 6,
    };

    static constexpr float kViewWidth = 314.0f;
    static constexpr float kViewHeight = 296.0f;

    [[nodiscard]] static zen::Ptr<WorldRankLayer> create(const RankingListInfo& info);
    bool init(const RankingListInfo& info);

    // Touches reach the back button only while the panel is active (it has slid in).
    void SetActive(bool active) { m_active = active; }
    [[nodiscard]] bool IsActive() const { return m_active; }
    [[nodiscard]] const RankingListInfo& GetInfo() const { return m_info; }
    // Null when the list is empty.
    [[nodiscard]] zen::ScrollView* GetScrollView() const;

private:
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);

    RankingListInfo m_info;
    bool m_active = false;
};
