// The SDL2_mixer audio backend; there when ZINDREL_ENGINE_HAS_SDL_AUDIO is 1.
#pragma once

#include "engine/Audio.h"

#include <memory>

namespace zen {

// The SDL2_mixer backend on the default output device, or null (logged) when no device opens.
[[nodiscard]] std::unique_ptr<AudioPlayer> createSdlAudioPlayer();

} // namespace zen
