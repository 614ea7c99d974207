#include "backends/sdl/SdlTexture.h"

#include "engine/Log.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace zen {

namespace {

// Every texture alive, so that a renderer going away can take its uploads with it. Never freed:
// textures held by the caches die during static destruction, in no order we control. Textures
// are also made on the texture cache's decoding thread, hence the lock.
std::unordered_set<sdl::SdlTextureStore*>& liveTextures()
{
    static auto* live = new std::unordered_set<sdl::SdlTextureStore*>();
    return *live;
}

std::mutex& liveTexturesMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

Uint32 storageFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA4444:
        return SDL_PIXELFORMAT_RGBA4444;
    case PixelFormat::RGB5A1:
        return SDL_PIXELFORMAT_RGBA5551;
    case PixelFormat::RGB565:
        return SDL_PIXELFORMAT_RGB565;
    case PixelFormat::RGB888:
        return SDL_PIXELFORMAT_RGB24;
    // The software target's own layout (and the GL renderer's first choice): blending then
    // needs no conversion of each pixel.
    default:
        return SDL_PIXELFORMAT_ARGB8888;
    }
}

// Alpha-only storage keeps the shape and drops the colour.
void whitenKeepingAlpha(SDL_Surface* argb)
{
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(argb->pixels) +
                                                static_cast<size_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            row[x] |= 0x00FFFFFFu;
        }
    }
    SDL_UnlockSurface(argb);
}

} // namespace

namespace sdl {

SdlTextureStore::SdlTextureStore(SDL_Surface* stored) : surface(stored)
{
    std::lock_guard lock(liveTexturesMutex());
    liveTextures().insert(this);
}

SdlTextureStore::~SdlTextureStore()
{
    {
        std::lock_guard lock(liveTexturesMutex());
        liveTextures().erase(this);
    }
    if (device) {
        SDL_DestroyTexture(device);
    }
    SDL_FreeSurface(surface);
}

Image SdlTextureStore::toImage() const
{
    return sdl::toImage(surface).value_or(Image{});
}

} // namespace sdl

namespace sdl {

SDL_Surface* surfaceView(const Image& image)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.data()), image.width(),
                                              image.height(), 32, image.width() * 4,
                                              SDL_PIXELFORMAT_ABGR8888);
}

std::optional<Image> toImage(SDL_Surface* source)
{
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ABGR8888, 0);
    if (!rgba) {
        log("TEXTURE: pixel conversion failed: %s", SDL_GetError());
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

SDL_Texture* deviceTexture(const Texture& texture, SDL_Renderer* renderer)
{
    // Every texture of a process is made by the one installed set; a store of another kind has
    // nothing this renderer can draw.
    auto* n = dynamic_cast<SdlTextureStore*>(texture.store());
    if (!n || !n->surface) {
        return nullptr;
    }
    if (n->device && n->owner == renderer) {
        return n->device;
    }
    if (n->device) {
        SDL_DestroyTexture(n->device);
        n->device = nullptr;
    }
    n->device = SDL_CreateTextureFromSurface(renderer, n->surface);
    n->owner = renderer;
    if (!n->device) {
        log("TEXTURE: upload of %s failed: %s", texture.key().c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(n->device, SDL_BLENDMODE_BLEND);
    // GPUs filter scaled pictures smoothly for free; the software renderer keeps exact texels,
    // which is what headless pictures are compared by.
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE)) {
        SDL_SetTextureScaleMode(n->device, SDL_ScaleModeLinear);
    }
    return n->device;
}

void forgetRenderer(SDL_Renderer* renderer)
{
    std::lock_guard lock(liveTexturesMutex());
    for (SdlTextureStore* n : liveTextures()) {
        if (n->owner == renderer) {
            if (n->device) {
                SDL_DestroyTexture(n->device);
            }
            n->device = nullptr;
            n->owner = nullptr;
        }
    }
}

} // namespace sdl

namespace {

// A copy of `source` in the layout `format` is stored in, ready for blending; null (logged) on failure.
SDL_Surface* storedCopy(SDL_Surface* source, PixelFormat format, const char* what)
{
    SDL_Surface* stored = SDL_ConvertSurfaceFormat(source, storageFormat(format), 0);
    if (!stored) {
        log("TEXTURE: cannot convert %s: %s", what, SDL_GetError());
        return nullptr;
    }
    if (format == PixelFormat::A8) {
        whitenKeepingAlpha(stored);
    }
    SDL_SetSurfaceBlendMode(stored, SDL_BLENDMODE_BLEND);
    return stored;
}

} // namespace

Ptr<Texture> sdl::adoptSurface(SDL_Surface* stored, PixelFormat format, std::string key)
{
    SDL_SetSurfaceBlendMode(stored, SDL_BLENDMODE_BLEND);
    int w = stored->w, h = stored->h;
    return Texture::adopt(std::make_unique<SdlTextureStore>(stored), w, h, format, std::move(key));
}

std::unique_ptr<TextureStore> sdl::storeImage(const Image& image, PixelFormat format)
{
    SDL_Surface* view = surfaceView(image);
    if (!view) {
        log("TEXTURE: cannot wrap an image: %s", SDL_GetError());
        return nullptr;
    }
    SDL_Surface* stored = storedCopy(view, format, "an image");
    SDL_FreeSurface(view);
    return stored ? std::make_unique<SdlTextureStore>(stored) : nullptr;
}

} // namespace zen
