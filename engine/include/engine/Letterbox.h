// Where a fixed-size frame lands inside an output of another size: scaled uniformly to fit and
// centred, with bars on the two sides where the shapes differ. Windows use it to present the
// phone's frame in whatever size the desktop gives them, and to map pointer positions back.
#pragma once

#include "engine/Math.h"

namespace zen {

struct Letterbox {
    float scale = 1.0f; // output pixels per frame pixel
    Vec2 offset;        // the frame's top-left corner in output pixels

    // The fit of `frame` into `output`; the identity when either is empty.
    [[nodiscard]] static Letterbox fit(Size frame, Size output);

    // Frame pixels (origin top-left, y down) to output pixels, and back.
    [[nodiscard]] Vec2 toOutput(Vec2 frame) const { return {frame.x * scale + offset.x, frame.y * scale + offset.y}; }
    [[nodiscard]] Vec2 toFrame(Vec2 output) const
    {
        return {(output.x - offset.x) / scale, (output.y - offset.y) / scale};
    }
    // The frame's area in output pixels.
    [[nodiscard]] Rect contentRect(Size frame) const
    {
        return {offset.x, offset.y, frame.width * scale, frame.height * scale};
    }
};

inline Letterbox Letterbox::fit(Size frame, Size output)
{
    if (frame.width <= 0 || frame.height <= 0 || output.width <= 0 || output.height <= 0) {
        return {};
    }
    float sx = output.width / frame.width;
    float sy = output.height / frame.height;
    Letterbox box;
    box.scale = sx < sy ? sx : sy;
    box.offset = {(output.width - frame.width * box.scale) * 0.5f, (output.height - frame.height * box.scale) * 0.5f};
    return box;
}

} // namespace zen
