#include "support/GameHarness.h"

#include "app/ApplicationConfig.h"

#include "engine/FileUtils.h"
#include "engine/Stage.h"

namespace testsupport {

GameHarness::GameHarness(const Options& options)
{
    zen::Stage::instance().reset();
    m_previousWritable = zen::FileUtils::instance().writablePath();
    zen::FileUtils::instance().setWritablePath(m_dataDir.str());
    SafeInsets::Set(options.insets);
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
    zen::Stage::instance().reset();
    GameApp::NativeShutdown();
    m_platform.reset();
    m_log.reset();
    SafeInsets::Set(std::nullopt);
    zen::FileUtils::instance().setWritablePath(m_previousWritable);
}

bool GameHarness::runUntil(const std::function<bool()>& done, double maxSeconds)
{
    double spent = 0.0;
    while (!done()) {
        if (spent >= maxSeconds) {
            return false;
        }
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
