#include "engine/Audio.h"
#include "engine/backends/headless/AudioRecorder.h"
#if ZINDREL_ENGINE_HAS_SDL_AUDIO
#include "engine/backends/sdl/SdlAudio.h"
#endif

#include <utility>

namespace zen {
namespace {

std::unique_ptr<AudioPlayer>& installed()
{
    static std::unique_ptr<AudioPlayer> s_player = std::make_unique<AudioRecorder>();
    return s_player;
}

} // namespace

AudioPlayer& audioPlayer()
{
    return *installed();
}

std::unique_ptr<AudioPlayer> setAudioPlayer(std::unique_ptr<AudioPlayer> player)
{
    if (!player) {
        player = std::make_unique<AudioRecorder>();
    }
    return std::exchange(installed(), std::move(player));
}

std::unique_ptr<AudioPlayer> createAudioPlayer(bool headless)
{
#if ZINDREL_ENGINE_HAS_SDL_AUDIO
    if (!headless) {
        if (auto player = createSdlAudioPlayer()) {
            return player;
        }
    }
#endif
    return std::make_unique<AudioRecorder>();
}

} // namespace zen
