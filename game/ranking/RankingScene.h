// The ranking screen: the player's name, world rank, number of entrants and best score, and two
// buttons that fetch (or take from the cache) the world top 100 and the player's neighbourhood
// and show them in a panel that slides down over the screen. Always returns to the title.
#pragma once

#include "app/GameData.h"
#include "ranking/RankingListInfo.h"
#include "resources/TextureLoadHelper.h"

#include "engine/Input.h"
#include "engine/Scene.h"

#include <memory>
#include <utility>
#include <vector>

class BaseWebAPI;
class MyRankingWebAPI;
class RankingWebAPI;

class RankingScene : public zen::ColorLayer {
public:
    // Tags double as z-orders. The per-ranking tags are bases: add the ranking's index.
    enum Tag : int {
        TAG_BG_UPPER = 0,
        TAG_BG_LOWER = 1,
        TAG_NAME_PLATE = 2,
        TAG_MYDATA = 3,
        TAG_NAME = 4,
        TAG_BEST_SCORE = 7,
        TAG_RANK = 11,
        TAG_MEMBER_PREFIX = 14,
        TAG_MEMBER_SUFFIX = 16,
        TAG_MEMBER_COUNT = 17,
        TAG_BTN_TOP100 = 19,
        TAG_BTN_MY = 20,
        TAG_NO_RANK = 21,
        TAG_BTN_BACK = 26,
        TAG_DIM = 29,
        TAG_LOADING = 30,
        TAG_PROGRESS = 31,
        TAG_STATUS = 32,
        TAG_LIST = 33,
    };

    enum Step : int {
        STEP_ENTERING = 0,
        STEP_SETTLE = 1,
        STEP_IDLE = 2,
        STEP_TOP100_BEGIN = 3,
        STEP_TOP100_WAIT = 4,
        STEP_OPEN_LIST = 5,
        STEP_MY_BEGIN = 6,
        STEP_MY_WAIT = 7,
        STEP_LIST_OPEN = 8,
        STEP_LEAVING = 10,
    };

    // A scene holding a new ranking layer, placed for the screen's aspect kind.
    [[nodiscard]] static zen::Ptr<zen::Scene> scene();
    [[nodiscard]] static zen::Ptr<RankingScene> create();

    RankingScene();
    ~RankingScene() override;

    // Shows the own-data labels of the ranking at `index` of the game's list of rankings.
    void UpdateRanking(int index);
    void displayConnecting(bool show);
    void updateGame(float dt);
    // Slides the open list panel away; the scene takes touches again once it has gone.
    void endRankingLayer();
    // Leaves for the title, once.
    void replaceScene();
    void addTextureAtlas();

    [[nodiscard]] int GetStep() const { return m_step; }
    [[nodiscard]] bool IsLeaving() const { return m_leaving; }
    [[nodiscard]] int GetSelected() const { return m_selected; }

private:
    bool init();
    void addOwnData(int index, DataRankingManager::Kind kind);
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);
    void onKeyReleased(zen::KeyCode key);
    // One frame of a fetch; true once it has finished (the status text then tells how).
    bool pollFetch(BaseWebAPI& api, float dt);
    void openList();
    [[nodiscard]] DataRankingManager::Kind SelectedKind() const;
    [[nodiscard]] bool hasOwnRank() const;

    int m_step = STEP_ENTERING;
    bool m_leaving = false;
    GameData::GAME_KIND m_game_kind = 0;
    std::vector<std::pair<int, int>> m_kind_list;
    int m_selected = -1;
    RankingListInfo m_list_info;
    std::unique_ptr<RankingWebAPI> m_ranking_api;
    std::unique_ptr<MyRankingWebAPI> m_my_ranking_api;
    TextureLoadHelper m_texture_loader;
};
