// The desktop platform: an SDL2 window with a phone-shaped frame, mouse and finger input as
// touches, Escape and Backspace as the back key, SDL text input for the focused text field (with
// the input method's composition, so that Japanese can be typed), and the frame loop paced by the
// display's vertical sync where it holds, else at the stage's interval. The window can be resized
// and F11 turns full screen on and off: the frame keeps its size and is shown whole, scaled to
// fit and centred, and pointer positions are mapped back into it. Minimising the window sends the
// application to the background and restoring it brings it back; closing the window ends run()
// normally.
#pragma once

#include "engine/Platform.h"
#include "enginehost/sdl/SdlRenderer.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zen {

class SdlWindowPlatform : public Platform {
public:
    struct Options {
        Size frame{640, 1136}; // frame pixels; the window shrinks to fit the desktop, the frame does not
        std::string title = "zindrel";
        bool accelerated = true;
        bool hidden = false;
        bool resizable = true;
        bool highDpi = true;
        bool vsync = true; // where the display offers it
        bool fullscreen = false;
        long frameLimit = 0; // stop after this many frames; 0 runs until the window closes
    };

    // What the loop measured, for the figures of a run.
    struct Timings {
        std::vector<double> frameSeconds;   // the dt of every frame run
        std::vector<double> inputToPresent; // seconds from a press (touch began, key down) to the
                                            // present of the frame that handled it
        std::vector<double> inputToFrame;   // of that, the part before the frame began: the wait
                                            // for it and the read (the rest is the frame's work)
        std::optional<std::chrono::steady_clock::time_point> firstPresent;
    };

    // Null (logged) when no window can be created, e.g. without a display.
    [[nodiscard]] static std::unique_ptr<SdlWindowPlatform> create(const Options& options);
    ~SdlWindowPlatform() override;

    [[nodiscard]] const char* getName() const override { return "sdl-window"; }
    [[nodiscard]] Size getFrameSize() const override { return m_options.frame; }
    [[nodiscard]] Renderer* getRenderer() override { return m_renderer.get(); }
    [[nodiscard]] SdlRenderer& getSdlRenderer() { return *m_renderer; }

    int run(Application& app) override;
    void setTextInputActive(bool active) override;
    // Logged, and felt through the rumble of the first game controller attached, if any.
    void vibrate(float seconds) override;

    // Drains SDL's event queue into the stage's input queue. Returns false once the window was
    // closed. run() calls it every frame; tests call it after pushing events.
    bool pumpEvents();
    // Waits until `until`, or less once a press (touch began, mouse button, key down) was read:
    // what it reads meanwhile is queued for the next frame, as pumpEvents() does. run() waits so
    // for each frame that is paced by sleep.
    void waitForPress(std::chrono::steady_clock::time_point until);
    // Mouse is touch 0; fingers get the lowest free id from 1 while they are down.
    [[nodiscard]] size_t fingersDown() const { return m_fingers.size(); }
    [[nodiscard]] const Timings& timings() const { return m_timings; }

    // A finger tap at a point of the frame, sent through SDL's own event queue `delayMs` from now
    // (from SDL's timer thread), as a touch screen would: the scripted player's taps in a window
    // take the whole path of a real one, and count in the press-to-present figures.
    void postTap(Vec2 framePixel, uint32_t delayMs);

protected:
    // For a platform that runs the same window from another loop (the browser's frames).
    SdlWindowPlatform(const Options& options, std::unique_ptr<SdlRenderer> renderer);
    void noteFramePresented(double dt);
    // The same, presented at `now` (read by the caller already).
    void noteFramePresented(double dt, std::chrono::steady_clock::time_point now);
    // In the time left before the next frame: a band of a texture decoded ahead goes up to the
    // renderer, so that the frame that first draws it (often the one answering a tap) finds it.
    void uploadAhead(std::chrono::steady_clock::duration spare);

private:
    int fingerId(int64_t sdlFinger, bool allocate);
    void setBackground(bool background);
    void queueKey(int sdlKey, bool down, bool repeat);
    void notePress(uint32_t sdlTimestamp);
    // Tells the input method where the focused field is.
    void placeTextInput();
    // The first attached game controller, opened on first use, that vibrate() rumbles.
    struct Controller;

    Options m_options;
    std::unique_ptr<SdlRenderer> m_renderer;
    std::map<int64_t, int> m_fingers;
    bool m_mouseDown = false;
    Vec2 m_mousePosition; // frame pixels, where the wheel turns
    bool m_composing = false; // an input method is composing text
    Application* m_app = nullptr;
    Timings m_timings;
    int64_t m_postedFinger = 0;
    bool m_timerReady = false;
    bool m_closed = false; // the window was closed during a wait
    std::vector<std::chrono::steady_clock::time_point> m_pressesThisFrame;
    std::chrono::steady_clock::time_point m_frameBegan; // after the frame's input was read
    std::unique_ptr<Controller> m_controller;
};

} // namespace zen
