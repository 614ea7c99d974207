// The first scene of every run. While the maker's logo shows it starts the two house-ad pages,
// logs in to the ranking service, sends any best score not yet accepted, waits for the consent
// state and briefly for the full-screen house-ad page, then moves on: to the register scene when
// the player has to choose a name, to the information scene when the rank changed since it was
// last told, otherwise to the title.
#pragma once

#include "ranking/BaseWebAPI.h"
#include "ranking/CompositeWebAPI.h"

#include "engine/Scene.h"

#include <memory>

class DataSystem;

class LogoScene : public zen::ColorLayer {
public:
    enum Tag : int {
        TAG_LOGO = 0,
        TAG_STATUS = 1,
    };

    // Steps of updateGame; see there.
    enum Step : int {
        STEP_WEBVIEWS = 0,
        STEP_LOGIN_BEGIN = 4,
        STEP_LOGIN_WAIT = 5,
        STEP_SCORE_BEGIN = 6,
        STEP_SCORE_WAIT = 7,
        STEP_CONSENT_BEGIN = 8,
        STEP_CONSENT_WAIT = 9,
        STEP_HOUSEAD_BEGIN = 10,
        STEP_HOUSEAD_WAIT = 11,
        STEP_COMPLETED_BEGIN = 12,
        STEP_COMPLETED_WAIT = 13,
        STEP_REPLACE = 14,
        STEP_DONE = 15,
    };

    // The longest wait for the full-screen house-ad page before leaving.
    static constexpr float kHouseAdWait = 1.0f;
    // How long "completed" shows before the change.
    static constexpr float kCompletedShown = 0.4f;

    // A scene holding one new LogoScene at the scene-root position.
    [[nodiscard]] static zen::Ptr<zen::Scene> scene();
    [[nodiscard]] static zen::Ptr<LogoScene> create();

    LogoScene();
    ~LogoScene() override;

    // Carries out the prepared change, once.
    void replaceScene();

    [[nodiscard]] int getStep() const { return m_step; }
    // The change prepared for the end of the logo, or null.
    [[nodiscard]] zen::Scene* getNextScene() const { return m_next_scene.get(); }

private:
    bool init();
    void updateGame(float dt);
    void startConnectingTexts();
    // Builds the scene now, behind a 0.5 s fade kept until the end of the logo.
    void chooseScene(zen::Ptr<zen::Scene> scene);

    float m_housead_wait = kHouseAdWait;
    bool m_replaced = false;
    float m_timer = 0.0f;
    int m_step = STEP_WEBVIEWS;
    zen::Ptr<zen::Scene> m_next_scene;
    std::unique_ptr<LoginWebAPI> m_login_api;
    std::unique_ptr<AllNeedScoreWebAPI> m_score_api;
    DataSystem* m_system = nullptr;
};
