/*
 * Parses a line-based script into commands and plays them back as game input. The whole text is
 * checked before anything is played, so a wrong line stops the script at loading. Once started,
 * the player is called by the stage's scheduler and keeps its place in m_next and m_waitLeft
 * between frames. Touches and text go to the stage's input queue, while keys and quitting go
 * through the platform.
 */
#include "ScriptPlayer.h"

#include "app/ApplicationConfig.h"

#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Stage.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "engine/backends/sdl/SdlWindowPlatform.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace desktop {

namespace {

constexpr const char* kScheduleKey = "desktop-script";

// Accepts a number only if it fills the whole text apart from spaces around it, so "160, 320"
// works as a tap but "2s" fails as a wait. The finite check is needed because from_chars also
// reads "inf" and "nan".
bool parseNumber(std::string_view text, double& out)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(out);
}

struct KeyName {
    const char* name;
    zen::KeyCode code;
};
constexpr KeyName kKeys[] = {
    {"back", zen::KeyCode::Back},   {"enter", zen::KeyCode::Enter}, {"left", zen::KeyCode::Left},
    {"right", zen::KeyCode::Right}, {"pause", zen::KeyCode::P},
};

} // namespace

std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, const std::string& name,
                                                      std::string& error)
{
    std::vector<ScriptCommand> commands;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // Scripts are read in binary mode, so a Windows line ending leaves its carriage return
        // here; it would otherwise become part of a key name or a path.
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos || raw[first] == '#') {
            continue;
        }
        std::string line = raw.substr(first);
        size_t space = line.find(' ');
        std::string word = line.substr(0, space);
        // Only the one space after the command word is dropped. Further spaces are kept for
        // "type", and they make a key name fail to match.
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        auto fail = [&](const std::string& what) {
            error = name + ":" + std::to_string(number) + ": " + what;
            return std::nullopt;
        };
        ScriptCommand c;
        c.line = number;
        if (word == "tap") {
            size_t comma = rest.find(',');
            double x = 0, d = 0;
            // Splits at the first comma. In "1,2,3" the second part is "2,3", which is no whole
            // number, so the line is refused.
            if (comma == std::string::npos || !parseNumber(std::string_view(rest).substr(0, comma), x) ||
                !parseNumber(std::string_view(rest).substr(comma + 1), d)) {
                return fail("tap takes X,D in design units, for example \"tap 160,320\" (got \"" + rest + "\")");
            }
            c.kind = ScriptCommand::Kind::Tap;
            c.at = {static_cast<float>(x), static_cast<float>(d)};
        } else if (word == "type") {
            if (rest.empty()) {
                return fail("type takes the text to type");
            }
            c.kind = ScriptCommand::Kind::Type;
            c.text = rest;
        } else if (word == "key") {
            c.kind = ScriptCommand::Kind::Key;
            for (const KeyName& k : kKeys) {
                if (rest == k.name) {
                    c.key = k.code;
                }
            }
            // The key is still None when no name in the table matched.
            if (c.key == zen::KeyCode::None) {
                return fail("key takes back, enter, left, right or pause (got \"" + rest + "\")");
            }
        } else if (word == "wait") {
            if (!parseNumber(rest, c.seconds) || c.seconds < 0 || c.seconds > 3600) {
                return fail("wait takes seconds from 0 to 3600 (got \"" + rest + "\")");
            }
            c.kind = ScriptCommand::Kind::Wait;
        } else if (word == "screenshot") {
            if (rest.empty()) {
                return fail("screenshot takes the path of a PNG file");
            }
            c.kind = ScriptCommand::Kind::Screenshot;
            c.text = rest;
        } else if (word == "quit") {
            if (!rest.empty()) {
                return fail("quit takes nothing (got \"" + rest + "\")");
            }
            c.kind = ScriptCommand::Kind::Quit;
        } else {
            return fail("unknown command \"" + word + "\" (tap, type, key, wait, screenshot or quit)");
        }
        commands.push_back(std::move(c));
    }
    return commands;
}

std::optional<std::vector<ScriptCommand>> loadScript(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseScript(text.str(), path, error);
}

void saveScreenshot(zen::Platform& platform, const std::string& path)
{
    if (auto* window = dynamic_cast<zen::SdlWindowPlatform*>(&platform)) {
        window->getSdlRenderer().captureNextFrame(path);
    } else if (!zen::saveStageScreenshot(zen::Stage::instance(), path)) {
        zen::log("zindrel: cannot write the screenshot %s", path.c_str());
    }
}

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands, zen::Platform& platform)
    : m_commands(std::move(commands)), m_platform(platform)
{
}

// The scheduled callback holds a pointer to this player, so it must be removed first. A started
// player must therefore be destroyed while the stage still exists.
ScriptPlayer::~ScriptPlayer()
{
    if (m_started) {
        zen::Stage::instance().getScheduler().unschedule(kScheduleKey);
    }
}

void ScriptPlayer::start()
{
    m_started = true;
    zen::Stage::instance().getScheduler().schedule([this](float dt) { step(dt); }, kScheduleKey);
}

void ScriptPlayer::step(float dt)
{
    if (m_waitLeft > 0) {
        m_waitLeft -= dt;
        // The small tolerance keeps a rounding remainder from costing another frame. With wait 1
        // and frames of 0.4 s, the third frame goes on; the 0.2 s overshoot is dropped, not taken
        // off the next wait. Setting exactly 0 also lets isFinished hold.
        if (m_waitLeft > 1e-9) {
            return;
        }
        m_waitLeft = 0;
    }
    zen::InputDispatcher& input = zen::Stage::instance().getInputDispatcher();
    while (m_next < m_commands.size()) {
        // The index moves on before the command runs, so a wait that returns below resumes at the
        // command after it.
        const ScriptCommand& c = m_commands[m_next++];
        switch (c.kind) {
        case ScriptCommand::Kind::Tap: {
            // The script gives a distance from the top; LayoutY turns it into the y that the
            // queued touch carries. Press and release share one point and one touch id.
            zen::Vec2 design{c.at.x, ApplicationConfig::getInstance()->LayoutY(c.at.y)};
            input.queue(zen::TouchInput{zen::TouchPhase::Began, 0, design, zen::PointUnits::Design});
            input.queue(zen::TouchInput{zen::TouchPhase::Ended, 0, design, zen::PointUnits::Design});
            break;
        }
        case ScriptCommand::Kind::Type:
            input.queue(zen::TextInput{c.text});
            break;
        case ScriptCommand::Kind::Key:
            m_platform.pushKey(c.key, true);
            m_platform.pushKey(c.key, false);
            break;
        case ScriptCommand::Kind::Wait:
            m_waitLeft = c.seconds;
            // A wait of 0 goes straight on in the same frame. A wait at the end of the script
            // delays the finish report until its time has passed.
            if (m_waitLeft > 0) {
                return;
            }
            break;
        case ScriptCommand::Kind::Screenshot:
            saveScreenshot(m_platform, c.text);
            break;
        case ScriptCommand::Kind::Quit:
            m_platform.requestQuit();
            // Drops whatever follows the quit, so the loop ends and the player counts as finished.
            m_next = m_commands.size();
            break;
        }
    }
    // The scheduler keeps calling after the last command, so the flag limits the report and the
    // callback to one time. An empty script reports on its first step.
    if (!m_reported) {
        m_reported = true;
        zen::log("script: done");
        if (onFinished) {
            onFinished();
        }
    }
}

} // namespace desktop
