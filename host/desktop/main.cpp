// The desktop edition of zindrel.
#include "DesktopOptions.h"
#include "JavaHost.h"
#include "LocalRanking.h"

#include "app/GameApp.h"
#include "app/SafeInsets.h"

#include "data/SaveDirectory.h"

#include "engine/Audio.h"
#include "engine/DeviceLanguage.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Stage.h"
#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "engine/backends/sdl/SdlWindowPlatform.h"

#include <zindrel/Settings.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<zen::Platform> makePlatform(const DesktopOptions& options)
{
    if (!options.headless) {
        zen::SdlWindowPlatform::Options window;
        window.frame = options.frame;
        window.frameLimit = options.frames;
        if (auto platform = zen::SdlWindowPlatform::create(window)) {
            return platform;
        }
        zen::log("zindrel: no window can be opened here; running headless");
    }
    auto platform = std::make_unique<zen::HeadlessPlatform>(options.frame);
    // Headless with no frame count: boot and draw one frame, then stop.
    platform->setFrameLimit(options.frames > 0 ? options.frames : 1);
    return platform;
}

// The Java host answers the game's device services; the cut-out insets reach the game through
// it too, or directly when there is no host.
void startHost(const DesktopOptions& options, zen::Platform& platform)
{
    bool started = false;
    if (options.javaHost) {
        desktop::JavaHostOptions host;
        host.dataDir = zen::FileUtils::instance().writablePath();
        host.insets = options.insets;
        started = desktop::startJavaHost(host, [&platform] { platform.requestQuit(); });
    } else {
        zen::log("zindrel: running without the Java host");
    }
    if (!started && options.insets) {
        const auto& i = *options.insets;
        SafeInsets::Set(std::array<int, 4>{i[1], i[2], i[3], i[0]});
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<DesktopOptions> options = parseDesktopOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "zindrel: %s\n%s", error.c_str(), desktopUsage());
        return 2;
    }
    if (options->help) {
        std::fputs(desktopUsage(), stdout);
        return 0;
    }

    // The save files go to the data directory; without one the engine falls back to a
    // temporary directory.
    const std::string dataDir = options->dataDir.empty() ? SaveDirectory::DesktopDefault() : options->dataDir;
    if (!dataDir.empty()) {
        zen::FileUtils::instance().setWritablePath(dataDir);
    }

    // Before the system record is first read: it takes the device language at every start.
    if (!options->lang.empty()) {
        zen::setDeviceLanguage(options->lang);
    }

    // The generated sheets, font and sounds of this build tree.
    zen::FileUtils::instance().addSearchPath(std::string(settings::kBuildDir) + "/assets/");
    // Sound through the device unless headless; without a device the recorder stands in.
    zen::setAudioPlayer(zen::createAudioPlayer(options->headless));
    LocalRankingService rankingService = startRankingService(options->rankingUrl);

    std::unique_ptr<zen::Platform> platform = makePlatform(*options);
    startHost(*options, *platform);
    GameApp* app = GameApp::NativeInit();
    int code = platform->run(*app);
    if (!options->screenshot.empty() && !zen::saveStageScreenshot(options->screenshot)) {
        std::fprintf(stderr, "zindrel: cannot write the screenshot %s\n", options->screenshot.c_str());
        code = code == 0 ? 1 : code;
    }
    zen::Stage::instance().reset();
    GameApp::NativeShutdown();
    zen::setAudioPlayer(nullptr);
    return code;
}
