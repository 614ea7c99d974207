/*
 * Maps a pixel format to a string literal; Count and values outside the enumeration leave the
 * switch and give "unknown", so the result is never null.
 */
#include "engine/PixelFormat.h"

namespace zen {

const char* pixelFormatName(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8888:
        return "RGBA8888";
    case PixelFormat::RGB888:
        return "RGB888";
    case PixelFormat::RGBA4444:
        return "RGBA4444";
    case PixelFormat::RGB5A1:
        return "RGB5A1";
    case PixelFormat::RGB565:
        return "RGB565";
    case PixelFormat::A8:
        return "A8";
    case PixelFormat::Count:
        break;
    }
    return "unknown";
}

} // namespace zen
