// Paces a window's frame loop. Where presenting a frame waits for the display's vertical sync,
// the display sets the pace and the pacer only measures it; otherwise the pacer sleeps until each
// frame's deadline (a timed wait to the exact instant, never a poll). A press that arrives during
// that wait starts the frame at once, in place of the one that was due: the frame that shows it
// follows the press by its own work alone, and the next frame keeps its deadline, so the rate
// stays the interval's.
// A vertical sync that is promised but does not hold (presents come back at once, as on a virtual
// display) is noticed within a few frames, and the pacer falls back to sleeping.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

namespace zen {

// What a renderer knows of its presents when it is created.
struct PresentFacts {
    bool promised = false;  // the renderer says presenting waits for the vertical sync
    bool software = false;  // frames are drawn by the CPU, with no display behind the present
    int swapInterval = 1;   // the GL swap interval where presents go through GL, else 1
    double refreshHz = 0;   // the display's refresh rate, 0 when not told
};

class FramePacer {
public:
    // Whether a promised vertical sync comes from the display. A library that cannot wait for
    // the display (the software renderer, a GL swap interval of 0, a display without a refresh
    // rate) may still keep its promise by sleeping inside the present, after the input was read:
    // such a vertical sync is not the display's, and the loop paces itself instead.
    [[nodiscard]] static bool isDisplayVsync(const PresentFacts& facts);

    using Clock = std::chrono::steady_clock;
    // The clock and the wait, replaceable by tests. `waitUntil` returns at the instant given, or
    // earlier when input arrived that a frame should answer at once (a press); by default it
    // sleeps to the instant.
    struct Timing {
        std::function<Clock::time_point()> now;
        std::function<void(Clock::time_point)> waitUntil;
    };

    // `vsync`: presents are expected to wait for the display, whose refresh rate is `refreshHz`
    // (0 when unknown).
    FramePacer(bool vsync, double refreshHz) : FramePacer(vsync, refreshHz, Timing{}) {}
    FramePacer(bool vsync, double refreshHz, Timing timing);

    // Before a frame: waits until it is due when pacing by sleep (or until a press came), and
    // returns its dt in seconds, the time since the previous frame began (the interval for the
    // first frame), at most 0.25 so that a long stall is not replayed as one huge step.
    double beginFrame(double interval);
    // After the frame was presented.
    void endFrame();
    // Time left before the next frame is due, when pacing by sleep: what work done ahead may take
    // without delaying the frame, or the input it reads. Zero when the display sets the pace.
    [[nodiscard]] Clock::duration spareTime(double interval) const;

    [[nodiscard]] bool isPacedByDisplay() const { return m_vsync; }
    // True once, when the pacer has just given up on the display's vertical sync; the caller then
    // switches presenting to not wait.
    [[nodiscard]] bool takeVsyncLost();

private:
    Timing m_timing;
    bool m_vsync;
    bool m_vsyncLost = false;
    double m_refreshPeriod;
    bool m_started = false;
    Clock::time_point m_deadline;
    Clock::time_point m_frameStart;
    std::vector<double> m_presentGaps;
    Clock::time_point m_lastPresent;
    bool m_presented = false;
};

} // namespace zen
