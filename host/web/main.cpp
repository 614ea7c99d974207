// The web edition of zindrel: the game on the page's canvas. The page (page/index.html) mounts
// the save folder from IndexedDB before this runs and loads the JavaScript host (page/host.js),
// which answers the host's static methods and draws the web views as frames over the canvas.
#include "AutoPlayer.h"
#include "HostPanels.h"
#include "KeyboardPlay.h"
#include "PageOptions.h"

#include "app/CommonGlobal.h"
#include "app/GameApp.h"
#include "ranking/VeskoNetInterfaceEngine.h"

#include "engine/Backends.h"
#include "engine/DeviceLanguage.h"
#include "engine/FileUtils.h"
#include "engine/Jni.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Stage.h"
#include "engine/View.h"
#include "enginehost/web/ScriptJavaVm.h"
#include "enginehost/web/WebPlatform.h"

#include <zindrel/Settings.h>

#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

// Keeps the runtime functions SDL's browser code needs (library.js).
extern "C" void zen_page_keep();

namespace {

EM_JS(char*, pageText, (int which), {
    var s = which === 0 ? location.search : location.origin;
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});
// What the page hears of the game: each frame's step, the part of it that drew and the draw calls
// that took (-1 when SDL's renderer drew), and the scripted player's end.
EM_JS(void, tellPageFrame, (double stepMs, double drawMs, int drawCalls), {
    if (Module.onFrame) Module.onFrame(stepMs, drawMs, drawCalls);
});
EM_JS(void, tellPageAutoplayDone, (), { if (Module.onAutoplayFinished) Module.onAutoplayFinished(); });

char* pageQuery() { return pageText(0); }
char* pageOrigin() { return pageText(1); }

std::string takeString(char* text)
{
    std::string out = text != nullptr ? text : "";
    std::free(text);
    return out;
}

// What the page runs: kept for the page's life, since main returns while frames go on.
struct Edition {
    std::unique_ptr<zen::WebPlatform> platform;
    desktop::KeyboardPlay keyboard;
    std::unique_ptr<desktop::AutoPlayer> autoPlayer;
};

} // namespace

int main()
{
    zen_page_keep();
    std::string problems;
    const PageOptions options = parsePageOptions(takeString(pageQuery()), problems);
    if (!problems.empty()) {
        zen::log("zindrel: in the page's address: %s", problems.c_str());
    }

    // The save folder is the page's IndexedDB, mounted by the page; the assets are preloaded.
    zen::FileUtils::instance().setWritablePath("/data/");
    zen::FileUtils::instance().addSearchPath("/assets/");
    if (!options.lang.empty() && !zen::setDeviceLanguage(options.lang)) {
        zen::log("zindrel: no language %s; the browser's is used", options.lang.c_str());
    }
    if (options.seed) {
        zen::reseedRandom(*options.seed);
    }
    // Sound and web views are the browser's.
    zen::installBackends(zen::webBackends(settings::kHelperClass));

    // The service the page came from, unless the address names another.
    const std::string ranking = options.ranking.empty() ? takeString(pageOrigin()) : options.ranking;
    VeskoNetInterfaceEngine::SetServiceUrl(ranking);
    CommonGlobal::getInstance()->SetHouseAdBase(ranking);
    zen::log("zindrel: ranking service at %s", ranking.c_str());

    // The host: the page's JavaScript behind the JNI seam, with its web views and panels.
    zen::jni::setJavaVm(zen::web::scriptJavaVm());
    auto* edition = new Edition;
    zen::jni::registerQuitHandler(settings::kHelperClass, [edition] { edition->platform->requestQuit(); });
    desktop::registerHostPanelNatives(settings::kHelperClass);

    // The application and its stage live as long as the page.
    GameApp* app = GameApp::NativeInit();

    zen::WebPlatform::Options window;
    window.accelerated = !options.software;
    edition->platform = zen::WebPlatform::create(window);
    if (!edition->platform) {
        std::fprintf(stderr, "zindrel: the page's canvas gives no renderer\n");
        return 1;
    }
    edition->keyboard.install(*edition->platform);
    // The page keeps the figures of its frames (first frame, the time each step took).
    edition->platform->setAfterFrame([platform = edition->platform.get()] {
        tellPageFrame(platform->lastStepSeconds() * 1000.0, platform->lastDrawSeconds() * 1000.0,
                      platform->lastDrawCalls());
    });
    if (options.autoplay) {
        desktop::AutoPlayer::Options player;
        player.name = options.name;
        player.reaction = static_cast<double>(options.intervalMs) / 1000.0;
        edition->autoPlayer = std::make_unique<desktop::AutoPlayer>(player, *edition->platform);
        // Its round ends at the ranking; the page stays, showing it.
        edition->autoPlayer->onFinished = [] { tellPageAutoplayDone(); };
        edition->autoPlayer->start();
    }
    return edition->platform->run(*app);
}
