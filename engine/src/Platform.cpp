/*
 * Ties a platform to the stage it serves and passes host events on: keys go to the stage's input
 * queue, covers become background and foreground calls. The link runs both ways:
 * launchApplication() calls Stage::setPlatform(), which calls installedOn() back, and calls it
 * with null when the platform is replaced or the stage reset. Without a stage, input() is null and
 * keys are dropped.
 */
#include "engine/Platform.h"

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Stage.h"
#include "engine/View.h"

namespace zen {

namespace {

Platform* g_running = nullptr;

} // namespace

Platform* Platform::running()
{
    return g_running;
}

void Platform::installedOn(Stage* stage)
{
    m_stage = stage;
    if (stage != nullptr) {
        g_running = this;
    } else if (g_running == this) {
        // Another platform may have taken the slot since; its entry must stay.
        g_running = nullptr;
    }
}

Platform::~Platform()
{
    if (g_running == this) {
        g_running = nullptr;
    }
    if (m_stage != nullptr && m_stage->getPlatform() == this) {
        m_stage->setPlatform(nullptr);
    }
}

InputDispatcher* Platform::input() const
{
    return m_stage != nullptr ? &m_stage->getInputDispatcher() : nullptr;
}

Ptr<View> Platform::createView(const std::string& name)
{
    return View::create(name, getFrameSize());
}

void Platform::pushKey(KeyCode code, bool pressed)
{
    if (m_keyFilter && m_keyFilter(code, pressed)) {
        return;
    }
    if (InputDispatcher* dispatcher = input()) {
        dispatcher->queue(KeyInput{code, pressed});
    }
}

void Platform::setCovered(Cover cover, bool covered)
{
    const unsigned before = m_covers;
    const auto bit = static_cast<unsigned>(cover);
    m_covers = covered ? m_covers | bit : m_covers & ~bit;
    Application* app = Application::getInstance();
    // Only the change between no cover and some cover counts: m_covers going from 1 to 3 and back
    // calls nothing, going from 1 to 0 calls onEnterForeground().
    if (app == nullptr || (before == 0) == (m_covers == 0)) {
        return;
    }
    if (m_covers != 0) {
        app->onEnterBackground();
    } else {
        app->onEnterForeground();
    }
}

bool Platform::hasFrameToRun() const
{
    if (m_stage == nullptr) {
        return false;
    }
    // Under a host window the stage still runs frames for its top layer, unless Hidden is set too.
    return m_stage->isFrameLoopRunning() || (isCovered(Cover::HostWindow) && !isCovered(Cover::Hidden));
}

bool Platform::launchApplication(Application& app)
{
    if (app.getStage() == nullptr) {
        log("PLATFORM: the application has no stage to run on");
        return false;
    }
    Stage& stage = *app.getStage();
    stage.setPlatform(this);
    stage.setRenderer(getRenderer());
    app.initContextAttributes();
    if (!app.onLaunch()) {
        log("PLATFORM: the application did not launch");
        return false;
    }
    return true;
}

} // namespace zen
