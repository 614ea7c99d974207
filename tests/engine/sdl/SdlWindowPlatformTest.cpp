/*
 * Feeds hand-made SDL events to a hidden window's platform and checks what reaches the engine:
 * touches in design units, key codes, text in a field, app callbacks, rumble, and the end of the
 * main loop. The fixture sets up platform, stage, scene and listeners before each test. A test
 * builds raw events with the static helpers and passes them to deliver, which queues them, pumps
 * them through the platform and runs one frame; the listeners then append to the seen and pressed
 * lists that the test compares. SDL's event queue and the stage are shared by the whole process,
 * so the order of setup, pumping and teardown matters.
 */
#include "enginehost/sdl/SdlWindowPlatform.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Stage.h"
#include "engine/TextField.h"
#include "engine/View.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

// One touch from one listener callback, in order of arrival. The position is in design units with
// y up, unlike the SDL events, whose y runs down.
struct Recorded {
    std::string what;
    int id;
    zen::Vec2 at;
};

class SdlWindowPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stage is a singleton, so it is emptied before this test's platform and view go into
        // it.
        zen::Stage::instance().reset();
        zen::SdlWindowPlatform::Options options;
        options.frame = {320, 568};
        options.hidden = true;
        options.accelerated = false;
        platform = zen::SdlWindowPlatform::create(options);
        // Skipping returns from SetUp, so the test body does not run. TearDown still does, with
        // scene and platform null.
        if (!platform) {
            GTEST_SKIP() << "no SDL window under the dummy video driver";
        }
        zen::Stage& stage = zen::Stage::instance();
        stage.setPlatform(platform.get());
        auto view = zen::View::create("window", platform->getFrameSize());
        // The design size equals the frame size, so one design unit is one frame pixel and only y
        // is flipped: a pointer at y 68 arrives as 568 - 68 = 500.
        view->setDesignResolution(320, 568, zen::ResolutionPolicy::ShowAll);
        stage.setView(view);
        scene = zen::Scene::create();
        stage.runScene(scene);
        stage.runFrame(1.0f / 60);

        auto touches = zen::TouchListener::create();
        // Builds one callback per phase. A callback that brings two touches adds two entries, so
        // the tests count touches, not calls. The label is kept as a bare pointer, which is fine
        // for string literals only.
        auto record = [this](const char* what) {
            return [this, what](const std::vector<zen::Touch*>& ts, zen::InputEvent&) {
                for (zen::Touch* t : ts) {
                    seen.push_back({what, t->getId(), t->getLocation()});
                }
            };
        };
        touches->onTouchStart = record("began");
        touches->onTouchMove = record("moved");
        touches->onTouchEnd = record("ended");
        stage.getInputDispatcher().addTouchListener(touches, scene);
        auto keys = zen::KeyListener::create();
        // Key releases are not recorded, so a key-up never adds to the list.
        keys->onKeyPressed = [this](zen::KeyCode code, zen::InputEvent&) {
            pressed.push_back(static_cast<int>(code));
        };
        stage.getInputDispatcher().addKeyListener(keys, scene);
    }
    void TearDown() override
    {
        // The stage was given a bare pointer to the platform, so the platform is destroyed last,
        // after the stage has been reset.
        scene = nullptr;
        zen::Stage::instance().reset();
        platform.reset();
    }

    // Pushes events, pumps them into the stage and runs the frame that delivers them.
    void deliver(std::vector<SDL_Event> events)
    {
        for (SDL_Event& e : events) {
            // SDL copies the event into its queue, so the vector may die when this call returns.
            SDL_PushEvent(&e);
        }
        // The pump is expected to report true, so the tests that need SDL_QUIT push it themselves
        // and call run instead.
        EXPECT_TRUE(platform->pumpEvents());
        zen::Stage::instance().runFrame(1.0f / 60);
    }
    static SDL_Event mouse(Uint32 type, int x, int y)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            // The mask claims the left button in each motion built here, even the one sent after
            // the release. Whether a motion counts as a touch therefore has to come from the
            // button events before it.
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }
    // SDL gives finger positions as fractions of the window, not pixels. In the 320 by 568 window
    // (0.25, 0.75) is pixel (80, 426), which is (80, 142) in design units.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y)
    {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // The zeroed event has repeat 0, so a key-down made here counts as a fresh press.
    static SDL_Event key(Uint32 type, SDL_Keycode sym)
    {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        return e;
    }

    std::unique_ptr<zen::SdlWindowPlatform> platform;
    zen::Ptr<zen::Scene> scene;
    std::vector<Recorded> seen;
    std::vector<int> pressed;
};

TEST_F(SdlWindowPlatformTest, MouseIsTouchZeroAndFingersKeepTheirOwnIds)
{
    deliver({mouse(SDL_MOUSEBUTTONDOWN, 100, 68)});
    // Both events fall into one frame and must still arrive as two records, a move and an end.
    deliver({mouse(SDL_MOUSEMOTION, 110, 78), mouse(SDL_MOUSEBUTTONUP, 110, 78)});
    deliver({mouse(SDL_MOUSEMOTION, 5, 5)}); // no button held: not a touch
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].what, "began");
    EXPECT_EQ(seen[0].id, 0);
    EXPECT_TRUE(seen[0].at.fuzzyEquals({100, 500}, 0.01f)) << "frame pixels, y down, become design units";
    EXPECT_EQ(seen[2].what, "ended");
    EXPECT_TRUE(seen[2].at.fuzzyEquals({110, 490}, 0.01f));

    seen.clear();
    // SDL's ids are mapped to small ones from 1 up, 0 being the mouse: 77 becomes 1 and 91 becomes
    // 2. Once 77 lifts, 13 takes over 1, which leaves 91 and 13 down at the end.
    deliver({finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f), finger(SDL_FINGERDOWN, 91, 0.25f, 0.75f)});
    deliver({finger(SDL_FINGERUP, 77, 0.5f, 0.5f), finger(SDL_FINGERMOTION, 12345, 0.1f, 0.1f)});
    deliver({finger(SDL_FINGERDOWN, 13, 0.5f, 0.25f)});
    ASSERT_EQ(seen.size(), 4u) << "motion of an unknown finger is dropped";
    EXPECT_EQ(seen[0].id, 1);
    EXPECT_EQ(seen[1].id, 2);
    EXPECT_TRUE(seen[1].at.fuzzyEquals({80, 142}, 0.01f));
    EXPECT_EQ(seen[2].what, "ended");
    EXPECT_EQ(seen[2].id, 1);
    EXPECT_EQ(seen[3].id, 1) << "a lifted finger's id is free again";
    EXPECT_EQ(platform->fingersDown(), 2u);
}

TEST_F(SdlWindowPlatformTest, AResizedWindowShowsTheWholeFrameAndMapsThePointerIntoIt)
{
    // Twice as wide as the frame's shape: the frame keeps its height, centred between two bars.
    platform->getSdlRenderer().setWindowSize(640, 568);
    SDL_PumpEvents();
    zen::Letterbox box = platform->getSdlRenderer().letterbox();
    // The scale is the smaller of 640 / 320 and 568 / 568, so 1. The 320 pixels left over are
    // halved into bars of 160.
    ASSERT_FLOAT_EQ(box.scale, 1.0f);
    ASSERT_FLOAT_EQ(box.offset.x, 160.0f);
    // The left bar is taken off first: 260 - 160 = 100 across, and 568 - 68 = 500 up.
    deliver({mouse(SDL_MOUSEBUTTONDOWN, 260, 68), mouse(SDL_MOUSEBUTTONUP, 260, 68)});
    // The fraction is of the whole window, bars included: 0.75 * 640 - 160 = 320, and half of 568
    // is 284.
    deliver({finger(SDL_FINGERDOWN, 5, 0.75f, 0.5f)});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].at.fuzzyEquals({100, 500}, 0.01f)) << seen[0].at.x << "," << seen[0].at.y;
    EXPECT_TRUE(seen[2].at.fuzzyEquals({320, 284}, 0.01f)) << "the finger at 3/4 across is the frame's right edge";

    // Half the size: everything maps at half scale.
    platform->getSdlRenderer().setWindowSize(160, 284);
    SDL_PumpEvents();
    seen.clear();
    // Dividing by the scale of 0.5 turns (50, 34) into frame pixel (100, 68), the same point as
    // before.
    deliver({mouse(SDL_MOUSEBUTTONDOWN, 50, 34)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].at.fuzzyEquals({100, 500}, 0.01f)) << seen[0].at.x << "," << seen[0].at.y;
}

TEST_F(SdlWindowPlatformTest, PlayKeysArriveOncePerPressAndTheKeyFilterCanTakeThem)
{
    auto press = [](SDL_Keycode sym, bool repeat = false) {
        SDL_Event e = key(SDL_KEYDOWN, sym);
        e.key.repeat = repeat ? 1 : 0;
        return e;
    };
    // Of these ten key-downs seven reach the listener, in this order; the repeated Left, F11 and q
    // do not.
    deliver({press(SDLK_LEFT), press(SDLK_LEFT, true), press(SDLK_RIGHT), press(SDLK_f), press(SDLK_j),
             press(SDLK_SPACE), press(SDLK_p), press(SDLK_RETURN), press(SDLK_F11), press(SDLK_q)});
    using K = zen::KeyCode;
    std::vector<int> expected;
    for (K k : {K::Left, K::Right, K::F, K::J, K::Space, K::P, K::Enter}) {
        expected.push_back(static_cast<int>(k));
    }
    EXPECT_EQ(pressed, expected) << "a held key does not repeat; F11 and other keys are not the game's";
    EXPECT_TRUE(platform->getSdlRenderer().isFullscreen()) << "F11 turns full screen on";
    // No key-up came in between, so it is the repeat flag, not a release, that makes this a new
    // press.
    deliver({press(SDLK_F11)});
    EXPECT_FALSE(platform->getSdlRenderer().isFullscreen());

    std::vector<int> filtered;
    // The filter sees a key before the scene does, and returning true keeps it from the listeners.
    // It holds references to locals of this test, so no events may be pumped once the test has
    // returned.
    platform->setKeyFilter([&](zen::KeyCode code, bool down) {
        if (down) {
            filtered.push_back(static_cast<int>(code));
        }
        return code == zen::KeyCode::Left;
    });
    pressed.clear();
    deliver({press(SDLK_LEFT), press(SDLK_ESCAPE)});
    EXPECT_EQ(filtered, (std::vector<int>{50, 6}));
    EXPECT_EQ(pressed, (std::vector<int>{6})) << "the filter took the left key";
}

TEST_F(SdlWindowPlatformTest, EscapeAndBackspaceAreTheBackKeyUnlessAFieldHasTheFocus)
{
    // Two entries are expected from four events: Escape and Backspace both give code 6, while the
    // key-up and the letter a give nothing.
    deliver({key(SDL_KEYDOWN, SDLK_ESCAPE), key(SDL_KEYUP, SDLK_ESCAPE), key(SDL_KEYDOWN, SDLK_BACKSPACE),
             key(SDL_KEYDOWN, SDLK_a)});
    EXPECT_EQ(pressed, (std::vector<int>{6, 6}));

    auto field = zen::TextField::create({200, 40}, nullptr);
    scene->addChild(field);
    field->openKeyboard();
    EXPECT_TRUE(SDL_IsTextInputActive());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The string is three characters in four bytes. The copy is bounded because the event holds
    // the text in a fixed array.
    SDL_strlcpy(text.text.text, "h\xC3\xA9!", sizeof text.text.text);
    // Characters come from the text event alone, so the key-downs for f and space add nothing to
    // the field. Backspace then removes the exclamation mark.
    deliver({text, key(SDL_KEYDOWN, SDLK_BACKSPACE), key(SDL_KEYDOWN, SDLK_f), key(SDL_KEYDOWN, SDLK_SPACE)});
    EXPECT_EQ(field->getText(), "h\xC3\xA9");
    EXPECT_EQ(pressed.size(), 2u) << "backspace edited the text; letters and space typed, not played";
    deliver({key(SDL_KEYDOWN, SDLK_RETURN)});
    EXPECT_FALSE(field->isEditing()) << "return closes the keyboard";
    EXPECT_FALSE(SDL_IsTextInputActive());
    deliver({text});
    EXPECT_EQ(field->getText(), "h\xC3\xA9") << "no focus, no text";
}

TEST_F(SdlWindowPlatformTest, AnInputMethodComposesAndItsKeysStayItsOwn)
{
    auto field = zen::TextField::create({200, 40}, nullptr);
    field->setPosition(160, 300);
    // The committed text below is 3 characters but 9 bytes in UTF-8. It has to survive whole, so
    // the limit cannot be counted in bytes.
    field->setMaxLength(8);
    scene->addChild(field);
    field->openKeyboard();
    auto editing = [](const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        SDL_strlcpy(e.edit.text, utf8, sizeof e.edit.text);
        return e;
    };
    SDL_Event result{};
    result.type = SDL_TEXTINPUT;
    SDL_strlcpy(result.text.text, "日本語", sizeof result.text.text);

    // While composing, Backspace, Return and Escape belong to the input method.
    deliver({editing("にほんご"), key(SDL_KEYDOWN, SDLK_BACKSPACE), key(SDL_KEYDOWN, SDLK_RETURN),
             key(SDL_KEYDOWN, SDLK_ESCAPE)});
    EXPECT_EQ(field->getText(), "");
    EXPECT_EQ(field->getComposition(), "にほんご");
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(pressed.empty());

    // The result is committed first and an empty edit then ends the composition, which must clear
    // the composition label without touching the text.
    deliver({result, editing("")});
    EXPECT_EQ(field->getText(), "日本語");
    EXPECT_EQ(field->getDisplayLabel()->getString(), "日本語");
    EXPECT_EQ(field->getCompositionLabel()->getString(), "");
    // Composition over: Backspace edits the text again.
    deliver({key(SDL_KEYDOWN, SDLK_BACKSPACE)});
    EXPECT_EQ(field->getText(), "日本");
}

// A minimal app on the shared stage that launches successfully and notes its background and
// foreground calls in order.
struct QuitApp : zen::Application {
    QuitApp() { setStage(&zen::Stage::instance()); }
    bool onLaunch() override { return true; }
    void onEnterBackground() override { calls.push_back("background"); }
    void onEnterForeground() override { calls.push_back("foreground"); }
    std::vector<std::string> calls;
};

TEST_F(SdlWindowPlatformTest, MinimisingIsTheBackgroundAndRestoringTheForeground)
{
    // The app is not handed to the platform here; constructing it is enough for the callbacks to
    // reach it.
    QuitApp app;
    auto window = [this](SDL_WindowEventID what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = platform->getSdlRenderer().windowId();
        return e;
    };
    // Doubled events, within one frame or across two, must give one call each: the app hears
    // changes of state, not events.
    deliver({window(SDL_WINDOWEVENT_MINIMIZED), window(SDL_WINDOWEVENT_MINIMIZED)});
    deliver({window(SDL_WINDOWEVENT_RESTORED)});
    deliver({window(SDL_WINDOWEVENT_RESTORED)});
    EXPECT_EQ(app.calls, (std::vector<std::string>{"background", "foreground"}));
}

TEST_F(SdlWindowPlatformTest, VibrationIsLoggedAndRumblesAnAttachedController)
{
    {
        zen::LogCapture log;
        platform->vibrate(0.1f); // no controller yet
        EXPECT_TRUE(log.contains("DEVICE: vibrate for 0.10 s"));
    }
    // A virtual controller stands in for a plugged-in one; SDL maps it as a game controller.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // Static because SDL takes a plain function pointer for Rumble, so the lambda cannot capture.
    // It is cleared in case the test runs more than once in a process.
    static std::vector<std::pair<Uint16, Uint16>> rumbles;
    rumbles.clear();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    desc.Rumble = [](void*, Uint16 low, Uint16 high) {
        rumbles.emplace_back(low, high);
        return 0;
    };
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index));
    // The controller was attached after the platform was created and nothing was pumped since, so
    // vibrate has to find it by itself.
    platform->vibrate(0.25f);
    ASSERT_EQ(rumbles.size(), 1u);
    EXPECT_GT(rumbles[0].first, 0);
    EXPECT_GT(rumbles[0].second, 0);
    // Unplugged: the next vibration is only logged.
    SDL_JoystickDetachVirtual(index);
    platform->vibrate(0.25f);
    EXPECT_EQ(rumbles.size(), 1u);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST_F(SdlWindowPlatformTest, AWaitForTheNextFrameEndsAtAPressAndQueuesWhatCameBeforeIt)
{
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    // Input that is no press lets the wait run its full time, and reaches the frame that is due.
    deliver({mouse(SDL_MOUSEBUTTONDOWN, 100, 68)});
    seen.clear();
    SDL_Event motion = mouse(SDL_MOUSEMOTION, 120, 68);
    SDL_PushEvent(&motion);
    Clock::time_point start = Clock::now();
    // The wait must not swallow the motion: the next deliver has to bring both the move and the
    // release.
    platform->waitForPress(start + 40ms);
    EXPECT_GE(Clock::now() - start, 40ms);
    deliver({mouse(SDL_MOUSEBUTTONUP, 120, 68)});
    ASSERT_EQ(seen.size(), 2u) << seen[0].what;
    EXPECT_EQ(seen[0].what, "moved");

    // A press ends it, whether it was queued before the wait began or comes from another thread
    // during it; the frame run next handles it.
    for (bool fromTimer : {false, true}) {
        SCOPED_TRACE(fromTimer ? "tap from SDL's timer thread" : "press already queued");
        seen.clear();
        platform->postTap({100, 68}, fromTimer ? 5 : 0);
        start = Clock::now();
        platform->waitForPress(start + 5s);
        // The 2 s bound lies far below the 5 s deadline, which tells a press from a timeout and
        // still leaves room for a slow machine.
        EXPECT_LT(Clock::now() - start, 2s);
        // Pushes nothing, just pumps and runs a frame; both halves of the tap have to come out of
        // that one frame.
        deliver({});
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].what, "began");
        EXPECT_EQ(seen[1].what, "ended");
    }

    // The window closed during a wait: it ends, and so does the loop, at its next frame.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    start = Clock::now();
    platform->waitForPress(start + 5s);
    EXPECT_LT(Clock::now() - start, 2s);
    QuitApp app;
    // No second quit is pushed, so the one that ended the wait must still be in effect when the
    // loop starts.
    EXPECT_EQ(platform->run(app), 0);
}

TEST_F(SdlWindowPlatformTest, ClosingTheWindowEndsTheLoopCleanly)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Queued before run is called, because run holds this thread until the loop ends.
    SDL_PushEvent(&quit);
    QuitApp app;
    EXPECT_EQ(platform->run(app), 0);
}

} // namespace
