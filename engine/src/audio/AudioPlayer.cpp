#include "engine/Audio.h"
#include "engine/backends/headless/AudioRecorder.h"
#include "engine/backends/sdl/SdlAudio.h"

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
    if (!headless) {
        if (auto player = createSdlAudioPlayer()) {
            return player;
        }
    }
    return std::make_unique<AudioRecorder>();
}

} // namespace zen
