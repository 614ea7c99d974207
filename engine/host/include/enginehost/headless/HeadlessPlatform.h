// The headless platform: a fixed frame size, no window and no sound device, frames stepped by
// hand with a fixed dt, input injected by the caller.
#pragma once

#include "engine/Input.h"
#include "engine/Platform.h"
#include "engine/Renderer.h"

#include <string>
#include <vector>

namespace zen {

class HeadlessPlatform : public Platform {
public:
    using Units = PointUnits;

    explicit HeadlessPlatform(Size framePixels = {640, 1136}, double dt = 1.0 / 60.0);
    ~HeadlessPlatform() override;

    [[nodiscard]] const char* getName() const override { return "headless"; }
    [[nodiscard]] Size getFrameSize() const override { return m_frame; }
    [[nodiscard]] Renderer* getRenderer() override { return m_renderer; }
    // By default frames go to a NullRenderer; pass null to skip drawing altogether.
    void setRenderer(Renderer* renderer);
    [[nodiscard]] NullRenderer& getNullRenderer() { return m_null; }

    // Launch, then frames as fast as they go until the limit (or a quit request). While an HTTP
    // transfer is out, each frame first waits a little for its reply, so that game time does not
    // race ahead of a real service. Exit code 0, or 1 when the launch failed.
    int run(Application& app) override;
    // A negative limit runs until a quit request.
    void setFrameLimit(long frames) { m_frameLimit = frames; }
    // The most run() waits for a reply before each frame, in milliseconds; 0 never waits.
    void setNetworkWait(int ms) { m_networkWaitMs = ms; }

    // Launch only; frames are then stepped by the caller.
    bool launch(Application& app);
    [[nodiscard]] double getDt() const { return m_dt; }
    // One frame of dt. False (and no frame) while the stage's loop is stopped, unless a window of
    // the host's is all that covers the app (then the frame is the top layer's).
    bool stepFrame();
    void stepFrames(int count);
    // As many frames as it takes for their time to reach `seconds`.
    void stepSeconds(double seconds);

    // Input for the next frame. Frames and input need the platform installed on the stage
    // (launch, or Stage::setPlatform); before that a step runs no frame and input is dropped.
    void inject(QueuedInput event);
    void touch(TouchPhase phase, int id, Vec2 point, Units units = Units::Design);
    // Began and ended in one frame.
    void tap(Vec2 point, Units units = Units::Design, int id = 0);
    // A turn of the mouse wheel over a frame pixel; positive dy scrolls the content up.
    void wheel(Vec2 framePixel, float dy);
    void key(KeyCode code, bool pressed);
    // Pressed and released in one frame.
    void pressKey(KeyCode code);
    void typeText(std::string utf8);
    // What an input method shows while composing (empty ends it); typeText commits the result.
    void composeText(std::string utf8);
    void deleteBackward();

    // Every vibration asked for, in seconds, in order.
    void vibrate(float seconds) override { m_vibrations.push_back(seconds); }
    [[nodiscard]] const std::vector<float>& getVibrations() const { return m_vibrations; }

    // What the operating system does when the app leaves and returns to the screen.
    void enterBackground();
    void enterForeground();

private:
    Size m_frame;
    double m_dt;
    long m_frameLimit = 0;
    int m_networkWaitMs = 20;
    NullRenderer m_null;
    Renderer* m_renderer = &m_null;
    std::vector<float> m_vibrations;
};

} // namespace zen
