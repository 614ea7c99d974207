// The SDL2_mixer backend as a module beside the engine's own library: the mixer brings some fifteen
// libraries (synthesisers, sound servers, decoders) that a run without a sound device, headless
// above all, would only map and relocate. The module is loaded on the first sound device opened
// and stays loaded: the players it makes run its code.
#include "EngineModule.h"
#include "engine/Log.h"
#include "enginehost/sdl/SdlAudio.h"

#include <string>

namespace zen {
namespace {

using OpenFn = AudioPlayer* (*)();

// The module's entry, or null (logged once) when it cannot be loaded.
OpenFn moduleEntry()
{
    static const OpenFn entry = []() -> OpenFn {
        std::string error;
        auto open = reinterpret_cast<OpenFn>(loadEngineModule(ZINDREL_SDL_AUDIO_MODULE_FILE, "zindrel_sdl_audio_open", error));
        if (open == nullptr) {
            log("AUDIO: %s; the game runs silent", error.c_str());
        }
        return open;
    }();
    return entry;
}

} // namespace

std::unique_ptr<AudioPlayer> createSdlAudioPlayer()
{
    OpenFn open = moduleEntry();
    return std::unique_ptr<AudioPlayer>(open != nullptr ? open() : nullptr);
}

} // namespace zen
