// The SDL2_mixer backend as a module beside the engine's own library: the mixer brings some fifteen
// libraries (synthesisers, sound servers, decoders) that a run without a sound device, headless
// above all, would only map and relocate. The module is loaded on the first sound device opened
// and stays loaded: the players it makes run its code.
#include "engine/Log.h"
#include "enginehost/sdl/SdlAudio.h"

#include <dlfcn.h>

#include <string>

namespace zen {
namespace {

using OpenFn = AudioPlayer* (*)();

// The module's entry, or null (logged once) when it cannot be loaded.
OpenFn moduleEntry()
{
    static const OpenFn entry = []() -> OpenFn {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&createSdlAudioPlayer), &self) == 0 || self.dli_fname == nullptr) {
            log("AUDIO: cannot tell where the engine lies; the game runs silent");
            return nullptr;
        }
        std::string path = self.dli_fname;
        const size_t slash = path.rfind('/');
        path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ZINDREL_SDL_AUDIO_MODULE_FILE;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            log("AUDIO: cannot load %s (%s); the game runs silent", path.c_str(), dlerror());
            return nullptr;
        }
        auto open = reinterpret_cast<OpenFn>(dlsym(module, "zindrel_sdl_audio_open"));
        if (open == nullptr) {
            log("AUDIO: %s has no player in it; the game runs silent", path.c_str());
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
