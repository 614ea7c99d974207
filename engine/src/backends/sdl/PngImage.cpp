// The desktop's picture files: PNG, read and written by libpng straight into and out of an
// image's own pixels. Every picture the game, its web views and its screenshots use is a PNG; a
// general image library would bring decoders (TIFF, WebP, JPEG and theirs) that every start maps
// and relocates for nothing, and a surface and a conversion on the way to each image. (The web
// edition, which has no libpng, reads them through SDL2_image: SdlImage.cpp.)
#include "backends/sdl/SdlTexture.h"
#include "engine/Image.h"
#include "engine/Log.h"

#include <png.h>

namespace zen::sdl {

bool savePng(const Image& image, const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());
    png.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&png, path.c_str(), 0, image.data(), image.width() * 4, nullptr) == 0) {
        log("IMAGE: cannot write %s: %s", path.c_str(), png.message);
        png_image_free(&png);
        return false;
    }
    return true;
}

std::optional<Image> decodeImage(std::string_view bytes)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        log("IMAGE: cannot decode %zu bytes: %s", bytes.size(), png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    // Straight (not premultiplied) RGBA bytes, as the engine's images hold them.
    png.format = PNG_FORMAT_RGBA;
    Image out(static_cast<int>(png.width), static_cast<int>(png.height));
    if (png_image_finish_read(&png, nullptr, out.data(), static_cast<png_int_32>(png.width * 4), nullptr) == 0) {
        log("IMAGE: cannot decode %zu bytes: %s", bytes.size(), png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    return out;
}

} // namespace zen::sdl
