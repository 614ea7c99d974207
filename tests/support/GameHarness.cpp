/*
 * Boots the game inside the test process and steps it frame by frame. The constructor swaps
 * process-wide settings (writable folder, insets, service addresses, resource root) for the test's
 * own before the app starts, and the destructor shuts the app down and then puts them back.
 * Because that state is shared, two harnesses must not overlap. In between, tests send taps and
 * step frames through the platform.
 */
#include "support/GameHarness.h"

#include "support/NetworkWait.h"
#include "support/ResourceFixture.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "ranking/VeskoNetInterfaceEngine.h"
#include "scenes/htmlIcon.h"
#include "scenes/htmlProduction.h"

#include "engine/FileUtils.h"
#include "engine/Stage.h"

#include <zindrel/Settings.h>

#include <stdexcept>

namespace testsupport {

GameHarness::GameHarness(const Options& options)
{
    zen::Stage::instance().reset();
    m_previousWritable = zen::FileUtils::instance().writablePath();
    zen::FileUtils::instance().setWritablePath(m_dataDir.str());
    SafeInsets::Set(options.insets);
    m_previousServiceUrl = VeskoNetInterfaceEngine::GetServiceUrl();
    if (options.rankingService) {
        zsrv::ServerOptions service;
        // The service gets the game's own addend, so that both sides work out the submit key
        // alike.
        service.submitKeyAddend = settings::kSubmitKeyAddend;
        m_rankingServer = std::make_unique<zsrv::RankingServer>(service);
        std::string error;
        if (!m_rankingServer->start(&error)) {
            throw std::runtime_error("GameHarness: the ranking service did not start: " + error);
        }
        VeskoNetInterfaceEngine::SetServiceUrl(m_rankingServer->baseUrl());
        CommonGlobal::getInstance()->SetHouseAdBase(m_rankingServer->baseUrl());
    }
    m_assets = options.assets;
    if (m_assets) {
        useResourceRoot(std::string(settings::kBuildDir) + "/assets/");
    }
    // Each boot starts from a freshly measured screen, as a new process would.
    ApplicationConfig::getInstance()->Init();
    ApplicationConfig::getInstance()->m_design_size = {};
    m_log = std::make_unique<zen::LogCapture>();
    m_platform = std::make_unique<zen::HeadlessPlatform>(options.frame);
    m_app = GameApp::NativeInit();
    m_launched = m_platform->launch(*m_app);
}

GameHarness::~GameHarness()
{
    // The web views live in singletons across boots; a new process would start without them.
    htmlIcon::getInstance()->destroy();
    htmlProduction::getInstance()->destroy();
    zen::Stage::instance().reset();
    GameApp::NativeShutdown();
    m_platform.reset();
    m_log.reset();
    SafeInsets::Set(std::nullopt);
    if (m_rankingServer) {
        // Stopping cuts delayed replies short; every transfer then comes home here, not in the
        // next test.
        m_rankingServer->stop();
        drainReplies();
    }
    VeskoNetInterfaceEngine::SetServiceUrl(m_previousServiceUrl);
    // Unlike the service address, this one goes back to the built-in setting, not to a saved
    // value, and does so even when no service ran.
    CommonGlobal::getInstance()->SetHouseAdBase(settings::kHouseAdUrl);
    zen::FileUtils::instance().setWritablePath(m_previousWritable);
    if (m_assets) {
        useResourceRoot("");
    }
}

// The condition is tested before the first frame and again after the last. With frames of 0.25 s
// and a limit of 1 s, four frames run and `done` is asked five times before the answer is false; a
// limit of 0 still asks once.
bool GameHarness::runUntil(const std::function<bool()>& done, double maxSeconds)
{
    double spent = 0.0;
    while (!done()) {
        if (spent >= maxSeconds) {
            return false;
        }
        // This wait is real time and is not added to `spent`, which counts game time alone.
        awaitPendingReply();
        m_platform->stepFrame();
        spent += m_platform->getDt();
    }
    return true;
}

void GameHarness::tap(zen::Vec2 design)
{
    m_platform->tap(design);
    m_platform->stepFrame();
}

void GameHarness::tapAt(float x, float d)
{
    tap({x, ApplicationConfig::getInstance()->LayoutY(d)});
}

// The box is read at the call, so a moving node is tapped where it stands now.
void GameHarness::tapNode(const zen::Node* node)
{
    zen::Rect box = node->getWorldBoundingBox();
    tap({box.getMidX(), box.getMidY()});
}

zen::Scene* GameHarness::runningScene() const
{
    return zen::Stage::instance().getRunningScene();
}

} // namespace testsupport
