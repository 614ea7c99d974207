#include "engine/FramePacer.h"

#include "engine/Log.h"

#include <algorithm>
#include <thread>

namespace zen {

namespace {

constexpr double kMaxDt = 0.25;
// Presents watched before the display's vertical sync is trusted or given up on.
constexpr size_t kVsyncProbeFrames = 30;

double seconds(FramePacer::Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

FramePacer::FramePacer(bool vsync, double refreshHz, Timing timing)
    : m_timing(std::move(timing)), m_vsync(vsync), m_refreshPeriod(refreshHz > 0 ? 1.0 / refreshHz : 0.0)
{
    if (!m_timing.now) {
        m_timing.now = [] { return Clock::now(); };
    }
    if (!m_timing.waitUntil) {
        m_timing.waitUntil = [](Clock::time_point t) { std::this_thread::sleep_until(t); };
    }
}

bool FramePacer::isDisplayVsync(const PresentFacts& facts)
{
    // A negative swap interval is adaptive sync: it still waits for the display when on time.
    return facts.promised && !facts.software && facts.swapInterval != 0 && facts.refreshHz > 0;
}

double FramePacer::beginFrame(double interval)
{
    Clock::time_point now = m_timing.now();
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    if (!m_started) {
        m_started = true;
        m_deadline = now;
        m_frameStart = now;
        return std::min(interval, kMaxDt);
    }
    if (!m_vsync) {
        Clock::time_point deadline = m_deadline + period;
        // Far behind (a stall): start the schedule again from now rather than rush to catch up.
        if (deadline + period < now) {
            deadline = now;
        }
        // A frame started early by a press takes the place of the one due at this deadline: the
        // next is due an interval after it, as if this one had waited.
        if (deadline > now) {
            m_timing.waitUntil(deadline);
            now = m_timing.now();
        }
        m_deadline = deadline;
    }
    double dt = seconds(now - m_frameStart);
    m_frameStart = now;
    return std::clamp(dt, 0.0, kMaxDt);
}

void FramePacer::endFrame()
{
    if (!m_vsync || m_presentGaps.size() >= kVsyncProbeFrames) {
        return;
    }
    Clock::time_point now = m_timing.now();
    if (m_presented) {
        m_presentGaps.push_back(seconds(now - m_lastPresent));
    }
    m_presented = true;
    m_lastPresent = now;
    if (m_presentGaps.size() < kVsyncProbeFrames) {
        return;
    }
    std::vector<double> gaps = m_presentGaps;
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    double median = gaps[gaps.size() / 2];
    // A display refreshes at most at 500 Hz; presents that come back faster than half a refresh
    // did not wait for one.
    double floor = m_refreshPeriod > 0 ? m_refreshPeriod * 0.5 : 0.002;
    if (median < floor) {
        log("WINDOW: the display's vertical sync does not hold (frames %.2f ms apart); pacing by sleep",
            median * 1000.0);
        m_vsync = false;
        m_vsyncLost = true;
        m_deadline = now;
    }
}

FramePacer::Clock::duration FramePacer::spareTime(double interval) const
{
    if (m_vsync || !m_started) {
        return Clock::duration::zero();
    }
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    return std::max(Clock::duration::zero(), m_deadline + period - m_timing.now());
}

bool FramePacer::takeVsyncLost()
{
    bool lost = m_vsyncLost;
    m_vsyncLost = false;
    return lost;
}

} // namespace zen
