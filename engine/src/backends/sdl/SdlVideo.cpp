/*
 * Starts and stops SDL video by SDL's own reference count, keeping no counter here.
 */
#include "backends/sdl/SdlVideo.h"

#include "engine/Log.h"

#include <SDL.h>

namespace zen::sdl {

bool acquireVideo()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("VIDEO: cannot start SDL video: %s", SDL_GetError());
        return false;
    }
    return true;
}

// Call exactly once per successful acquireVideo().
void releaseVideo()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace zen::sdl
