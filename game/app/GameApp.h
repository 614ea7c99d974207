// The application object: the launch sequence and the background/foreground hooks.
#pragma once

#include "engine/Application.h"
#include "engine/Math.h"

#include <memory>

namespace zen {
class Stage;
}

// The game has one world: the application creates its stage, installs it as the program's
// (zen::Stage::instance()) and ends it when it goes.
class GameApp : public zen::Application {
public:
    GameApp();
    ~GameApp() override;
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    [[nodiscard]] zen::Stage& stage() { return *m_stage; }

    // The native-init hook: creates the one GameApp, replacing (and destroying) any earlier one.
    static GameApp* NativeInit();
    // The GameApp made by NativeInit, or null.
    [[nodiscard]] static GameApp* Current();
    // Destroys the GameApp made by NativeInit (process end).
    static void NativeShutdown();

    void initContextAttributes() override;
    bool onLaunch() override;
    void onEnterBackground() override;
    void onEnterForeground() override;

private:
    void InstallPlatformInterfaces();
    void ReadSafeInsets();
    void SetScreenScale();
    void SeedSystemRandom();
    [[nodiscard]] bool SetUpView();
    void ReadFrameSize();
    // Returns the top margin in frame pixels that the view is to keep.
    float ChooseDesignResolution();
    void ApplyDesignResolution(float topMargin);
    void ComputeDpiScales();
    void SetContentScale();
    void CreateGlobalData();
    void InstallServiceInterfaces();
    void RunFirstScene();
    void ShutDownAudio();

    std::unique_ptr<zen::Stage> m_stage;
};
