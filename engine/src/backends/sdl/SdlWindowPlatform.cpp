#include "engine/backends/sdl/SdlWindowPlatform.h"

#include "backends/sdl/SdlVideo.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Stage.h"
#include "engine/View.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace zen {

std::unique_ptr<SdlWindowPlatform> SdlWindowPlatform::create(const Options& options)
{
    SdlWindowConfig config;
    config.title = options.title;
    config.width = static_cast<int>(options.frame.width);
    config.height = static_cast<int>(options.frame.height);
    config.hidden = options.hidden;
    config.accelerated = options.accelerated;
    auto renderer = SdlRenderer::createWindow(config);
    if (!renderer) {
        return nullptr;
    }
    if (!sdl::acquireVideo()) {
        return nullptr;
    }
    return std::unique_ptr<SdlWindowPlatform>(new SdlWindowPlatform(options, std::move(renderer)));
}

SdlWindowPlatform::SdlWindowPlatform(const Options& options, std::unique_ptr<SdlRenderer> renderer)
    : m_options(options), m_renderer(std::move(renderer))
{
    // Touches are ours to translate; SDL must not turn them into mouse events or the reverse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_StopTextInput();
}

SdlWindowPlatform::~SdlWindowPlatform()
{
    if (Stage* installed = stage(); installed != nullptr && installed->getRenderer() == m_renderer.get()) {
        installed->setRenderer(nullptr);
    }
    SDL_StopTextInput();
    if (m_controller != nullptr) {
        SDL_GameControllerClose(m_controller);
    }
    if (m_controllersReady) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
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
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const float sx = static_cast<float>(w) / m_options.frame.width;
    const float sy = static_cast<float>(h) / m_options.frame.height;
    SDL_Rect rect{static_cast<int>(std::min(a.x, b.x) * sx), static_cast<int>(std::min(a.y, b.y) * sy),
                  static_cast<int>(std::abs(b.x - a.x) * sx), static_cast<int>(std::abs(b.y - a.y) * sy)};
    SDL_SetTextInputRect(&rect);
}

SDL_GameController* SdlWindowPlatform::controller()
{
    if (!m_controllersReady) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            return nullptr;
        }
        m_controllersReady = true;
    }
    if (m_controller != nullptr && SDL_GameControllerGetAttached(m_controller) == SDL_TRUE) {
        return m_controller;
    }
    if (m_controller != nullptr) {
        SDL_GameControllerClose(m_controller);
        m_controller = nullptr;
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_IsGameController(i) == SDL_TRUE) {
            m_controller = SDL_GameControllerOpen(i);
            if (m_controller != nullptr) {
                break;
            }
        }
    }
    return m_controller;
}

void SdlWindowPlatform::vibrate(float seconds)
{
    log("DEVICE: vibrate for %.2f s", static_cast<double>(seconds));
    if (SDL_GameController* pad = controller()) {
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
    if (background == m_background) {
        return;
    }
    m_background = background;
    if (Application* app = Application::getInstance()) {
        if (background) {
            app->onEnterBackground();
        } else {
            app->onEnterForeground();
        }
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
    Size frame = m_options.frame;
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
                queue(TouchInput{
                    TouchPhase::Began, 0, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}});
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) {
                m_mousePosition = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            }
            if (e.motion.which != SDL_TOUCH_MOUSEID && m_mouseDown) {
                queue(TouchInput{
                    TouchPhase::Moved, 0, {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && m_mouseDown) {
                m_mouseDown = false;
                queue(TouchInput{
                    TouchPhase::Ended, 0, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}});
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
            // Finger positions are fractions of the window; the frame keeps its own size.
            Vec2 pixel{e.tfinger.x * frame.width, e.tfinger.y * frame.height};
            int id = fingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) {
                break; // motion or lift of a finger we never saw go down
            }
            if (e.type == SDL_FINGERDOWN) {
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
            if ((sym == SDLK_ESCAPE || sym == SDLK_BACKSPACE || sym == SDLK_AC_BACK) && e.key.repeat == 0) {
                queue(KeyInput{KeyCode::Back, down});
            }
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
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    long frames = 0;
    while (!isQuitRequested()) {
        if (!pumpEvents()) {
            break;
        }
        double interval = std::max(stage.getFrameInterval(), 1.0 / 240.0);
        Uint64 now = SDL_GetPerformanceCounter();
        double elapsed = static_cast<double>(now - last) / frequency;
        if (elapsed < interval) {
            SDL_Delay(static_cast<Uint32>((interval - elapsed) * 1000.0));
            continue;
        }
        last = now;
        if (stage.isFrameLoopRunning()) {
            // A long stall (a dragged window, a debugger) is not replayed as one huge step.
            stage.runFrame(static_cast<float>(std::min(elapsed, 0.25)));
            if (m_options.frameLimit > 0 && ++frames >= m_options.frameLimit) {
                break;
            }
        }
    }
    return 0;
}

} // namespace zen
