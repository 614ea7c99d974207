// The overlay that slides in over the play field when all targets have been shot. An ordinary
// result shows the time and the best time with retry and title. A new best time is first sent to
// the online ranking while the layer slides in; the rank reached follows with a short
// celebration (or the send-again offer when the submission failed), then the same result panel.
// The layer also asks for a store review now and then, shows an interstitial on every second
// retry and brings in the house-ad icon strip.
#pragma once

#include "app/GameData.h"
#include "data/DataRankingManager.h"
#include "resources/TextureLoadHelper.h"

#include "engine/Input.h"
#include "engine/Scene.h"

#include <memory>
#include <string>
#include <vector>

class BasePlayLayer;
class SubmitScoreWebAPI;

class ResultLayer : public zen::ColorLayer {
public:
    // Children by tag; each tag is also the child's z-order. Tags 2 to 7 are children of the
    // new-record panel, 14 to 23 of the rank-up panel, 34 to 44 of the result panel; the others
    // are children of the layer.
    enum Tag : int {
        TAG_DIM = 0,
        TAG_NEWRECORD_PANEL = 1,
        TAG_NEWRECORD_BG = 2,
        TAG_NEWRECORD_STAR_RIGHT = 4,
        TAG_NEWRECORD_STAR_LEFT = 5,
        TAG_NEWRECORD_TIME = 7,
        TAG_LOADING = 9,
        TAG_LOAD_ERROR = 10,
        TAG_ERROR_NEXT = 11,
        TAG_SEND_AGAIN = 12,
        TAG_RANKUP_PANEL = 13,
        TAG_RANKUP_BG = 14,
        TAG_RANKUP_ARROWS = 15,
        TAG_RANKUP_STAR_RIGHT = 16,
        TAG_RANKUP_STAR_LEFT = 17,
        TAG_PREVIOUS_RANK = 18,
        TAG_NEW_RANK = 19,
        TAG_RANKUP_NEXT = 20,
        TAG_MEMBER_ICON = 21,
        TAG_MEMBER_BAR = 22,
        TAG_ENTRIES = 23,
        TAG_CELEBRATION_FIRST = 24, // eight sprites, 24 to 31
        TAG_CELEBRATION_LAST = 31,
        TAG_RESULT_PANEL = 33,
        TAG_RESULT_BG = 34,
        TAG_RESULT_STAR_RIGHT = 36,
        TAG_RESULT_STAR_LEFT = 37,
        TAG_RESULT_TIME = 39,
        TAG_RESULT_BEST = 41,
        TAG_TITLE = 42,
        TAG_RETRY = 43,
        TAG_HOUSEAD_FRAME = 44,
    };

    // Values of the step machine. The even states from 6 to 20 wait for an action, a touch or
    // the end of the celebration; 27 is final.
    enum State : int {
        STATE_NONE = 0,
        STATE_RESULT_BEGIN = 1,
        STATE_RESULT_WAIT_READY = 2,
        STATE_SUBMIT_BEGIN = 3,
        STATE_SUBMIT_WAIT = 4,
        STATE_RANKUP_BEGIN = 5,
        STATE_RANKUP_SLIDE = 6,
        STATE_ERROR_BEGIN = 7,
        STATE_ERROR_SHOW = 8,
        STATE_ERROR_READY = 9,
        STATE_ERROR_WAIT = 10,
        STATE_CELEBRATION_BEGIN = 11,
        STATE_CELEBRATION_START = 12,
        STATE_CELEBRATION_READY = 13,
        STATE_CELEBRATION_WAIT = 14,
        STATE_CELEBRATION_END = 15,
        STATE_CELEBRATION_ENDING = 16,
        STATE_RANKUP_NEXT_READY = 17,
        STATE_RANKUP_NEXT_WAIT = 18,
        STATE_PANEL_BEGIN = 19,
        STATE_PANEL_FADE = 20,
        STATE_PANEL_SHOWN = 21,
        STATE_PANEL_WAIT = 22,
        STATE_RETRY_BEGIN = 23,
        STATE_RETRY = 24,
        STATE_INTERSTITIAL_SHOW = 25,
        STATE_INTERSTITIAL_WAIT = 26,
        STATE_LEFT = 27,
    };

    static constexpr int kCelebrationCount = 8;

    [[nodiscard]] static zen::Ptr<ResultLayer> create();
    ResultLayer();
    ~ResultLayer() override;

    // Called once by the play layer right after creation. The mode and the delay are not used.
    void SetResultInfo(int score, int best, bool newRecord, GameData::GAME_MODE mode, float delay);
    void createUpdateScoreLayer();
    void createResultLayer();

    // The icon strip is on screen, or its frame is on the way in.
    [[nodiscard]] bool isShowIconAd();
    // Brings in the frame and then the strip, `delay` seconds from now, once the strip's page has
    // loaded; does nothing before that.
    void showIconAd(float delay);

    void updateGame(float dt);

    // Set by the play layer when the slide-in has finished; touches count only from then on.
    void setReady(bool ready) { m_ready = ready; }
    [[nodiscard]] bool isReady() const { return m_ready; }

    // A score as its ranking shows it: score type 0 as a whole number, 1 as seconds with three
    // decimals of a time in milliseconds; empty for any other type.
    [[nodiscard]] static std::string FormatScore(int value, int scoreType);

    [[nodiscard]] int getState() const { return m_state; }
    [[nodiscard]] int getScore() const { return m_score; }
    [[nodiscard]] int getBest() const { return m_best; }
    [[nodiscard]] bool isNewRecord() const { return m_new_record; }
    [[nodiscard]] bool isAskReview() const { return m_ask_review; }
    [[nodiscard]] int getSubmitRetries() const { return m_submit_retries; }
    [[nodiscard]] bool isSubmitting() const { return m_submit_api != nullptr; }

private:
    [[nodiscard]] static BasePlayLayer* playLayer();
    [[nodiscard]] DataRankingManager::Kind rankingKind() const;
    [[nodiscard]] std::string formatScore(int value) const;
    void fillInRank();
    void showRankUp();
    void showSubmitError();
    void showSubmitChoices();
    void hideSubmitChoices();
    void startCelebration();
    void endCelebration();
    void showResultPanel();
    void requestReview();
    // Stores the rank reached as the one the player was last told.
    void rememberRank();
    void retry();
    void retryAfterInterstitial();
    [[nodiscard]] zen::Node* houseAdFrame() const;
    // Hides the strip and takes its frame off the bottom of the screen.
    void moveHouseAdAway();
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);

    TextureLoadHelper m_texture_loader;
    bool m_ready = false;
    float m_timer = 0.0f;
    int m_submit_retries = 0;
    int m_state = STATE_NONE;
    int m_score = 0;
    int m_best = 0;
    bool m_new_record = false;
    bool m_ask_review = false;
    bool m_bgm_paused = false;
    std::unique_ptr<SubmitScoreWebAPI> m_submit_api;
};
