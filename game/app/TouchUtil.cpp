/*
 * Compares each tap with the one before it by time, place and touch id, taking the time from the
 * set clock or the system.
 */
#include "app/TouchUtil.h"

#include "engine/Log.h"

#include <ctime>

bool TouchUtil::CheckMissTap(zen::Vec2 point, int touchId)
{
    if (m_clock) {
        return CheckMissTapAt(m_clock(), point, touchId);
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    int64_t now = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    return CheckMissTapAt(now, point, touchId);
}

bool TouchUtil::CheckMissTapAt(int64_t nowMs, zen::Vec2 point, int touchId)
{
    // Unsigned, so that a clock stepping backwards never makes a repeat.
    uint64_t elapsed = static_cast<uint64_t>(nowMs) - static_cast<uint64_t>(m_last_time);
    // All three conditions must hold. After a tap at 1000 ms, one at 1059 can repeat it and one at
    // 1060 cannot; a clock reading of 990 wraps to a huge elapsed time.
    bool repeat = elapsed <= 59 && point.distance(m_last_point) < 10.0f && touchId == m_last_touch_id;
    if (repeat) {
        zen::log("miss tap!!!!!!!!!!!!!!");
    }
    // Stored for repeats too, so taps at 1000, 1050 and 1100 count the last two as repeats.
    m_last_time = nowMs;
    m_last_point = point;
    m_last_touch_id = touchId;
    return repeat;
}
