// The desktop edition of zindrel.
#include "DesktopOptions.h"
#include "LocalRanking.h"

#include "app/GameApp.h"

#include "engine/HeadlessPlatform.h"
#include "engine/Log.h"
#include "engine/Stage.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<zen::Platform> makePlatform(const DesktopOptions& options)
{
    if (!options.headless) {
        zen::log("zindrel: this build has no window backend yet; running headless");
    }
    auto platform = std::make_unique<zen::HeadlessPlatform>(options.frame);
    // Headless with no frame count: boot and draw one frame, then stop.
    platform->setFrameLimit(options.frames > 0 ? options.frames : 1);
    return platform;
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

    LocalRankingService rankingService = startRankingService(options->rankingUrl);
    std::unique_ptr<zen::Platform> platform = makePlatform(*options);
    GameApp* app = GameApp::NativeInit();
    int code = platform->run(*app);
    zen::Stage::instance().reset();
    GameApp::NativeShutdown();
    return code;
}
