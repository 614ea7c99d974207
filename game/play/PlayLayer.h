// One game: the play field, its per-frame state machine (countdown, play, miss, hand-over to the
// overlays), the rules of the target column, the shots, the clock and the score.
#pragma once

#include "app/TouchUtil.h"
#include "data/DataPlayer.h"
#include "play/BasePlayLayer.h"
#include "resources/TextureLoadHelper.h"

#include "engine/Input.h"

#include <array>
#include <string>

class PauseLayer;

class PlayLayer : public BasePlayLayer {
public:
    enum PlayLayerTargetKind {
        TARGET_LEFT = 0,
        TARGET_RIGHT = 1,
    };

    static constexpr int kTargetCount = 100;
    // Visible slots of the column; slot 0 holds the next target to shoot.
    static constexpr int kSlotCount = 8;

    // Children of the layer; each tag is also the child's z-order. Tags up to TAG_FIELD_LAST are
    // the play field, which a pause freezes; the overlays above it keep running.
    enum Tag : int {
        TAG_BG_LOWER = 0,
        TAG_TARGET_FIRST = 1, // target i has tag i + 1
        TAG_TALL_MASK = 101, // the band above the layout in a tall window
        TAG_BG_UPPER = 102,
        TAG_SHOT_LEFT = 103,
        TAG_SHOT_RIGHT = 104,
        TAG_PAUSE_BUTTON = 106,
        TAG_TIME_LABEL = 109,
        TAG_REMAIN_LABEL = 110,
        TAG_COUNTDOWN = 111,
        TAG_GAMEOVER_BG_0 = 112,
        TAG_GAMEOVER_BG_1 = 113,
        TAG_FIELD_LAST = 117,
        TAG_TIMEOVER = 119,
        TAG_GAMEOVER = 120,
        TAG_PAUSE = 121,
        TAG_RESULT = 122,
    };

    // Values of m_state. The countdown steps 10 -> 8 -> 6 are left by the callbacks of the
    // countdown sprite; 7, 9 and 11 wait for them.
    enum State : int {
        STATE_WAIT_ENTER = 0,
        STATE_MUSIC = 1,
        STATE_DELAY_BEGIN = 4,
        STATE_DELAY = 5,
        STATE_COUNT_1 = 6,
        STATE_COUNT_1_WAIT = 7,
        STATE_COUNT_2 = 8,
        STATE_COUNT_2_WAIT = 9,
        STATE_COUNT_3 = 10,
        STATE_COUNT_3_WAIT = 11,
        STATE_PLAY_BEGIN = 12,
        STATE_PLAY = 13,
        STATE_MISS = 14,
        STATE_MISS_WAIT = 15,
        STATE_CLEARED = 16,
        STATE_RESULT_WAIT = 17,
        STATE_PAUSED = 26,
        STATE_TIMEOVER = 27,
        STATE_GAMEOVER = 28,
        STATE_RESULT = 29,
        STATE_FINISHED = 30,
        STATE_RETRY = 31,
    };

    // The factory handed to GameScene::scene; null when the layer could not be set up.
    [[nodiscard]] static zen::Ptr<zen::Layer> create();

    PlayLayer();
    ~PlayLayer() override;

    // Loads the sheets and sounds, installs the input and builds the first game. False (logged)
    // when a texture sheet is missing.
    bool init();
    // Sets up one game in this layer: the targets, the field and a hidden pause layer.
    void initLocal();

    bool IsFinishGame() override;
    void ResumeGame(bool retry) override;
    bool IsPauseGame() override;
    void ReturnTitle() override;
    void RetryGame(float delay) override;
    GameData::GAME_MODE GetMode() override;
    DataRankingManager::Kind GetRankingKind() override;
    DataPlayer::DataKind GetDataKind() override;

    void updateGame(float dt);
    void pauseGame();
    void resumeGame(bool retry);
    void gameoverGame();
    void timeoverGame();
    void resultGame();

    void createGameData();
    void displayTargetStart();
    void pushAttack(PlayLayerTargetKind kind);
    // Advances the clock; true when this step passed the time limit.
    bool addTime(float dt);
    // Records the score of a cleared game; true for a new best time.
    bool setScore();
    void saveData();

    // The repeat-tap filter of the shoot buttons (tests give it a clock of their own).
    [[nodiscard]] TouchUtil& getTouchUtil() { return m_touch_util; }
    [[nodiscard]] int getState() const { return m_state; }
    [[nodiscard]] int getHitCount() const { return m_hit_count; }
    [[nodiscard]] int getTargetCount() const { return m_target_count; }
    [[nodiscard]] float getElapsed() const { return m_elapsed; }
    [[nodiscard]] int getScore() const { return m_score; }
    [[nodiscard]] bool isNewRecord() const { return m_new_record; }
    [[nodiscard]] const std::array<PlayLayerTargetKind, kTargetCount>& getTargets() const { return m_targets; }
    [[nodiscard]] PauseLayer* getPauseLayer() const;
    // Where target slot k stands (k = 0 is the lowest), in the layer's space.
    [[nodiscard]] static zen::Vec2 SlotPosition(PlayLayerTargetKind side, int slot);
    // The clock as the time label shows it: cut, never rounded, to the millisecond, with three
    // decimals below 100 seconds and two from there on.
    [[nodiscard]] static std::string TimeText(float elapsed);

private:
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);
    void showCountdown(const char* frameName, int nextState, bool go);
    // The shoot button's box, twice as tall and lowered by 20 units: thumbs land low.
    [[nodiscard]] bool inShotArea(int buttonTag, zen::Vec2 point) const;
    void pauseField();
    void resumeField();
    // Overlays come in from above the window and slide down over the field in 0.15 s.
    void overlayAtTop(zen::Node* overlay, int tag);
    void slideIn(zen::Node* overlay, std::function<void()> onArrived);
    void setTimeLabel();

    DataPlayer* m_player_data = nullptr;
    TouchUtil m_touch_util;
    float m_start_delay = 0.0f;
    bool m_bgm_was_playing = false;
    bool m_new_record = false;
    float m_timer = 0.0f;
    int m_target_count = kTargetCount;
    std::array<PlayLayerTargetKind, kTargetCount> m_targets{};
    int m_hit_count = 0;
    int m_state = STATE_WAIT_ENTER;
    int m_saved_state = STATE_WAIT_ENTER;
    int m_score = 0;
    float m_elapsed = 0.0f;
    float m_time_limit = 100.0f;
    TextureLoadHelper m_texture_loader;
};
