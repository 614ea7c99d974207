// Replays timed input from a script, so that a bug report can carry its steps, a demo can run by
// itself and a smoke test can walk the game. One command a line:
//
//   tap X,D          a tap at x and at distance d from the top of the 640-unit layout
//   type TEXT        text for the focused field (the rest of the line, as it stands)
//   key NAME         back, enter, left, right, pause (left and right shoot during a game)
//   wait SECONDS     lets that much game time pass
//   screenshot FILE  writes the frame as it stands as a PNG
//   quit             ends the program
//
// Blank lines and lines starting with # are skipped. Commands between two waits go out in the
// same frame, in order.
#pragma once

#include "engine/Input.h"
#include "engine/Math.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zen {
class Platform;
}

namespace desktop {

struct ScriptCommand {
    enum class Kind { Tap, Type, Key, Wait, Screenshot, Quit };
    Kind kind = Kind::Wait;
    int line = 0;
    zen::Vec2 at;               // tap: x and d
    std::string text;           // type: the text; screenshot: the path
    zen::KeyCode key = zen::KeyCode::None;
    double seconds = 0;         // wait
};

// Parses a whole script. On a wrong line returns nullopt and sets `error` to
// "<name>:<line>: <what is wrong>".
[[nodiscard]] std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, const std::string& name,
                                                                    std::string& error);
// Reads and parses a script file; a file that cannot be read is an error too.
[[nodiscard]] std::optional<std::vector<ScriptCommand>> loadScript(const std::string& path, std::string& error);

// Writes the frame as a PNG: in a window its own pixels, as the next frame is drawn before it is
// presented; headless, the current frame through the software renderer. Failures are logged.
void saveScreenshot(zen::Platform& platform, const std::string& path);

class ScriptPlayer {
public:
    ScriptPlayer(std::vector<ScriptCommand> commands, zen::Platform& platform);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Plays the script from the next frame on, one step every frame.
    void start();
    // Runs once after the last command (the desktop quits there when headless).
    std::function<void()> onFinished;
    [[nodiscard]] bool isFinished() const { return m_next >= m_commands.size() && m_waitLeft <= 0; }

    // One frame of the script: carries out commands until a wait holds.
    void step(float dt);

private:
    std::vector<ScriptCommand> m_commands;
    zen::Platform& m_platform;
    size_t m_next = 0;
    double m_waitLeft = 0;
    bool m_reported = false;
    bool m_started = false;
};

} // namespace desktop
