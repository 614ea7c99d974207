// Shared ownership of SDL's video subsystem: the window backend and windowed renderers each
// hold it while they live.
#pragma once

namespace zen::sdl {

[[nodiscard]] bool acquireVideo();
void releaseVideo();

} // namespace zen::sdl
