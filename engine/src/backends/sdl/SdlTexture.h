// What the SDL backend keeps for a texture: its pixels as a surface, and the renderer texture
// made from them on first draw.
#pragma once

#include "engine/Texture.h"

#include <SDL.h>

#include <optional>

namespace zen {

struct Texture::Native {
    SDL_Surface* surface = nullptr;
    SDL_Texture* device = nullptr;
    SDL_Renderer* owner = nullptr;
};

namespace sdl {

// The renderer texture for drawing `texture` with `renderer`, uploaded on first use; null when
// the upload fails (logged once).
SDL_Texture* deviceTexture(const Texture& texture, SDL_Renderer* renderer);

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
