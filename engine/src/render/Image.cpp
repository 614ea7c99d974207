/*
 * Holds a picture in memory as four bytes per pixel, in the order red, green, blue, alpha, row
 * after row without padding. Pixel access and filling are done here and stay within the bounds,
 * while decoding files and writing PNG go to the platform's backend. An image without pixels is
 * the empty state.
 */
#include "engine/Image.h"

#include "BackendMakers.h"
#include "engine/Log.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace zen {

// Negative sides count as zero, which gives an empty image.
Image::Image(int width, int height, Color4B fill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4)
{
    // The pixels start as transparent black.
    if (fill != Color4B{0, 0, 0, 0}) {
        fillRect(0, 0, m_width, m_height, fill);
    }
}

// The buffer must match the size exactly: 2 by 3 pixels need 24 bytes. Otherwise the result is an
// empty image and the caller's vector is left as it was.
Image Image::adopt(int width, int height, std::vector<uint8_t>&& pixels)
{
    Image image;
    if (width > 0 && height > 0 && pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        image.m_width = width;
        image.m_height = height;
        image.m_pixels = std::move(pixels);
    }
    return image;
}

// Reading outside the picture gives transparent black, so callers may probe past the edges.
Color4B Image::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return {0, 0, 0, 0};
    }
    // In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. The cast makes the
    // product run in size_t.
    const uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::setPixel(int x, int y, Color4B c)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return;
    }
    uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

void Image::fillRect(int x, int y, int w, int h, Color4B c)
{
    // The rectangle is cut to the picture, with x1 and y1 just past the last pixel. x = -2 and w =
    // 5 fill columns 0 to 2.
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, m_width), y1 = std::min(y + h, m_height);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    // One row pixel by pixel, the others copied from it.
    const size_t rowBytes = static_cast<size_t>(x1 - x0) * 4;
    uint8_t* first = &m_pixels[(static_cast<size_t>(y0) * m_width + x0) * 4];
    for (size_t i = 0; i < rowBytes; i += 4) {
        first[i] = c.r;
        first[i + 1] = c.g;
        first[i + 2] = c.b;
        first[i + 3] = c.a;
    }
    for (int row = y0 + 1; row < y1; ++row) {
        std::copy(first, first + rowBytes, &m_pixels[(static_cast<size_t>(row) * m_width + x0) * 4]);
    }
}

bool Image::savePng(const std::string& path) const
{
    if (empty()) {
        log("IMAGE: nothing to save to %s", path.c_str());
        return false;
    }
    return backendMaker(&Backends::savePng)(*this, path);
}

std::optional<Image> Image::loadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // An empty file that opens passes this test and goes to decode() as zero bytes.
    if (!in.is_open() || in.bad()) {
        log("IMAGE: cannot read %s", path.c_str());
        return std::nullopt;
    }
    // A file that is read but not decoded gets its own message, which tells a wrong path from a
    // wrong format in the log.
    std::optional<Image> image = decode(bytes);
    if (!image) {
        log("IMAGE: %s is not a picture", path.c_str());
    }
    return image;
}

std::optional<Image> Image::decode(std::string_view bytes)
{
    return backendMaker(&Backends::decodeImage)(bytes);
}

} // namespace zen
