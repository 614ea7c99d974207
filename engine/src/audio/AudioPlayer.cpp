/*
 * Makes the one live audio player on first use: from the installed backends' maker, or as an
 * AudioRecorder when there is no maker or it returns null. After closeAudioPlayer() the next
 * request chooses again, and earlier references dangle.
 */
#include "engine/Audio.h"
#include "engine/Backends.h"
#include "engine/backends/headless/AudioRecorder.h"

#include "audio/LivePlayer.h"

namespace zen {
namespace {

std::unique_ptr<AudioPlayer>& live()
{
    static std::unique_ptr<AudioPlayer> s_player;
    return s_player;
}

} // namespace

AudioPlayer& audioPlayer()
{
    std::unique_ptr<AudioPlayer>& player = live();
    if (!player) {
        const Backends& backends = installedBackends();
        if (backends.audioPlayer) {
            player = backends.audioPlayer();
        }
        if (!player) {
            player = std::make_unique<AudioRecorder>();
        }
    }
    return *player;
}

void closeAudioPlayer()
{
    live().reset();
}

} // namespace zen
