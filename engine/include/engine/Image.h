// A picture in memory: 8-bit RGBA pixels, rows from the top. Used for screenshots, generated
// textures and fixtures.
#pragma once

#include "engine/Math.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zen {

class Image {
public:
    Image() = default;
    Image(int width, int height, Color4B fill = {0, 0, 0, 0});
    // Takes `pixels` as they are, width x height RGBA bytes row after row (a decoder's own
    // buffer, so that a large picture is not copied); an empty image when the sizes disagree.
    [[nodiscard]] static Image adopt(int width, int height, std::vector<uint8_t>&& pixels);

    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }
    [[nodiscard]] bool empty() const { return m_width == 0 || m_height == 0; }

    // Out-of-range reads give transparent black; out-of-range writes are ignored.
    [[nodiscard]] Color4B pixel(int x, int y) const;
    void setPixel(int x, int y, Color4B c);
    // Fills the rectangle [x, x+w) x [y, y+h) in pixel rows from the top, clipped to the image.
    void fillRect(int x, int y, int w, int h, Color4B c);

    [[nodiscard]] const uint8_t* data() const { return m_pixels.data(); }
    [[nodiscard]] uint8_t* data() { return m_pixels.data(); }

    // PNG files; both log one line and fail cleanly on error.
    [[nodiscard]] bool savePng(const std::string& path) const;
    [[nodiscard]] static std::optional<Image> loadFile(const std::string& path);
    // A picture file held in memory (PNG, JPEG, ...); nullopt (logged) when it does not decode.
    [[nodiscard]] static std::optional<Image> decode(std::string_view bytes);

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
};

} // namespace zen
