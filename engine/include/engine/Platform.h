// A platform owns the frame loop and the input source: a window on the desktop, or the headless
// backend for tests and machines without a display.
#pragma once

#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/Ref.h"

#include <functional>
#include <string>

namespace zen {

class Application;
class InputDispatcher;
class Renderer;
class Stage;
class View;

class Platform {
public:
    virtual ~Platform();

    [[nodiscard]] virtual const char* getName() const = 0;
    [[nodiscard]] virtual Size getFrameSize() const = 0;
    // A view over this platform's frame.
    [[nodiscard]] virtual Ptr<View> createView(const std::string& name);
    // What frames are drawn through; may be null.
    [[nodiscard]] virtual Renderer* getRenderer() = 0;

    // Boots the application and runs frames until the platform is asked to quit. Returns the
    // process exit code.
    virtual int run(Application& app) = 0;
    // The platform installed on a stage last, while it is: the device's (the vibrator's) one.
    [[nodiscard]] static Platform* running();
    virtual void requestQuit() { m_quit = true; }
    [[nodiscard]] bool isQuitRequested() const { return m_quit; }

    // Opens or closes the on-screen keyboard (desktop: starts or stops text events).
    virtual void setTextInputActive(bool active) { m_textInput = active; }
    [[nodiscard]] bool isTextInputActive() const { return m_textInput; }

    // Sees every key before it is queued for the scene; a filter that returns true has taken the
    // key, which then reaches no listener (the desktop turns keys into taps this way).
    using KeyFilter = std::function<bool(KeyCode code, bool pressed)>;
    void setKeyFilter(KeyFilter filter) { m_keyFilter = std::move(filter); }
    // Queues a key for the next frame, unless the key filter takes it.
    void pushKey(KeyCode code, bool pressed);

    // Vibrates for `seconds` (positive; zen::vibrate checks it). Without a vibrator, nothing.
    virtual void vibrate(float seconds) {}

    // What takes the screen from the app: the app is in the background while any of these holds.
    // The application hears onEnterBackground when the first begins and onEnterForeground when the
    // last ends. Under a window of the host's own alone (a question, an ad), the stage's top layer,
    // where the desktop draws that window, still gets its frames.
    enum class Cover : unsigned { Hidden = 1U, HostWindow = 2U };
    void setCovered(Cover cover, bool covered);
    [[nodiscard]] bool isCovered(Cover cover) const { return (m_covers & static_cast<unsigned>(cover)) != 0; }

protected:
    // Installs this platform on the stage, asks the application for its context attributes,
    // then launches it. False when the launch failed.
    bool launchApplication(Application& app);

    // The stage this platform is installed on, and the dispatcher its input goes to: bound when
    // the stage takes the platform (at launch), null before.
    [[nodiscard]] Stage* stage() const { return m_stage; }
    [[nodiscard]] InputDispatcher* input() const;
    // Whether the stage has a frame to run: its loop runs, or it is stopped under a window of the
    // host's and nothing hides the app.
    [[nodiscard]] bool hasFrameToRun() const;

private:
    friend class Stage;
    void installedOn(Stage* stage);

    Stage* m_stage = nullptr;
    bool m_quit = false;
    bool m_textInput = false;
    unsigned m_covers = 0;
    KeyFilter m_keyFilter;
};

} // namespace zen
