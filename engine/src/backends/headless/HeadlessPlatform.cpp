/*
 * Runs the application with no display: frames are stepped by hand or in a loop, each advancing
 * the stage by the same fixed time instead of the clock's. Input is made up by the caller and
 * queued on the input dispatcher. Steps do nothing while hasFrameToRun() says no, as when the app
 * is in the background.
 */
#include "enginehost/headless/HeadlessPlatform.h"

#include "engine/Application.h"
#include "engine/HttpClient.h"
#include "engine/Stage.h"

#include <cmath>

namespace zen {

// A zero or negative step falls back to a sixtieth of a second, which also keeps stepSeconds()
// from dividing by zero.
HeadlessPlatform::HeadlessPlatform(Size framePixels, double dt)
    : m_frame(framePixels), m_dt(dt > 0.0 ? dt : 1.0 / 60.0)
{
}

HeadlessPlatform::~HeadlessPlatform()
{
    // The stage is cleared only if it still holds this platform's renderer; one installed since by
    // someone else stays.
    if (Stage* installed = stage(); installed != nullptr && installed->getRenderer() == m_renderer) {
        installed->setRenderer(nullptr);
    }
}

void HeadlessPlatform::setRenderer(Renderer* renderer)
{
    m_renderer = renderer;
    if (Stage* installed = stage()) {
        installed->setRenderer(renderer);
    }
}

bool HeadlessPlatform::launch(Application& app)
{
    return launchApplication(app);
}

int HeadlessPlatform::run(Application& app)
{
    if (!launch(app)) {
        return 1;
    }
    HttpClient& http = HttpClient::shared();
    // A negative limit means no limit; a limit of 0 launches the app and runs no frame.
    for (long i = 0; (m_frameLimit < 0 || i < m_frameLimit) && !isQuitRequested(); ++i) {
        if (m_networkWaitMs > 0 && http.pendingCount() > 0) {
            http.waitForReplies(m_networkWaitMs);
        }
        if (!stepFrame()) {
            // The loop is stopped (the app is in the background): nothing to run until it starts.
            break;
        }
    }
    return 0;
}

bool HeadlessPlatform::stepFrame()
{
    if (!hasFrameToRun()) {
        return false;
    }
    stage()->runFrame(static_cast<float>(m_dt));
    return true;
}

void HeadlessPlatform::stepFrames(int count)
{
    for (int i = 0; i < count; ++i) {
        stepFrame();
    }
}

void HeadlessPlatform::stepSeconds(double seconds)
{
    // Part of a frame counts as a whole one, but the small subtraction keeps rounding from adding
    // a frame: a quotient of 30.0000000001 gives 30, while 30.6 gives 31.
    auto frames = static_cast<long>(std::ceil(seconds / m_dt - 1e-9));
    for (long i = 0; i < frames; ++i) {
        stepFrame();
    }
}

void HeadlessPlatform::inject(QueuedInput event)
{
    // With no dispatcher the event is dropped.
    if (InputDispatcher* dispatcher = input()) {
        dispatcher->queue(std::move(event));
    }
}

void HeadlessPlatform::wheel(Vec2 framePixel, float dy)
{
    inject(WheelInput{framePixel, dy});
}

void HeadlessPlatform::touch(TouchPhase phase, int id, Vec2 point, Units units)
{
    inject(TouchInput{phase, id, point, units});
}

void HeadlessPlatform::tap(Vec2 point, Units units, int id)
{
    // Both phases are queued before another frame is stepped.
    touch(TouchPhase::Began, id, point, units);
    touch(TouchPhase::Ended, id, point, units);
}

void HeadlessPlatform::key(KeyCode code, bool pressed)
{
    pushKey(code, pressed);
}

void HeadlessPlatform::pressKey(KeyCode code)
{
    key(code, true);
    key(code, false);
}

void HeadlessPlatform::typeText(std::string utf8)
{
    inject(TextInput{std::move(utf8)});
}

void HeadlessPlatform::composeText(std::string utf8)
{
    inject(TextInput{std::move(utf8), true});
}

void HeadlessPlatform::deleteBackward()
{
    inject(DeleteBackwardInput{});
}

void HeadlessPlatform::enterBackground()
{
    setCovered(Cover::Hidden, true);
}

void HeadlessPlatform::enterForeground()
{
    setCovered(Cover::Hidden, false);
}

} // namespace zen
