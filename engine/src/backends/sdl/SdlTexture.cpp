#include "backends/sdl/SdlTexture.h"

#include "engine/Log.h"

#include <algorithm>
#include <chrono>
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

// What bands of rows have cost so far with one renderer, to size the next ones. Main thread only,
// like every renderer call.
struct UploadCost {
    SDL_Renderer* renderer = nullptr;
    double secondsPerPixel = 0;
};

UploadCost& uploadCost()
{
    static UploadCost cost;
    return cost;
}

double secondsPerPixel(SDL_Renderer* renderer)
{
    // Before the first band is timed: about what a GL without a GPU takes, 10 microseconds for a
    // row of a thousand pixels; the software renderer is several times quicker.
    constexpr double kFirstGuess = 10e-9;
    return uploadCost().renderer == renderer ? uploadCost().secondsPerPixel : kFirstGuess;
}

void noteUploadCost(SDL_Renderer* renderer, std::chrono::steady_clock::duration took, long pixels)
{
    if (pixels <= 0) {
        return;
    }
    double rate = std::chrono::duration<double>(took).count() / static_cast<double>(pixels);
    UploadCost& cost = uploadCost();
    if (cost.renderer != renderer) {
        cost = {renderer, rate};
    } else {
        // Leaning on the dearer figure: a band that overruns costs a late frame.
        cost.secondsPerPixel = std::max(rate, (cost.secondsPerPixel + rate) / 2);
    }
}

void setDeviceModes(SDL_Texture* device, SDL_Renderer* renderer)
{
    SDL_SetTextureBlendMode(device, SDL_BLENDMODE_BLEND);
    // GPUs filter scaled pictures smoothly for free; the software renderer keeps exact texels,
    // which is what headless pictures are compared by.
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE)) {
        SDL_SetTextureScaleMode(device, SDL_ScaleModeLinear);
    }
}

void dropDevice(sdl::SdlTextureStore& n)
{
    if (n.device) {
        SDL_DestroyTexture(n.device);
    }
    n.device = nullptr;
    n.owner = nullptr;
    n.uploadedRows = 0;
}

// Fills rows [from, to) of the store's device texture from its readied copy; the copy is freed
// with the last row.
bool uploadRows(sdl::SdlTextureStore& n, int from, int to)
{
    auto start = std::chrono::steady_clock::now();
    SDL_Rect rows{0, from, n.upload->w, to - from};
    const auto* pixels =
        static_cast<const uint8_t*>(n.upload->pixels) + static_cast<size_t>(from) * n.upload->pitch;
    if (SDL_UpdateTexture(n.device, &rows, pixels, n.upload->pitch) != 0) {
        return false;
    }
    noteUploadCost(n.owner, std::chrono::steady_clock::now() - start, static_cast<long>(rows.w) * rows.h);
    n.uploadedRows = to;
    if (n.uploadedRows >= n.upload->h) {
        SDL_FreeSurface(n.upload);
        n.upload = nullptr;
    }
    return true;
}

// Makes the device texture of a readied store, empty; false when the renderer does not take the
// readied layout, and the pixels go up the ordinary way.
bool makeEmptyDevice(sdl::SdlTextureStore& n, SDL_Renderer* renderer)
{
    n.device = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, n.upload->w,
                                 n.upload->h);
    if (!n.device) {
        SDL_FreeSurface(n.upload);
        n.upload = nullptr;
        return false;
    }
    n.owner = renderer;
    n.uploadedRows = 0;
    setDeviceModes(n.device, renderer);
    return true;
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
    SDL_FreeSurface(upload);
    SDL_FreeSurface(surface);
}

void SdlTextureStore::prepareUpload()
{
    if (upload || device || !surface) {
        return;
    }
    upload = surface->format->format == SDL_PIXELFORMAT_ARGB8888
                 ? SDL_DuplicateSurface(surface)
                 : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (upload && SDL_MUSTLOCK(upload)) {
        // Rows are read straight from the pixels; a surface that must be locked is not worth it.
        SDL_FreeSurface(upload);
        upload = nullptr;
    }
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
    if (n->device && n->owner == renderer && !n->upload) {
        return n->device;
    }
    if (n->device && n->owner != renderer) {
        dropDevice(*n);
    }
    // Readied pixels: whatever rows are not up yet go now.
    if (n->upload && (n->device || makeEmptyDevice(*n, renderer))) {
        if (uploadRows(*n, n->uploadedRows, n->upload->h)) {
            return n->device;
        }
        dropDevice(*n);
        SDL_FreeSurface(n->upload);
        n->upload = nullptr;
    }
    n->device = SDL_CreateTextureFromSurface(renderer, n->surface);
    n->owner = renderer;
    if (!n->device) {
        log("TEXTURE: upload of %s failed: %s", texture.key().c_str(), SDL_GetError());
        return nullptr;
    }
    n->uploadedRows = n->surface->h;
    setDeviceModes(n->device, renderer);
    return n->device;
}

bool needsUpload(const Texture& texture, SDL_Renderer* renderer)
{
    auto* n = dynamic_cast<SdlTextureStore*>(texture.store());
    return n && n->surface && (!n->device || n->owner != renderer || n->upload);
}

bool uploadAhead(const Texture& texture, SDL_Renderer* renderer, double seconds)
{
    auto* n = dynamic_cast<SdlTextureStore*>(texture.store());
    if (!n || !needsUpload(texture, renderer)) {
        return true;
    }
    if (n->device && n->owner != renderer) {
        dropDevice(*n);
    }
    if (!n->upload || (!n->device && !makeEmptyDevice(*n, renderer))) {
        return deviceTexture(texture, renderer) != nullptr;
    }
    // Bands of whole rows; the smallest worth a call is a few dozen rows.
    constexpr int kMinRows = 32;
    double rowSeconds = secondsPerPixel(renderer) * n->upload->w;
    const double fit = rowSeconds > 0 ? seconds / rowSeconds : n->upload->h;
    int rows = static_cast<int>(std::min(fit, static_cast<double>(n->upload->h)));
    int to = std::min(n->upload->h, n->uploadedRows + std::max(rows, kMinRows));
    if (!uploadRows(*n, n->uploadedRows, to)) {
        dropDevice(*n);
        SDL_FreeSurface(n->upload);
        n->upload = nullptr;
        return deviceTexture(texture, renderer) != nullptr;
    }
    return !n->upload;
}

void forgetRenderer(SDL_Renderer* renderer)
{
    std::lock_guard lock(liveTexturesMutex());
    for (SdlTextureStore* n : liveTextures()) {
        if (n->owner == renderer) {
            dropDevice(*n);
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
