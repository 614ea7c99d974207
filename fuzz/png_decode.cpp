// Any picture a web view may be sent, through the plain PNG reader: it never reads out of bounds,
// and a picture that both it and libpng read has the same pixels in both.
#include "backends/sdl/SdlTexture.h"
#include "engine/Image.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<zen::Image> plain =
        zen::sdl::decodePlainPng(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!plain) {
        return 0;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size) == 0) {
        return 0;
    }
    png.format = PNG_FORMAT_RGBA;
    if (static_cast<int>(png.width) != plain->width() || static_cast<int>(png.height) != plain->height()) {
        std::abort();
    }
    zen::Image reference(plain->width(), plain->height());
    if (png_image_finish_read(&png, nullptr, reference.data(), static_cast<png_int_32>(png.width * 4), nullptr) == 0) {
        png_image_free(&png);
        return 0;
    }
    if (std::memcmp(reference.data(), plain->data(), static_cast<size_t>(plain->width()) * plain->height() * 4) != 0) {
        std::abort();
    }
    return 0;
}
