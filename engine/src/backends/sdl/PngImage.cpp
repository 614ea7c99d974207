// The desktop's picture files: PNG, read and written by libpng straight into and out of an
// image's own pixels. Every picture the game, its web views and its screenshots use is a PNG; a
// general image library would bring decoders (TIFF, WebP, JPEG and theirs) that every start maps
// and relocates for nothing, and a surface and a conversion on the way to each image. (The web
// edition, which has no libpng, reads them through SDL2_image: SdlImage.cpp.)
//
// The plain files, 8-bit RGB or RGBA without interlacing or colour space chunks (every picture
// the game ships), are read here without libpng: its inflate, zlib's, copies a long match byte by
// byte, and a 640x960 logo took some 8 ms of the start in it, against a fraction of one in
// libdeflate. Anything else, or anything damaged, goes to libpng, which reads every PNG and says
// what is wrong with one it cannot.
#include "backends/sdl/SdlTexture.h"
#include "engine/Image.h"
#include "engine/Log.h"

#include <libdeflate.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zen::sdl {

namespace {

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The largest picture read, 64 million pixels (256 MiB of RGBA): a header is read before its
// pixels, and one that claims more is refused before anything is allocated for it.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

bool sizeAllowed(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width * height <= kMaxPixels;
}

// Reverses the filter `filter` of one row of `stride` bytes at `cur`, given the row above it
// already reversed (`prev`, zeros for the first row). False for an unknown filter.
bool unfilterRow(uint8_t filter, uint8_t* cur, const uint8_t* prev, size_t stride, size_t bpp)
{
    switch (filter) {
    case 0:
        return true;
    case 1: // Sub
        for (size_t i = bpp; i < stride; ++i) {
            cur[i] = static_cast<uint8_t>(cur[i] + cur[i - bpp]);
        }
        return true;
    case 2: // Up
        for (size_t i = 0; i < stride; ++i) {
            cur[i] = static_cast<uint8_t>(cur[i] + prev[i]);
        }
        return true;
    case 3: // Average
        for (size_t i = 0; i < bpp; ++i) {
            cur[i] = static_cast<uint8_t>(cur[i] + (prev[i] >> 1));
        }
        for (size_t i = bpp; i < stride; ++i) {
            cur[i] = static_cast<uint8_t>(cur[i] + ((unsigned{cur[i - bpp]} + prev[i]) >> 1));
        }
        return true;
    case 4: // Paeth
        for (size_t i = 0; i < bpp; ++i) {
            cur[i] = static_cast<uint8_t>(cur[i] + prev[i]); // left and upper left are 0: the upper wins
        }
        for (size_t i = bpp; i < stride; ++i) {
            const int a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            cur[i] = static_cast<uint8_t>(cur[i] + predictor);
        }
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<Image> decodePlainPng(std::string_view bytes)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
        return std::nullopt;
    }
    uint32_t width = 0, height = 0;
    size_t bpp = 0;
    std::vector<uint8_t> stream;
    bool ended = false;
    for (size_t at = 8; !ended;) {
        if (size - at < 12) {
            return std::nullopt;
        }
        const uint32_t length = bigEndian32(data + at);
        if (length > size - at - 12) {
            return std::nullopt;
        }
        const uint8_t* type = data + at + 4;
        const uint8_t* body = type + 4;
        if (libdeflate_crc32(0, type, length + 4) != bigEndian32(body + length)) {
            return std::nullopt;
        }
        const std::string_view name(reinterpret_cast<const char*>(type), 4);
        if (at == 8) {
            // IHDR: 8-bit RGB (2) or RGBA (6), the one compression and filter method, no interlace.
            if (name != "IHDR" || length != 13 || body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] != 0 ||
                body[11] != 0 || body[12] != 0) {
                return std::nullopt;
            }
            width = bigEndian32(body);
            height = bigEndian32(body + 4);
            bpp = body[9] == 6 ? 4 : 3;
            if (!sizeAllowed(width, height)) {
                return std::nullopt;
            }
        } else if (name == "IDAT") {
            stream.insert(stream.end(), body, body + length);
        } else if (name == "IEND") {
            ended = true;
        } else if (name == "tRNS" || name == "gAMA" || name == "cHRM" || name == "iCCP" || name == "sBIT" ||
                   (name[0] & 0x20) == 0) {
            // A transparent colour, a colour space, or a critical chunk not known here (PLTE
            // included): libpng applies them.
            return std::nullopt;
        }
        at += 12 + length;
    }
    const size_t stride = static_cast<size_t>(width) * bpp;
    const size_t rawSize = (stride + 1) * height;
    // Deflate makes at most some 1032 bytes of one: a header that claims more than its stream
    // can hold is not worth the memory.
    if (rawSize / 1032 > stream.size() + 1) {
        return std::nullopt;
    }
    // The inflate writes every byte or the picture is dropped; RGBA rows are then reversed in
    // place and moved up over the filter bytes, and the buffer becomes the picture's own.
    std::vector<uint8_t> raw(rawSize);
    struct Inflater {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Inflater() { libdeflate_free_decompressor(d); }
    } inflater;
    size_t got = 0;
    if (inflater.d == nullptr ||
        libdeflate_zlib_decompress(inflater.d, stream.data(), stream.size(), raw.data(), rawSize, &got) !=
            LIBDEFLATE_SUCCESS ||
        got != rawSize) {
        return std::nullopt;
    }
    const std::vector<uint8_t> zeros(stride);
    if (bpp == 4) {
        uint8_t* row = raw.data();
        for (uint32_t y = 0; y < height; ++y, row += stride) {
            const uint8_t filter = raw[static_cast<size_t>(y) * (stride + 1)];
            std::memmove(row, raw.data() + static_cast<size_t>(y) * (stride + 1) + 1, stride);
            if (!unfilterRow(filter, row, y == 0 ? zeros.data() : row - stride, stride, bpp)) {
                return std::nullopt;
            }
        }
        raw.resize(stride * height);
        return Image::adopt(static_cast<int>(width), static_cast<int>(height), std::move(raw));
    }
    Image out(static_cast<int>(width), static_cast<int>(height));
    uint8_t* dst = out.data();
    const uint8_t* prev = zeros.data();
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* src = raw.data() + static_cast<size_t>(y) * (stride + 1);
        if (!unfilterRow(src[0], src + 1, prev, stride, bpp)) {
            return std::nullopt;
        }
        prev = src + 1;
        for (uint32_t x = 0; x < width; ++x, dst += 4) {
            dst[0] = prev[x * 3];
            dst[1] = prev[x * 3 + 1];
            dst[2] = prev[x * 3 + 2];
            dst[3] = 255;
        }
    }
    return out;
}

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
    if (std::optional<Image> plain = decodePlainPng(bytes)) {
        return plain;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        log("IMAGE: cannot decode %zu bytes: %s", bytes.size(), png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    if (!sizeAllowed(png.width, png.height)) {
        log("IMAGE: cannot decode %zu bytes: a %ux%u picture is too large", bytes.size(), png.width, png.height);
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
