// Pixel formats a texture may be stored in.
#pragma once

namespace zen {

enum class PixelFormat { RGBA8888, RGB888, RGBA4444, RGB5A1, RGB565, A8, Count };

[[nodiscard]] const char* pixelFormatName(PixelFormat format);

} // namespace zen
