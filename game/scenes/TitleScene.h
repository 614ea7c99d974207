// The hub of the game: the title art and its buttons, the small menu (sound, tutorial, review,
// share), the maker's panel and the consent button. On arrival it decides, once, on the house ad
// (at most once per run) or an interstitial, then plays the title music and keeps the house-ad
// icon strip loaded. The ranking button first submits every unsent best time. Every other screen
// comes back here through TitleScene::scene().
#pragma once

#include "app/GameData.h"
#include "resources/TextureLoadHelper.h"

#include "engine/Input.h"
#include "engine/Scene.h"

#include <functional>
#include <memory>
#include <vector>

class AllNeedScoreWebAPI;

class TitleScene : public zen::ColorLayer {
public:
    // Children by tag; each tag is also the child's z-order.
    enum Tag : int {
        TAG_BG_UPPER = 0,
        TAG_BG_LOWER = 1,
        TAG_SOUND = 2,
        TAG_TUTORIAL = 3,
        TAG_REVIEW = 4,
        TAG_SHARE = 5,
        TAG_GAME_START = 6,
        TAG_RANKING = 7,
        TAG_DEVELOP = 8,
        TAG_MENU = 9,
        TAG_CONSENT = 10,
        TAG_AD_PLACEHOLDER = 11,
        TAG_DIM = 12,
        TAG_LOADING = 13,
        TAG_PROGRESS = 14,
        TAG_STATUS = 15,
        TAG_SOUND_PANEL = 16,
        TAG_PRODUCTION = 17,
        TAG_DEVELOP_PANEL = 18,
    };

    enum Step : int {
        STEP_START = 0,
        STEP_ARRIVAL = 1,
        STEP_PRODUCTION_OPEN = 2,
        STEP_PRODUCTION_WAIT = 3,
        STEP_PRODUCTION_CLOSE = 4,
        STEP_SOUND_WAIT = 7,
        STEP_SOUND_CLOSING = 8,
        STEP_DEVELOP_WAIT = 9,
        STEP_DEVELOP_CLOSING = 10,
        STEP_INTERSTITIAL = 11,
        STEP_INTERSTITIAL_WAIT = 12,
        STEP_INTERSTITIAL_CLOSED = 13,
        STEP_WAIT_TRANSITION = 14,
        STEP_MUSIC = 15,
        STEP_IDLE = 16,
        STEP_SUBMIT_BEGIN = 17,
        STEP_SUBMIT_WAIT = 18,
        STEP_LEAVING = 19,
    };

    // The tag (and z-order) of the title layer in the scene that scene() builds; the interstitial
    // decision knows a running title by it.
    static constexpr int kSceneTag = 99999;
    // Design-unit distance from the top of the four menu buttons' slots, and their x.
    static constexpr float kMenuSlotD = 474.0f;
    static constexpr float kMenuSlotX[4] = {182.0f, 132.0f, 82.0f, 32.0f};

    // How many times the full-screen house ad has been shown in this run (never more than once).
    static int m_production_count;

    using LayerFactory = std::function<zen::Ptr<zen::Layer>()>;

    // A scene holding a new title layer (tag and z-order kSceneTag) at the scene-root position;
    // the caller runs it with its own transition.
    [[nodiscard]] static zen::Ptr<zen::Scene> scene();
    [[nodiscard]] static zen::Ptr<TitleScene> create();

    // The share text: "<game title> <store page>". The buffers are static and rewritten by
    // every call.
    static const char* getMessage();
    static const char* getMessageTwitter();

    TitleScene();
    ~TitleScene() override;

    // Rebuilds the title art and buttons for a game kind; nothing when it is the kind built.
    void updateKind(GameData::GAME_KIND kind);
    // The four main buttons: maker's panel, game start, menu, ranking.
    void loadLocalizeImg();
    void addTextureAtlas(bool withCommon);
    void removeTextureAtlas(bool withCommon);

    void openMenu();
    void closeMenu();
    void touchMenu();

    void startSoundSelect();
    void endSoundSelect();
    void startDevelop();
    void endDevelop();

    // The ways out; each happens once, the first asked for wins. startLeaving is false when the
    // title is already leaving; else the icon strip goes and the title takes no more input.
    bool startLeaving();
    void replaceGameScene();
    void replaceRankingScene();
    void replaceInformationScene();
    // beforeFirstGame with a factory opens the tutorial that goes on into the game; anything else
    // the one that comes back here. The factory itself only chooses the path.
    void replaceHowtoScene(bool beforeFirstGame, const LayerFactory& factory);

    void updateGame(float dt);

    [[nodiscard]] int getStep() const { return m_step; }
    [[nodiscard]] float getTimer() const { return m_timer; }
    [[nodiscard]] bool isLeaving() const { return m_leaving; }
    [[nodiscard]] bool isTouchEnabled() const { return m_touch_enabled; }
    [[nodiscard]] bool isMenuOpen() const { return m_menu_open; }
    [[nodiscard]] bool isSubmitting() const { return m_score_api != nullptr; }

private:
    bool init();
    void decideInterstitial();
    void upkeepIcon();
    void beginScoreSubmit();
    void pollScoreSubmit(float dt);
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);
    void onKeyReleased(zen::KeyCode key);

    bool m_leaving = false;
    float m_timer = 0.0f;
    bool m_touch_enabled = true;
    bool m_menu_open = false;
    TextureLoadHelper m_texture_loader;
    GameData::GAME_KIND m_built_kind = 1;
    int m_step = STEP_START;
    std::unique_ptr<AllNeedScoreWebAPI> m_score_api;
};
