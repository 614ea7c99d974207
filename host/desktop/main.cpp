// The desktop edition of zindrel.
#include "AutoPlayer.h"
#include "DesktopOptions.h"
#include "HostPanels.h"
#include "JavaHost.h"
#include "KeyboardPlay.h"
#include "LocalRanking.h"
#include "RunStats.h"
#include "ScriptPlayer.h"
#include "TerminalLog.h"

#include "app/GameApp.h"
#include "app/SafeInsets.h"

#include "data/SaveDirectory.h"

#include "engine/Backends.h"
#include "engine/DeviceLanguage.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Jni.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Stage.h"
#include "engine/View.h"
#include "enginehost/headless/HeadlessPlatform.h"
#include "enginehost/sdl/SdlRenderer.h"
#include "enginehost/sdl/SdlWindowPlatform.h"
#include "server/InstallPaths.h"

#include <zindrel/Settings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::unique_ptr<zen::Platform> makePlatform(const DesktopOptions& options)
{
    if (!options.headless) {
        zen::SdlWindowPlatform::Options window;
        window.frame = options.frame;
        window.frameLimit = options.frames;
        window.accelerated = !options.softwareRenderer;
        window.fullscreen = options.fullscreen;
        if (auto platform = zen::SdlWindowPlatform::create(window)) {
            return platform;
        }
        zen::log("zindrel: no window can be opened here; running headless");
    }
    auto platform = std::make_unique<zen::HeadlessPlatform>(options.frame);
    // Headless with no frame count: a script or the scripted player runs until it is done,
    // otherwise one frame is booted and drawn.
    bool played = options.autoplay || !options.script.empty();
    platform->setFrameLimit(options.frames > 0 ? options.frames : played ? -1 : 1);
    return platform;
}

// The Java host answers the game's device services. It starts beside the first frames: a host
// call made before it is up waits for it (see startJavaVmBeside).
std::shared_future<bool> startHost(const DesktopOptions& options, std::atomic<zen::Platform*>& quitTarget)
{
    if (!options.javaHost) {
        zen::log("zindrel: running without the Java host");
        std::promise<bool> none;
        none.set_value(false);
        return none.get_future().share();
    }
    desktop::JavaHostOptions host;
    host.dataDir = zen::FileUtils::instance().writablePath();
    host.insets = options.insets;
    return zen::jni::startJavaVmBeside([host, &quitTarget] {
        return desktop::startJavaHost(host, [&quitTarget] {
            if (zen::Platform* platform = quitTarget.load()) {
                platform->requestQuit();
            }
        });
    });
}

// The cut-out insets, given to the game before its launch lays itself out by them. The desktop's
// Java host only hands back the insets it was started with, so the game is told them here, host
// or not, and its launch does not wait for the host.
void applyInsets(const DesktopOptions& options)
{
    SafeInsets::Values values;
    if (options.insets) {
        const auto& i = *options.insets;
        values = std::array<int, 4>{i[1], i[2], i[3], i[0]};
    }
    SafeInsets::Set(values);
}

desktop::RunStats collectStats(const zen::Stage& stage, zen::Platform& platform, bool javaHost, double runSeconds,
                               std::chrono::steady_clock::time_point started,
                               std::optional<std::chrono::steady_clock::time_point> firstFrame)
{
    desktop::RunStats stats;
    stats.platform = platform.getName();
    stats.javaHost = javaHost;
    stats.runSeconds = runSeconds;
    stats.frames = static_cast<long>(stage.getFrameCount());
    if (auto* window = dynamic_cast<zen::SdlWindowPlatform*>(&platform)) {
        const auto& timings = window->timings();
        stats.renderer = window->getSdlRenderer().deviceName();
        stats.frameSeconds = timings.frameSeconds;
        stats.inputToPresent = timings.inputToPresent;
        stats.inputToFrame = timings.inputToFrame;
        if (timings.firstPresent) {
            stats.startupToFirstFrame = std::chrono::duration<double>(*timings.firstPresent - started).count();
        }
    } else {
        stats.renderer = "null";
        if (firstFrame) {
            stats.startupToFirstFrame = std::chrono::duration<double>(*firstFrame - started).count();
        }
    }
    stats.peakRssKiB = desktop::peakResidentKiB();
    return stats;
}

} // namespace

int main(int argc, char** argv)
{
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<DesktopOptions> options = parseDesktopOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "zindrel: %s\nRun 'zindrel --help' for the options.\n", error.c_str());
        return 2;
    }
    if (options->help || options->version) {
        std::fputs(options->help ? desktopUsage() : desktopVersion(), stdout);
        return 0;
    }
    std::vector<desktop::ScriptCommand> script;
    if (!options->script.empty()) {
        auto loaded = desktop::loadScript(options->script, error);
        if (!loaded) {
            std::fprintf(stderr, "zindrel: %s\n", error.c_str());
            return 2;
        }
        script = std::move(*loaded);
    }

    if (!desktop::wantsDebugLines(options->verbose)) {
        desktop::quietTerminal();
    }

    // The save files go to the data directory; without one the engine falls back to a
    // temporary directory.
    const std::string dataDir = options->dataDir.empty() ? SaveDirectory::DesktopDefault() : options->dataDir;
    if (!dataDir.empty()) {
        zen::FileUtils::instance().setWritablePath(dataDir);
    }
    zen::log("zindrel: saves in %s", zen::FileUtils::instance().writablePath().c_str());

    // The embedded service opens its store beside the rest of the start, from as soon as it knows
    // where the saves go: the game's launch (the logo's decode) runs meanwhile, and the game learns
    // the service's address at the start of the first frame, before any scene's update can ask the
    // service anything.
    std::future<LocalRankingService> rankingStart =
        std::async(std::launch::async, [url = options->rankingUrl] { return startRankingService(url); });
    LocalRankingService rankingService;
    auto joinRankingService = [&rankingStart, &rankingService, url = options->rankingUrl] {
        if (rankingStart.valid()) {
            rankingService = rankingStart.get();
            useRankingService(url, rankingService.get());
        }
    };

    // Before the system record is first read: it takes the device language at every start.
    if (!options->lang.empty()) {
        zen::setDeviceLanguage(options->lang);
    }

    if (options->seed) {
        zen::reseedRandom(*options->seed);
    }

    // The generated sheets, font and sounds: those installed beside the program, else the build
    // tree's.
    zen::FileUtils::instance().addSearchPath(
        zsrv::findInstalled({"zindrel/assets"}, std::string(settings::kBuildDir) + "/assets") + "/");
    // Sound through the device unless headless; without a device the recorder stands in.
    zen::installBackends(options->headless ? zen::headlessBackends() : zen::sdlBackends());
    zen::HttpClient::shared().setCaFile(options->caFile);
    std::atomic<zen::Platform*> quitTarget{nullptr};
    std::shared_future<bool> javaHost = startHost(*options, quitTarget);

    // The application and its stage live until the end of main; everything below runs on them.
    GameApp* app = GameApp::NativeInit();
    zen::Stage& stage = app->stage();
    std::unique_ptr<zen::Platform> platform = makePlatform(*options);
    quitTarget = platform.get();
    desktop::KeyboardPlay keyboard;
    keyboard.install(*platform);
    const bool headless = dynamic_cast<zen::HeadlessPlatform*>(platform.get()) != nullptr;
    std::unique_ptr<desktop::ScriptPlayer> scriptPlayer;
    if (!options->script.empty()) {
        scriptPlayer = std::make_unique<desktop::ScriptPlayer>(std::move(script), *platform);
        if (headless) {
            scriptPlayer->onFinished = [&platform] { platform->requestQuit(); };
        }
        scriptPlayer->start();
    }
    std::unique_ptr<desktop::AutoPlayer> autoPlayer;
    if (options->autoplay) {
        desktop::AutoPlayer::Options player;
        player.name = options->autoplayName;
        player.reaction = static_cast<double>(options->autoplayIntervalMs) / 1000.0;
        player.tour = options->autoplayTour;
        if (auto* window = dynamic_cast<zen::SdlWindowPlatform*>(platform.get())) {
            // Through the window's own events, landing at a random moment of a frame as a finger
            // would, so that the press-to-present figures measure the whole path.
            player.tap = [window, &stage, random = std::minstd_rand(19)](zen::Vec2 design, int) mutable {
                const zen::View* view = stage.getView();
                if (view != nullptr) {
                    window->postTap(view->designToFrame(design), 1 + random() % 16);
                }
            };
        }
        autoPlayer = std::make_unique<desktop::AutoPlayer>(player, *platform);
        // Its round ends at the ranking, and so does the program.
        autoPlayer->onFinished = [&platform] { platform->requestQuit(); };
        if (!options->shotsDir.empty()) {
            // "NN-<phase>.png", the phase's spaces as dashes.
            autoPlayer->onSettled = [&platform, dir = options->shotsDir, count = 0](std::string phase) mutable {
                std::replace(phase.begin(), phase.end(), ' ', '-');
                char number[16];
                std::snprintf(number, sizeof number, "%02d-", ++count);
                desktop::saveScreenshot(*platform, dir + "/" + number + phase + ".png");
            };
        }
        autoPlayer->start();
    }
    // Scheduled before the launch, so it runs before every callback the game schedules.
    stage.getScheduler().schedule([&joinRankingService](float) { joinRankingService(); }, "ranking-service", 0.0f,
                                  true);
    // Headless nothing is presented: the first frame's updates stand for its first frame.
    auto firstFrame = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    stage.getScheduler().schedule(
        [firstFrame](float) { *firstFrame = std::chrono::steady_clock::now(); }, "stats-first-frame", 0.0f, true);
    applyInsets(*options);
    const auto runStart = std::chrono::steady_clock::now();
    int code = platform->run(*app);
    // A run that ended before its first frame still owns the service it started.
    joinRankingService();
    const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
    // A run that ended before the host was up still lets it finish starting before the teardown.
    javaHost.wait();
    quitTarget = nullptr;
    if (!options->stats.empty() &&
        !desktop::writeTextFile(options->stats,
                                collectStats(stage, *platform, javaHost.get(), runSeconds, started, *firstFrame).toJson())) {
        std::fprintf(stderr, "zindrel: cannot write the figures to %s\n", options->stats.c_str());
        code = code == 0 ? 1 : code;
    }
    if (!options->screenshot.empty() && !zen::saveStageScreenshot(stage, options->screenshot)) {
        std::fprintf(stderr, "zindrel: cannot write the screenshot %s\n", options->screenshot.c_str());
        code = code == 0 ? 1 : code;
    }
    scriptPlayer.reset();
    autoPlayer.reset();
    desktop::HostPanels::instance().clear();
    GameApp::NativeShutdown();
    zen::installBackends(zen::headlessBackends());
    return code;
}
