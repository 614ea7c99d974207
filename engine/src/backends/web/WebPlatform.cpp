#include "enginehost/web/WebPlatform.h"

#include "backends/sdl/SdlVideo.h"
#include "backends/web/WebGlRenderer.h"

#include "engine/Log.h"
#include "engine/Stage.h"

#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <chrono>

namespace zen {

std::unique_ptr<WebPlatform> WebPlatform::create(const Options& options)
{
    SdlWindowConfig config;
    config.title = options.title;
    config.width = static_cast<int>(options.frame.width);
    config.height = static_cast<int>(options.frame.height);
    config.accelerated = options.accelerated;
    config.resizable = false; // the page sizes the canvas
    config.highDpi = false;
    config.vsync = false; // the animation frame is the pacing
    // The renderer draws in two dimensions: a canvas context without depth, stencil or alpha
    // costs the browser the least to present.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    auto renderer = SdlRenderer::createWindow(config);
    if (!renderer && options.accelerated) {
        log("WEB: no accelerated canvas; drawing in software");
        config.accelerated = false;
        renderer = SdlRenderer::createWindow(config);
    }
    if (!renderer || !sdl::acquireVideo()) {
        return nullptr;
    }
    // The window was fitted to the browser's window; the canvas keeps every pixel of the frame
    // and the page scales it.
    renderer->setWindowSize(config.width, config.height);
    // The canvas's WebGL context is the one SDL's renderer made; the frames are drawn on it by our
    // own batching renderer, SDL's is kept for the window's size and pointer mapping only.
    std::unique_ptr<web::WebGlRenderer> batched;
    if (!renderer->isSoftware()) {
        batched = web::WebGlRenderer::create(renderer->frameSize());
        if (!batched) {
            log("WEB: drawing through SDL's renderer");
        }
    }
    return std::unique_ptr<WebPlatform>(new WebPlatform(options, std::move(renderer), std::move(batched)));
}

WebPlatform::WebPlatform(const Options& options, std::unique_ptr<SdlRenderer> renderer,
                         std::unique_ptr<web::WebGlRenderer> batched)
    : SdlWindowPlatform(options, std::move(renderer)), m_batched(std::move(batched)),
      m_timed(m_batched ? static_cast<Renderer&>(*m_batched) : getSdlRenderer())
{
    if (m_batched) {
        SDL_AddEventWatch(&WebPlatform::watchWindow, this);
    }
}

int WebPlatform::watchWindow(void* self, SDL_Event* event)
{
    // A canvas resized by SDL (its window size, full screen) has a drawing buffer of a new size.
    if (event->type == SDL_WINDOWEVENT && (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                           event->window.event == SDL_WINDOWEVENT_RESIZED)) {
        static_cast<WebPlatform*>(self)->m_batched->outputResized();
    }
    return 0;
}

WebPlatform::~WebPlatform()
{
    if (m_batched) {
        SDL_DelEventWatch(&WebPlatform::watchWindow, this);
    }
    if (Stage* installed = stage(); installed != nullptr && installed->getRenderer() == &m_timed) {
        installed->setRenderer(nullptr);
    }
}

int WebPlatform::lastDrawCalls() const
{
    return m_batched ? m_batched->frameStats().drawCalls : -1;
}

int WebPlatform::run(Application& app)
{
    if (!launchApplication(app)) {
        return 1;
    }
    log("WEB: %s renderer, paced by the browser's animation frames",
        m_batched ? "WebGL batch" : getSdlRenderer().deviceName().c_str());
    m_lastFrame = std::chrono::steady_clock::now();
    // 0 frames a second: requestAnimationFrame. Not simulating an endless loop: run() returns and
    // main's objects must outlive it (the page's main keeps them).
    emscripten_set_main_loop_arg(&WebPlatform::frame, this, 0, 0);
    return 0;
}

void WebPlatform::frame(void* self)
{
    static_cast<WebPlatform*>(self)->runFrame();
}

bool WebPlatform::inputWaiting()
{
    // On a canvas SDL hears the page through the page's own handlers (keys, touches, the mouse,
    // resizes, visibility, unload, posted taps), which queue each event as it comes; its pump
    // finds nothing more of its own, but stamps a mark of its poll cycle with a read of the
    // page's clock. So the queue is read only when something is in it, or when a gamepad is
    // attached, whose state only the pump samples.
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || SDL_NumJoysticks() > 0;
}

void WebPlatform::runFrame()
{
    if (isQuitRequested()) {
        emscripten_cancel_main_loop();
        log("WEB: the game has ended");
        EM_ASM({
            if (Module.onGameEnded)
                Module.onGameEnded();
        });
        return;
    }
    // One read of the clock for the frame's start and one for its end (the end of its drawing,
    // the timed renderer's): each is a call into the page.
    const auto now = std::chrono::steady_clock::now();
    // A tab in the background gets no frames; the first one back must not jump the game ahead.
    const double dt = std::clamp(std::chrono::duration<double>(now - m_lastFrame).count(), 1.0 / 240.0, 0.25);
    m_lastFrame = now;
    if (inputWaiting() && !pumpEvents()) {
        requestQuit();
        return;
    }
    if (!hasFrameToRun()) {
        return;
    }
    const long drawn = m_timed.framesDrawn();
    stage()->runFrame(static_cast<float>(dt));
    const auto end = m_timed.framesDrawn() != drawn ? m_timed.lastDrawEnded() : std::chrono::steady_clock::now();
    m_lastStep = std::chrono::duration<double>(end - now).count();
    noteFramePresented(dt, end);
    if (m_afterFrame) {
        m_afterFrame();
    }
}

} // namespace zen
