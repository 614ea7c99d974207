#include "enginehost/sdl/SdlWindowPlatform.h"

#include "backends/sdl/SdlVideo.h"
#include "engine/Application.h"
#include "engine/FramePacer.h"
#include "engine/Log.h"
#include "engine/Stage.h"
#include "engine/Texture.h"
#include "engine/View.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace zen {

std::unique_ptr<SdlWindowPlatform> SdlWindowPlatform::create(const Options& options)
{
    SdlWindowConfig config;
    config.title = options.title;
    config.width = static_cast<int>(options.frame.width);
    config.height = static_cast<int>(options.frame.height);
    config.hidden = options.hidden;
    config.accelerated = options.accelerated;
    config.resizable = options.resizable;
    config.highDpi = options.highDpi;
    config.vsync = options.vsync;
    auto renderer = SdlRenderer::createWindow(config);
    if (!renderer) {
        return nullptr;
    }
    if (!sdl::acquireVideo()) {
        return nullptr;
    }
    return std::unique_ptr<SdlWindowPlatform>(new SdlWindowPlatform(options, std::move(renderer)));
}

struct SdlWindowPlatform::Controller {
    Controller() : ready(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {}
    ~Controller()
    {
        if (pad != nullptr) {
            SDL_GameControllerClose(pad);
        }
        if (ready) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // The pad attached now; null when there is none.
    SDL_GameController* attached()
    {
        if (!ready) {
            return nullptr;
        }
        if (pad != nullptr && SDL_GameControllerGetAttached(pad) == SDL_TRUE) {
            return pad;
        }
        if (pad != nullptr) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
        for (int i = 0; i < SDL_NumJoysticks() && pad == nullptr; ++i) {
            if (SDL_IsGameController(i) == SDL_TRUE) {
                pad = SDL_GameControllerOpen(i);
            }
        }
        return pad;
    }

    bool ready;
    SDL_GameController* pad = nullptr;
};

SdlWindowPlatform::SdlWindowPlatform(const Options& options, std::unique_ptr<SdlRenderer> renderer)
    : m_options(options), m_renderer(std::move(renderer))
{
    // Touches are ours to translate; SDL must not turn them into mouse events or the reverse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_StopTextInput();
    TextureCache::instance().setReadiesUploads(true);
    if (options.fullscreen) {
        m_renderer->setFullscreen(true);
    }
}

SdlWindowPlatform::~SdlWindowPlatform()
{
    if (Stage* installed = stage(); installed != nullptr && installed->getRenderer() == m_renderer.get()) {
        installed->setRenderer(nullptr);
    }
    SDL_StopTextInput();
    TextureCache::instance().setReadiesUploads(false);
    m_controller.reset();
    if (m_timerReady) {
        SDL_QuitSubSystem(SDL_INIT_TIMER);
    }
    m_renderer.reset();
    sdl::releaseVideo();
}

void SdlWindowPlatform::setTextInputActive(bool active)
{
    Platform::setTextInputActive(active);
    m_composing = false;
    if (active) {
        placeTextInput();
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void SdlWindowPlatform::placeTextInput()
{
    // The input method shows its candidates by this rect, in window coordinates.
    InputDispatcher* input = Platform::input();
    Stage* installed = stage();
    SDL_Window* window = SDL_GetWindowFromID(m_renderer->windowId());
    if (input == nullptr || input->getTextTarget() == nullptr || installed == nullptr ||
        installed->getView() == nullptr || window == nullptr) {
        return;
    }
    Rect area = input->getTextTarget()->getTextInputArea();
    const View* view = installed->getView();
    Vec2 a = view->designToFrame({area.getMinX(), area.getMaxY()});
    Vec2 b = view->designToFrame({area.getMaxX(), area.getMinY()});
    a = m_renderer->frameToWindow(a);
    b = m_renderer->frameToWindow(b);
    SDL_Rect rect{static_cast<int>(std::min(a.x, b.x)), static_cast<int>(std::min(a.y, b.y)),
                  static_cast<int>(std::abs(b.x - a.x)), static_cast<int>(std::abs(b.y - a.y))};
    SDL_SetTextInputRect(&rect);
}

void SdlWindowPlatform::vibrate(float seconds)
{
    log("DEVICE: vibrate for %.2f s", static_cast<double>(seconds));
    if (!m_controller) {
        m_controller = std::make_unique<Controller>();
    }
    if (SDL_GameController* pad = m_controller->attached()) {
        auto ms = static_cast<Uint32>(std::lround(static_cast<double>(seconds) * 1000.0));
        if (SDL_GameControllerRumble(pad, 0xFFFF, 0xFFFF, ms) != 0) {
            log("DEVICE: the controller does not rumble: %s", SDL_GetError());
        }
    }
}

int SdlWindowPlatform::fingerId(int64_t sdlFinger, bool allocate)
{
    if (auto it = m_fingers.find(sdlFinger); it != m_fingers.end()) {
        return it->second;
    }
    if (!allocate) {
        return -1;
    }
    int id = 1;
    while (std::any_of(m_fingers.begin(), m_fingers.end(), [id](const auto& f) { return f.second == id; })) {
        ++id;
    }
    m_fingers.emplace(sdlFinger, id);
    return id;
}

void SdlWindowPlatform::setBackground(bool background)
{
    // A minimised window is the desktop's "app in the background": the application decides what
    // stops (the game stops its frame loop).
    setCovered(Cover::Hidden, background);
}

void SdlWindowPlatform::queueKey(int sdlKey, bool down, bool repeat)
{
    // Held keys repeat on the desktop; a phone's keys and taps do not.
    if (repeat) {
        return;
    }
    KeyCode code = KeyCode::None;
    switch (sdlKey) {
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
        code = KeyCode::Back;
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        code = KeyCode::Enter;
        break;
    case SDLK_LEFT:
        code = KeyCode::Left;
        break;
    case SDLK_RIGHT:
        code = KeyCode::Right;
        break;
    case SDLK_SPACE:
        code = KeyCode::Space;
        break;
    case SDLK_f:
        code = KeyCode::F;
        break;
    case SDLK_j:
        code = KeyCode::J;
        break;
    case SDLK_p:
        code = KeyCode::P;
        break;
    default:
        return;
    }
    pushKey(code, down);
}

void SdlWindowPlatform::notePress(uint32_t sdlTimestamp)
{
    // SDL stamps events in milliseconds of its own clock; carry the age over to ours.
    auto now = std::chrono::steady_clock::now();
    uint32_t age = SDL_GetTicks() - sdlTimestamp;
    m_pressesThisFrame.push_back(now - std::chrono::milliseconds(age < 1000 ? age : 0));
}

void SdlWindowPlatform::noteFramePresented(double dt)
{
    noteFramePresented(dt, std::chrono::steady_clock::now());
}

void SdlWindowPlatform::noteFramePresented(double dt, std::chrono::steady_clock::time_point now)
{
    if (!m_timings.firstPresent) {
        m_timings.firstPresent = now;
    }
    m_timings.frameSeconds.push_back(dt);
    for (auto at : m_pressesThisFrame) {
        m_timings.inputToPresent.push_back(std::chrono::duration<double>(now - at).count());
        m_timings.inputToFrame.push_back(std::chrono::duration<double>(std::max(at, m_frameBegan) - at).count());
    }
    m_pressesThisFrame.clear();
}

void SdlWindowPlatform::uploadAhead(std::chrono::steady_clock::duration spare)
{
    // Half the spare time at most: the cost of a band is a forecast, and one that runs past the
    // deadline delays the next frame and the input it reads.
    const double budget = 0.5 * std::chrono::duration<double>(spare).count();
    constexpr double kSmallestBudget = 0.001;
    if (budget < kSmallestBudget) {
        return;
    }
    for (const Ptr<Texture>& texture : TextureCache::instance().madeAhead()) {
        if (m_renderer->needsUpload(*texture)) {
            m_renderer->uploadAhead(*texture, budget);
            return;
        }
    }
}

void SdlWindowPlatform::waitForPress(std::chrono::steady_clock::time_point until)
{
    using namespace std::chrono;
    const size_t pressesBefore = m_pressesThisFrame.size();
    while (!m_closed && m_pressesThisFrame.size() == pressesBefore) {
        // SDL waits in whole milliseconds and may wake a little late; the last of the wait is a
        // sleep to the exact instant.
        const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count() - 1;
        if (left < 1) {
            std::this_thread::sleep_until(until);
            break;
        }
        // What arrives is read at once, so that the next wait is for what comes after it; input
        // other than a press waits in the stage's queue for the frame that is due.
        if (SDL_WaitEventTimeout(nullptr, static_cast<int>(left)) == 1 && !pumpEvents()) {
            m_closed = true;
        }
    }
    // A wait leaves the mark of its poll cycle in SDL's queue; the frame's own read must start a
    // cycle of its own, or it would stop at that mark and leave what came since for a frame later.
    SDL_FlushEvent(SDL_POLLSENTINEL);
}

namespace {

struct PostedTap {
    SDL_Event down;
    SDL_Event up;
};

Uint32 sendPostedTap(Uint32, void* param)
{
    auto* tap = static_cast<PostedTap*>(param);
    tap->down.tfinger.timestamp = SDL_GetTicks();
    SDL_PushEvent(&tap->down);
    tap->up.tfinger.timestamp = SDL_GetTicks();
    SDL_PushEvent(&tap->up);
    delete tap;
    return 0;
}

} // namespace

void SdlWindowPlatform::postTap(Vec2 framePixel, uint32_t delayMs)
{
    // Fingers are fractions of the window: the inverse of the mapping pumpEvents applies.
    int ww = 0, wh = 0;
    SDL_Window* window = SDL_GetWindowFromID(m_renderer->windowId());
    if (window == nullptr) {
        return;
    }
    SDL_GetWindowSize(window, &ww, &wh);
    if (ww <= 0 || wh <= 0) {
        return;
    }
    Vec2 point = m_renderer->frameToWindow(framePixel);
    auto* tap = new PostedTap{};
    for (SDL_Event* e : {&tap->down, &tap->up}) {
        e->tfinger.touchId = 1;
        e->tfinger.fingerId = ++m_postedFinger;
        e->tfinger.x = point.x / static_cast<float>(ww);
        e->tfinger.y = point.y / static_cast<float>(wh);
        e->tfinger.pressure = 1;
        e->tfinger.windowID = m_renderer->windowId();
    }
    tap->down.type = SDL_FINGERDOWN;
    tap->up.type = SDL_FINGERUP;
    tap->up.tfinger.fingerId = tap->down.tfinger.fingerId;
    if (delayMs > 0 && !m_timerReady) {
        m_timerReady = SDL_InitSubSystem(SDL_INIT_TIMER) == 0;
    }
    if (delayMs == 0 || !m_timerReady || SDL_AddTimer(delayMs, &sendPostedTap, tap) == 0) {
        sendPostedTap(0, tap);
    }
}

bool SdlWindowPlatform::pumpEvents()
{
    // Without a stage to take it, input is read from SDL and dropped.
    InputDispatcher* input = Platform::input();
    auto queue = [input](QueuedInput event) {
        if (input != nullptr) {
            input->queue(std::move(event));
        }
    };
    auto typing = [input] { return input != nullptr && input->getTextTarget() != nullptr; };
    auto toFrame = [this](float x, float y) { return m_renderer->windowToFrame({x, y}); };
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            open = false;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != m_renderer->windowId()) {
                break;
            }
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                open = false;
            } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                setBackground(true);
            } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
                setBackground(false);
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            setBackground(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            setBackground(false);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && !m_mouseDown) {
                m_mouseDown = true;
                notePress(e.button.timestamp);
                queue(TouchInput{
                    TouchPhase::Began, 0, toFrame(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) {
                m_mousePosition = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            }
            if (e.motion.which != SDL_TOUCH_MOUSEID && m_mouseDown) {
                queue(TouchInput{
                    TouchPhase::Moved, 0, toFrame(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && m_mouseDown) {
                m_mouseDown = false;
                queue(TouchInput{
                    TouchPhase::Ended, 0, toFrame(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
            }
            break;
        case SDL_MOUSEWHEEL:
            if (e.wheel.which != SDL_TOUCH_MOUSEID && e.wheel.y != 0) {
                // A notch moves the page by about three lines; wheel up shows what lies above.
                int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                queue(WheelInput{m_mousePosition, static_cast<float>(-notches) * 48.0f});
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are fractions of the window.
            int ww = 0, wh = 0;
            if (SDL_Window* window = SDL_GetWindowFromID(m_renderer->windowId())) {
                SDL_GetWindowSize(window, &ww, &wh);
            }
            Vec2 pixel = toFrame(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh));
            int id = fingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) {
                break; // motion or lift of a finger we never saw go down
            }
            if (e.type == SDL_FINGERDOWN) {
                notePress(e.tfinger.timestamp);
                queue(TouchInput{TouchPhase::Began, id, pixel});
            } else if (e.type == SDL_FINGERMOTION) {
                queue(TouchInput{TouchPhase::Moved, id, pixel});
            } else {
                queue(TouchInput{TouchPhase::Ended, id, pixel});
                m_fingers.erase(e.tfinger.fingerId);
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            SDL_Keycode sym = e.key.keysym.sym;
            if (typing() && m_composing &&
                (sym == SDLK_BACKSPACE || sym == SDLK_RETURN || sym == SDLK_KP_ENTER || sym == SDLK_ESCAPE)) {
                // The input method edits, commits or drops its composition with these.
                break;
            }
            if (typing() && (sym == SDLK_BACKSPACE || sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
                // With a field focused these edit the text instead of meaning "back".
                if (down) {
                    if (sym == SDLK_BACKSPACE) {
                        queue(DeleteBackwardInput{});
                    } else {
                        queue(TextInput{"\n"});
                    }
                }
                break;
            }
            if (sym == SDLK_F11) {
                if (down && e.key.repeat == 0) {
                    m_renderer->setFullscreen(!m_renderer->isFullscreen());
                }
                break;
            }
            // While a field takes text, printable keys are typing, not play.
            if (typing() && sym != SDLK_ESCAPE && sym != SDLK_AC_BACK) {
                break;
            }
            if (down && e.key.repeat == 0) {
                notePress(e.key.timestamp);
            }
            queueKey(sym, down, e.key.repeat != 0);
            break;
        }
        case SDL_TEXTEDITING:
            // The input method's composition so far (empty when it ends).
            m_composing = e.edit.text[0] != '\0';
            if (typing()) {
                queue(TextInput{e.edit.text, true});
            }
            break;
        case SDL_TEXTINPUT:
            m_composing = false;
            if (typing()) {
                queue(TextInput{e.text.text});
            }
            break;
        default:
            break;
        }
    }
    return open;
}

int SdlWindowPlatform::run(Application& app)
{
    m_app = &app;
    if (!launchApplication(app)) {
        return 1;
    }
    Stage& stage = *Platform::stage();
    // Paced by sleep, a press during the wait starts its frame at once.
    FramePacer pacer(m_renderer->isVsync(), m_renderer->refreshRate(),
                     FramePacer::Timing{{}, [this](FramePacer::Clock::time_point until) { waitForPress(until); }});
    log("WINDOW: %s renderer, %s, display at %d Hz (0: not told)", m_renderer->deviceName().c_str(),
        m_renderer->isVsync() ? "paced by vertical sync" : "paced by sleep", m_renderer->refreshRate());
    long frames = 0;
    while (!isQuitRequested()) {
        if (!hasFrameToRun()) {
            // In the background: wait for the window to come back without spinning.
            SDL_WaitEventTimeout(nullptr, 100);
            if (!pumpEvents()) {
                break;
            }
            continue;
        }
        const double interval = std::max(stage.getFrameInterval(), 1.0 / 240.0);
        double dt = pacer.beginFrame(interval);
        // Input is read as late as the frame allows: right before the frame that handles it.
        if (!pumpEvents() || m_closed) {
            break;
        }
        m_frameBegan = std::chrono::steady_clock::now();
        stage.runFrame(static_cast<float>(dt));
        pacer.endFrame();
        noteFramePresented(dt);
        uploadAhead(pacer.spareTime(interval));
        if (pacer.takeVsyncLost()) {
            m_renderer->disableVsync();
        }
        if (m_options.frameLimit > 0 && ++frames >= m_options.frameLimit) {
            break;
        }
    }
    return 0;
}

} // namespace zen
