// The SDL2_mixer audio backend.
#pragma once

#include "engine/Audio.h"

#include <memory>

namespace zen {

// The SDL2_mixer backend on the default output device, or null (logged) when no device opens.
[[nodiscard]] std::unique_ptr<AudioPlayer> createSdlAudioPlayer();

} // namespace zen
