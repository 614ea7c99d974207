/*
 * Writes an Image to a PNG file and decodes encoded picture bytes into an Image, both by way of a
 * short-lived SDL surface. Failures are logged and come back as false or an empty optional.
 */
#include "backends/sdl/SdlTexture.h"
#include "engine/Image.h"
#include "engine/Log.h"

#include <SDL_image.h>

namespace zen::sdl {

bool savePng(const Image& image, const std::string& path)
{
    SDL_Surface* view = surfaceView(image);
    if (!view) {
        log("IMAGE: cannot wrap pixels: %s", SDL_GetError());
        return false;
    }
    bool ok = IMG_SavePNG(view, path.c_str()) == 0;
    if (!ok) {
        log("IMAGE: cannot write %s: %s", path.c_str(), IMG_GetError());
    }
    SDL_FreeSurface(view);
    return ok;
}

std::optional<Image> decodeImage(std::string_view bytes)
{
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes SDL_image close rw, whether or not the decoding succeeds.
    SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!loaded) {
        log("IMAGE: cannot decode %zu bytes: %s", bytes.size(), IMG_GetError());
        return std::nullopt;
    }
    std::optional<Image> out = toImage(loaded);
    SDL_FreeSurface(loaded);
    return out;
}

} // namespace zen::sdl
