#include "engine/Backends.h"

#include "engine/Audio.h"
#if ZINDREL_ENGINE_HAS_SDL_AUDIO
#include "engine/backends/sdl/SdlAudio.h"
#endif

namespace zen {

Backends sdlBackends()
{
    Backends set = headlessBackends();
#if ZINDREL_ENGINE_HAS_SDL_AUDIO
    // Null without a device: the recorder then stands in.
    set.audioPlayer = [] { return createSdlAudioPlayer(); };
#endif
    return set;
}

} // namespace zen
