// What the desktop edition prints on the terminal. A normal run prints what a player needs: the
// desktop's own lines (where the saves are, which ranking service, what the scripted player does)
// and the engine's warnings; the game's debug lines (every sheet loaded, every request) only with
// --verbose or ZINDREL_LOG=debug.
#pragma once

#include <string_view>

namespace desktop {

// The desktop's own lines ("zindrel: ", "Java host: ", "autoplay: ", "script: ") and the engine's
// warnings, which name their module in capitals ("AUDIO: ...").
[[nodiscard]] bool isForThePlayer(std::string_view line);

// Debug lines were asked for: by the option, or by ZINDREL_LOG=debug in the environment.
[[nodiscard]] bool wantsDebugLines(bool verboseOption);

// From now on standard error gets only the lines for the player.
void quietTerminal();

} // namespace desktop
