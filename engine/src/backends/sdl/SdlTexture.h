// What the SDL backend keeps for a texture: its pixels as a surface, and the renderer texture
// made from them on first draw, or ahead of it a band of rows at a time.
#pragma once

#include "engine/Texture.h"

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zen {

namespace sdl {

class SdlTextureStore : public TextureStore {
public:
    // Takes the surface over.
    explicit SdlTextureStore(SDL_Surface* stored);
    ~SdlTextureStore() override;
    SdlTextureStore(const SdlTextureStore&) = delete;
    SdlTextureStore& operator=(const SdlTextureStore&) = delete;

    [[nodiscard]] Image toImage() const override;
    // A copy of the pixels in 32-bit ARGB, the layout every SDL renderer takes as it is: made off
    // the frame, it spares the upload a conversion of each pixel (several times the copy itself
    // for 16-bit layouts). Kept until the upload is complete.
    void prepareUpload() override;

    SDL_Surface* surface = nullptr;
    SDL_Surface* upload = nullptr; // see prepareUpload(); null once uploaded or when not readied
    SDL_Texture* device = nullptr;
    SDL_Renderer* owner = nullptr;
    int uploadedRows = 0; // rows of `device` filled so far, from the top
};

// The pictures of the SDL backend, for the backend sets (Backends.h): the image converted into the
// surface layout of `format`, a picture file held in memory decoded, an image written as a PNG.
// Each logs and fails cleanly.
std::unique_ptr<TextureStore> storeImage(const Image& image, PixelFormat format);
std::optional<Image> decodeImage(std::string_view bytes);
// The plain PNG files, read without libpng (see PngImage.cpp); nullopt for any other file, and
// for a damaged one, which decodeImage() then hands to libpng.
std::optional<Image> decodePlainPng(std::string_view bytes);
bool savePng(const Image& image, const std::string& path);

// The renderer texture for drawing `texture` with `renderer`, uploaded on first use; null when
// the upload fails (logged once).
SDL_Texture* deviceTexture(const Texture& texture, SDL_Renderer* renderer);

// Uploads rows of a readied texture ahead of its first draw, as many as are expected to take
// `seconds` (at least one band); true once it is wholly uploaded, so that its first draw only
// draws. A texture that was not readied is uploaded whole, as on first draw.
bool uploadAhead(const Texture& texture, SDL_Renderer* renderer, double seconds);
// Whether drawing `texture` with `renderer` would still upload pixels.
bool needsUpload(const Texture& texture, SDL_Renderer* renderer);

// Drops every renderer texture made for `renderer`; called before the renderer is destroyed.
void forgetRenderer(SDL_Renderer* renderer);

// A texture that keeps `stored` as its pixels, taking it over; the surface must already be in the
// layout that `format` is stored in (32-bit ARGB for RGBA8888).
Ptr<Texture> adoptSurface(SDL_Surface* stored, PixelFormat format, std::string key);

// A surface over the image's own pixels (no copy), or null; free it before the image changes.
SDL_Surface* surfaceView(const Image& image);

// A copy of the surface's pixels in 8-bit RGBA byte order; nullopt when the conversion fails
// (logged).
std::optional<Image> toImage(SDL_Surface* source);

} // namespace sdl
} // namespace zen
