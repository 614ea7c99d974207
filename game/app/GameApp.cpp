/*
 * Owns the game's stage and runs the launch: it measures the screen, derives the design resolution
 * and scales from it, installs the services and starts the first scene. The steps pass their
 * results through the ApplicationConfig singleton, so their order matters. A single static pointer
 * owns the application made by NativeInit.
 */
#include "app/GameApp.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "app/LogoScene.h"
#include "app/SafeInsets.h"
#include "data/FileInterfaceEngine.h"
#include "platform/PlatformServices.h"
#include "ranking/VeskoNetInterfaceEngine.h"

#include "engine/Audio.h"
#include "engine/Backends.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Stage.h"
#include "engine/View.h"

#include <cstdlib>
#include <ctime>

namespace {

std::unique_ptr<GameApp>& current()
{
    static std::unique_ptr<GameApp> app;
    return app;
}

// The usable aspect above which a screen counts as long.
constexpr float kLongAspect = 1.78f;

} // namespace

GameApp* GameApp::NativeInit()
{
    zen::log("main: native init, creating the application");
    // The old application must go before the new one is built: its destructor clears the stage
    // instance, which would otherwise wipe the one the new constructor had just set.
    current().reset();
    current() = std::make_unique<GameApp>();
    return current().get();
}

GameApp* GameApp::Current()
{
    return current().get();
}

void GameApp::NativeShutdown()
{
    current().reset();
}

GameApp::GameApp() : m_stage(std::make_unique<zen::Stage>())
{
    setStage(m_stage.get());
    zen::Stage::setInstance(m_stage.get());
}

// Audio is silenced first, while the stage and its scenes still exist.
GameApp::~GameApp()
{
    ShutDownAudio();
    // The scenes go with the stage, before the services they use.
    zen::Stage::setInstance(nullptr);
    m_stage.reset();
}

void GameApp::initContextAttributes()
{
    zen::ContextAttributes attributes;
    attributes.red = 8;
    attributes.green = 8;
    attributes.blue = 8;
    attributes.alpha = 8;
    attributes.depth = 24;
    attributes.stencil = 8;
    attributes.multisamplingCount = 0;
    setContextAttributes(attributes);
}

// Returns false only when no view can be made; the later steps use the view without checking it.
bool GameApp::onLaunch()
{
    InstallPlatformInterfaces();
    ReadSafeInsets();
    // Must come before the design resolution and the dpi scales: the scale starts at 0, and
    // ComputeDpiScales divides by it.
    SetScreenScale();
    SeedSystemRandom();
    if (!SetUpView()) {
        return false;
    }
    ReadFrameSize();
    // The choice also stores the design size that the apply step reads back from the config; only
    // the top margin is passed directly.
    ApplyDesignResolution(ChooseDesignResolution());
    ComputeDpiScales();
    SetContentScale();
    CreateGlobalData();
    InstallServiceInterfaces();
    RunFirstScene();
    return true;
}

void GameApp::onEnterBackground()
{
    zen::Stage::instance().stopFrameLoop();
}

void GameApp::onEnterForeground()
{
    zen::Stage::instance().startFrameLoop();
}

void GameApp::InstallPlatformInterfaces()
{
    PlatformServices::InstallAdAndDeviceInterfaces();
}

void GameApp::ReadSafeInsets()
{
    const SafeInsets::Values& insets = SafeInsets::Get();
    // Without insets the config keeps its current values, which start at 0.
    if (!insets) {
        return;
    }
    const auto& v = *insets;
    ApplicationConfig* config = ApplicationConfig::getInstance();
    // The values are ordered bottom, left, right, top.
    config->m_safe_top = static_cast<float>(v[3]);
    config->m_safe_bottom = static_cast<float>(v[0]);
    config->m_safe_left = static_cast<float>(v[1]);
    config->m_safe_right = static_cast<float>(v[2]);
    zen::log("t = %d, b = %d, l = %d, r = %d", v[3], v[0], v[1], v[2]);
}

void GameApp::SetScreenScale()
{
    // At 1, insets and frame pixels share the same unit.
    ApplicationConfig::getInstance()->m_screen_scale = 1.0f;
}

void GameApp::SeedSystemRandom()
{
    // The seed has a resolution of one second, so launches within the same second draw the same
    // sequence.
    auto now = static_cast<unsigned>(std::time(nullptr));
    std::srand(now);
    std::srand(now);
    srandom(now);
    // Discards the first twenty values after seeding.
    for (int i = 0; i < 20; ++i) {
        (void)std::rand();
    }
}

bool GameApp::SetUpView()
{
    zen::Stage& stage = zen::Stage::instance();
    // A view left on the stage is reused; a platform is needed only to create a new one.
    if (stage.getView() == nullptr) {
        zen::Platform* platform = stage.getPlatform();
        if (platform == nullptr) {
            zen::log("GameApp: no platform to make the view with");
            return false;
        }
        stage.setView(platform->createView("gameview"));
    }
    stage.setStatsShown(false);
    stage.setFrameInterval(1.0 / 60.0);
    return true;
}

void GameApp::ReadFrameSize()
{
    ApplicationConfig* config = ApplicationConfig::getInstance();
    zen::Size frame = zen::Stage::instance().getView()->getFrameSize();
    config->m_frame_width = frame.width;
    config->m_frame_height = frame.height;
    zen::log("frameSize w = %f h = %f", frame.width, frame.height);
}

// Sets the aspect, aspect kind and design size in the config. It needs the safe insets and screen
// scale to be in place already.
float GameApp::ChooseDesignResolution()
{
    ApplicationConfig* config = ApplicationConfig::getInstance();
    // The window size before any design resolution is set: the frame size. A view reused from
    // an earlier launch may still carry the old design size, so read the frame directly.
    zen::Size window = zen::Stage::instance().getView()->getFrameSize();
    float w = window.width;
    float insetHeight = (config->m_safe_top + config->m_safe_bottom) * config->m_screen_scale;
    float usable = window.height - insetHeight;
    // Insets as tall as the window would give a zero or negative divisor below, so the full height
    // is used instead.
    if (usable <= 0.0f) {
        zen::log("GameApp: insets of %f leave no usable height; ignoring them", insetHeight);
        usable = window.height;
    }
    // Longer side over shorter, so the result is at least 1 in either orientation.
    float aspect = usable > w ? usable / w : w / usable;
    config->m_aspect = aspect;

    // A 375 x 667 frame without insets gives about 1.779 and stays standard, with the fixed 320 x
    // 568 design.
    if (aspect > kLongAspect) {
        config->SetAspectKind(ApplicationConfig::ASPECT_LONG);
        // The width stays 320 and the height follows the usable area. A 375 x 812 frame with
        // insets of 44 and 34 leaves 734, an aspect of about 1.96, and a design height of 734 /
        // (375 / 320), about 626.
        config->m_design_size = zen::Size{320.0f, usable / (w / 320.0f)};
    } else {
        config->SetAspectKind(ApplicationConfig::ASPECT_STANDARD);
        config->m_design_size = ApplicationConfig::basic_designResolutionSize[0];
    }
    float topMargin = 0.0f;
    // Only the long kind keeps a margin, and an inset of 1 or less counts as none.
    if (config->m_aspect_kind == ApplicationConfig::ASPECT_LONG && config->m_safe_top > 1.0f) {
        topMargin = config->m_safe_top * config->m_screen_scale;
    }
    zen::log("aspect = %f", aspect);
    zen::log("h_mergin = %f", topMargin);
    return topMargin;
}

void GameApp::ApplyDesignResolution(float topMargin)
{
    ApplicationConfig* config = ApplicationConfig::getInstance();
    zen::Size design = config->m_design_size;
    zen::Stage::instance().getView()->setDesignResolution(design.width, design.height,
                                                              zen::ResolutionPolicy::ShowAll, topMargin);
    zen::log("designResolution w = %f h = %f", design.width, design.height);
}

// Compares the frame with the stage's design area, so it runs after the design resolution has been
// applied.
void GameApp::ComputeDpiScales()
{
    ApplicationConfig* config = ApplicationConfig::getInstance();
    zen::Size window = zen::Stage::instance().getDesignAreaSize();
    float realW = config->m_frame_width / config->m_screen_scale;
    float realH = config->m_frame_height / config->m_screen_scale;
    float dpiX = realW / window.width;
    float dpiY = realH / window.height;
    // The smaller ratio lets content fit on both axes: 375 x 667 over a 320 x 568 area gives about
    // 1.172 and 1.174, so 1.172 is taken.
    float dpi = dpiX < dpiY ? dpiX : dpiY;
    zen::log("ApplicationConfig w = %f h = %f", config->m_frame_width, config->m_frame_height);
    zen::log("ApplicationConfig real w = %f real h = %f", realW, realH);
    zen::log("ApplicationConfig screen scale = %f", config->m_screen_scale);
    zen::log("ApplicationConfig m_dpi_scale = %f m_dpi_scale_x = %f m_dpi_scale_y = %f ", dpi, dpiX, dpiY);
    config->SetDpiScale(dpi, dpiX, dpiY);
    const zen::View* view = zen::Stage::instance().getView();
    zen::log("glview scale_x = %f scale_y = %f", view->getScaleX(), view->getScaleY());
}

void GameApp::SetContentScale()
{
    zen::Stage::instance().setContentScale(2.0f);
}

void GameApp::CreateGlobalData()
{
    (void)CommonGlobal::getInstance();
}

// Comes before the first scene, so the interfaces are in place when it starts.
void GameApp::InstallServiceInterfaces()
{
    // The save files, before any record is loaded.
    FileInterfaceEngine::Install();
    VeskoNetInterfaceEngine::Install();
    PlatformServices::InstallHostServiceInterfaces();
}

void GameApp::RunFirstScene()
{
    zen::Stage::instance().runScene(LogoScene::scene());
}

void GameApp::ShutDownAudio()
{
    // Closes the output device; sound asked for after this reaches a silent recorder.
    zen::Backends silent = zen::installedBackends();
    // Works on a copy of the installed set and clears this entry alone, so the other backends stay
    // as they were.
    silent.audioPlayer = nullptr;
    zen::installBackends(std::move(silent));
}
