#include "engine/Platform.h"

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Stage.h"
#include "engine/View.h"

namespace zen {

Platform::~Platform()
{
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
    return m_stage->isFrameLoopRunning() || (isCovered(Cover::HostWindow) && !isCovered(Cover::Hidden));
}

bool Platform::launchApplication(Application& app)
{
    Stage& stage = Stage::instance();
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
