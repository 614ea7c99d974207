// The web edition's platform: the SDL window on the page's canvas, run by the browser's
// animation frames instead of a loop of its own. Input and text entry are the desktop window's;
// the frames are drawn by the web renderer on the canvas's WebGL context (SDL's own renderer
// where there is none, as for a software canvas). The frame time is the time between two
// animation frames.
#pragma once

#include "enginehost/sdl/SdlWindowPlatform.h"
#include "enginehost/web/TimedRenderer.h"

#include <chrono>
#include <functional>
#include <memory>

union SDL_Event;

namespace zen {

namespace web {
class WebGlRenderer;
}

class WebPlatform : public SdlWindowPlatform {
public:
    // Null (logged) when the canvas gives no renderer.
    [[nodiscard]] static std::unique_ptr<WebPlatform> create(const Options& options);

    ~WebPlatform() override;

    [[nodiscard]] const char* getName() const override { return "web"; }
    // The canvas's renderer, behind a timer of its frames' drawing.
    [[nodiscard]] Renderer* getRenderer() override { return &m_timed; }

    // Launches the application and hands the frames to the browser; returns at once, and the
    // page goes on running frames until requestQuit().
    int run(Application& app) override;

    // Runs once after each frame, on the page's thread (the page's own figures, its tests).
    void setAfterFrame(std::function<void()> afterFrame) { m_afterFrame = std::move(afterFrame); }
    // The time the last frame's step took, from input to present, in seconds.
    [[nodiscard]] double lastStepSeconds() const { return m_lastStep; }
    // The part of it that drew the frame (the walk of the scene and the canvas's calls); the rest
    // is the frame's update.
    [[nodiscard]] double lastDrawSeconds() const { return m_timed.lastDrawSeconds(); }
    // The device's draw calls of the last frame; -1 when SDL's renderer draws, which does not tell.
    [[nodiscard]] int lastDrawCalls() const;

private:
    WebPlatform(const Options& options, std::unique_ptr<SdlRenderer> renderer,
                std::unique_ptr<web::WebGlRenderer> batched);
    static void frame(void* self);
    static int watchWindow(void* self, SDL_Event* event);
    void runFrame();
    static bool inputWaiting();

    std::unique_ptr<web::WebGlRenderer> m_batched; // null: SDL's renderer draws
    TimedRenderer m_timed;
    std::chrono::steady_clock::time_point m_lastFrame{};
    double m_lastStep = 0;
    std::function<void()> m_afterFrame;
};

} // namespace zen
