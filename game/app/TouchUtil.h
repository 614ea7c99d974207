// Drops a tap that repeats the previous one (same finger, same place, within 59 ms).
#pragma once

#include "engine/Math.h"

#include <cstdint>
#include <functional>

class TouchUtil {
public:
    TouchUtil() = default;
    virtual ~TouchUtil() = default;

    // True when this tap repeats the last one; every tap becomes the reference for the next.
    bool CheckMissTap(zen::Vec2 point, int touchId);

    // The same check against a given clock reading in milliseconds.
    bool CheckMissTapAt(int64_t nowMs, zen::Vec2 point, int touchId);

    // Milliseconds of the real-time clock unless replaced (tests set a clock of their own);
    // an empty function restores the real one.
    using Clock = std::function<int64_t()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

private:
    Clock m_clock;
    int64_t m_last_time = 0;
    zen::Vec2 m_last_point;
    int m_last_touch_id = -1;
};
