// Keyboard play for the desktop: while a game is being played, Left and F press the left shoot button, Right and
// J the right one, and Space and P the pause button. Each key is a finger of its own that goes
// down on the key's press and up on its release, at the button's centre, through the same touch
// path as a tap, so every rule of the game's touch handler holds. Outside play (before a game,
// paused, or on an overlay after it), and for every other key, the keys go on to the game
// unchanged.
#pragma once

#include "engine/Input.h"
#include "engine/Math.h"

#include <map>
#include <optional>

namespace zen {
class Platform;
}

namespace desktop {

class KeyboardPlay {
public:
    // Installs itself as the platform's key filter.
    void install(zen::Platform& platform);
    // The filter: true when the key became a touch.
    bool onKey(zen::KeyCode code, bool pressed);

    // The design point a key presses in the running game, if any.
    [[nodiscard]] static std::optional<zen::Vec2> targetOf(zen::KeyCode code);

private:
    std::map<zen::KeyCode, zen::Vec2> m_down; // keys held, and where their touch went down
};

} // namespace desktop
