#include "backends/sdl/SdlTexture.h"
#include "engine/Image.h"
#include "engine/Log.h"

#include <SDL_image.h>

#include <cstring>

namespace zen {

bool Image::savePng(const std::string& path) const
{
    if (empty()) {
        log("IMAGE: nothing to save to %s", path.c_str());
        return false;
    }
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(data()), m_width, m_height,
                                                           32, m_width * 4, SDL_PIXELFORMAT_ABGR8888);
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

std::optional<Image> Image::loadFile(const std::string& path)
{
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        log("IMAGE: cannot load %s: %s", path.c_str(), IMG_GetError());
        return std::nullopt;
    }
    SDL_Surface* rgba = sdl::toRgbaSurface(loaded);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        return std::nullopt;
    }
    Image out(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(out.data() + static_cast<size_t>(y) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return out;
}

} // namespace zen
