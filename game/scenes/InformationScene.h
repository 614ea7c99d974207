// Tells the player how their world rank has moved since they were last told: a rank-up panel
// with hopping pictures and stars, or a rank-down panel, with both ranks and the number of
// entries, then the next button. Reached at start-up and from the title; it leaves for the title
// (start-up) or the ranking scene.
#pragma once

#include "data/DataRankingManager.h"
#include "resources/TextureLoadHelper.h"

#include "engine/Input.h"
#include "engine/Scene.h"

#include <cstdint>

class InformationScene : public zen::ColorLayer {
public:
    // Children by tag; each tag is also the child's z-order. The pictures take tags 2 to 6.
    enum Tag : int {
        TAG_BG_UPPER = 0,
        TAG_BG_LOWER = 1,
        TAG_PICTURE_FIRST = 2,
        TAG_PICTURE_LAST = 6,
        TAG_CHANGE_PANEL = 8,
        TAG_ARROWS = 14,
        TAG_BETTER_RANK = 16,
        TAG_WORSE_RANK = 18,
        TAG_ENTRIES_ICON = 20,
        TAG_ENTRIES_FRAME = 22,
        TAG_ENTRIES_LABEL = 23,
        TAG_STAR_LEFT = 25,
        TAG_STAR_RIGHT = 26,
        TAG_NEXT = 27,
    };

    enum Phase : int {
        PHASE_NOTHING = 0, // nothing to show: leaves on the first frame
        PHASE_SOUND = 1,   // an entry is up and its sound is due
        PHASE_WAIT = 2,    // waiting for the next button
        PHASE_LEAVING = 3,
    };

    struct Information {
        bool up = false;
        int64_t rank = 0;
        int64_t score = 0;
        int64_t entries = 0; // 0 or less when the service gave none
        DataRankingManager::Kind kind = DataRankingManager::RANKING_KIND_MAIN;
    };

    // A scene holding one new InformationScene at the scene-root position.
    [[nodiscard]] static zen::Ptr<zen::Scene> scene();
    [[nodiscard]] static zen::Ptr<InformationScene> create();

    // True at the first ranking kind of the stored game kind that has something to tell.
    static bool IsExistInformation(bool anyChange);
    // Whether the kind's current rank differs from the rank last told. May store the current
    // rank as the last told one (first rank ever; a drop when anyChange is false).
    static bool isExistInformation(bool anyChange, DataRankingManager::Kind kind);

    InformationScene();
    ~InformationScene() override;

    // Shows the current entry and starts its pictures.
    void updateInformation();
    // Leaves for the title or the ranking scene, once.
    void replaceScene();

    [[nodiscard]] int getPhase() const { return m_phase; }
    [[nodiscard]] int getEntryCount() const { return m_entry_count; }
    [[nodiscard]] const Information& getEntry() const { return m_entry; }
    [[nodiscard]] bool isLeaving() const { return m_leaving; }

private:
    bool init();
    void updateGame(float dt);
    void addEntry(const Information& entry, int64_t last);
    void addPictures(bool up);
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);

    TextureLoadHelper m_texture_loader;
    int m_game_kind = 0;
    bool m_several_kinds = false;
    int m_entry_count = 0;
    int m_entry_index = 0;
    Information m_entry;
    int m_phase = PHASE_NOTHING;
    bool m_leaving = false;
};
