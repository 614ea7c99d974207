#include "engine/FramePacer.h"
#include "engine/Letterbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

using namespace zen;
using namespace std::chrono_literals;

namespace {

TEST(Letterbox, FitsTheFrameWholeAndCentredAndMapsPointsBack)
{
    struct Case {
        Size frame, output;
        float scale;
        Vec2 offset;
    } cases[] = {
        {{640, 1136}, {640, 1136}, 1, {0, 0}},
        // A wider window: bars left and right.
        {{640, 1136}, {1280, 1136}, 1, {320, 0}},
        // Half the height: half the scale, centred across.
        {{640, 1136}, {640, 568}, 0.5f, {160, 0}},
        // A high-density drawable of twice the pixels.
        {{640, 1136}, {1280, 2272}, 2, {0, 0}},
        // Taller: bars above and below.
        {{640, 1136}, {320, 1000}, 0.5f, {0, 216}},
        // Nothing to fit into.
        {{640, 1136}, {0, 0}, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.output.width << "x" << c.output.height);
        Letterbox box = Letterbox::fit(c.frame, c.output);
        EXPECT_FLOAT_EQ(box.scale, c.scale);
        EXPECT_FLOAT_EQ(box.offset.x, c.offset.x);
        EXPECT_FLOAT_EQ(box.offset.y, c.offset.y);
        for (Vec2 p : {Vec2{0, 0}, Vec2{123, 456}, Vec2{640, 1136}}) {
            EXPECT_TRUE(box.toFrame(box.toOutput(p)).fuzzyEquals(p, 1e-3f));
        }
    }
}

// A clock that moves only when the pacer waits or the test says so. A press set to come during a
// wait ends the wait then.
struct FakeTime {
    FramePacer::Clock::time_point now{};
    std::vector<FramePacer::Clock::time_point> sleeps;
    std::optional<FramePacer::Clock::time_point> press;
    int reads = 0;

    FramePacer::Timing timing()
    {
        return {[this] {
                    ++reads;
                    return now;
                },
                [this](FramePacer::Clock::time_point until) {
                    sleeps.push_back(until);
                    now = press && *press < until ? std::max(now, *press) : until;
                    press.reset();
                }};
    }
};

FramePacer::Clock::duration period(double interval)
{
    return std::chrono::duration_cast<FramePacer::Clock::duration>(std::chrono::duration<double>(interval));
}

TEST(FramePacer, WithoutVsyncSleepsOnceToEachDeadlineAndNeverCatchesUpAfterAStall)
{
    FakeTime time;
    FramePacer pacer(false, 0, time.timing());
    const double interval = 1.0 / 60;
    EXPECT_DOUBLE_EQ(pacer.beginFrame(interval), interval) << "the first frame runs at once";
    EXPECT_TRUE(time.sleeps.empty());

    // A frame that took 5 ms: one sleep to the deadline, and the dt is the whole interval. What
    // is left of the interval after the frame is the time to spare; none once it overran.
    time.now += 5ms;
    EXPECT_EQ(pacer.spareTime(interval), std::chrono::duration_cast<FramePacer::Clock::duration>(
                                             std::chrono::duration<double>(interval)) -
                                             5ms);
    time.now += 20ms;
    EXPECT_EQ(pacer.spareTime(interval), FramePacer::Clock::duration::zero());
    time.now -= 20ms;
    time.reads = 0;
    double dt = pacer.beginFrame(interval);
    ASSERT_EQ(time.sleeps.size(), 1u);
    EXPECT_NEAR(dt, interval, 1e-6);
    EXPECT_LE(time.reads, 2) << "no polling of the clock while waiting";

    // Deadlines follow the schedule, not the wake-ups: no drift.
    for (int i = 0; i < 10; ++i) {
        time.now += 3ms;
        pacer.beginFrame(interval);
    }
    EXPECT_NEAR(std::chrono::duration<double>(time.now.time_since_epoch()).count(), 11 * interval, 1e-6);

    // A stall of a second: the next frame runs at once with the dt capped, and the one after is
    // a whole interval later, not a burst of frames to make up for the lost time.
    time.sleeps.clear();
    time.now += 1s;
    EXPECT_DOUBLE_EQ(pacer.beginFrame(interval), 0.25);
    EXPECT_TRUE(time.sleeps.empty());
    dt = pacer.beginFrame(interval);
    ASSERT_EQ(time.sleeps.size(), 1u);
    EXPECT_NEAR(dt, interval, 1e-6);
}

TEST(FramePacer, TrustsAVsyncOnlyWhenTheDisplayGivesIt)
{
    struct Case {
        const char* what;
        PresentFacts facts;
        bool display;
    } cases[] = {
        {"a GL window at a swap interval of 1 on a 60 Hz display", {true, false, 1, 60}, true},
        {"adaptive sync", {true, false, -1, 60}, true},
        {"no vertical sync asked for", {false, false, 1, 60}, false},
        {"a swap interval of 0: the library sleeps inside the present", {true, false, 0, 60}, false},
        {"the software renderer: its vertical sync is a sleep", {true, true, 1, 60}, false},
        {"a display without a refresh rate (a virtual one)", {true, false, 1, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FramePacer::isDisplayVsync(c.facts), c.display) << c.what;
    }
}

TEST(FramePacer, FollowsAHoldingVsyncAndGivesUpOnOneThatReturnsAtOnce)
{
    for (double gap : {1.0 / 120, 1.0 / 60}) {
        SCOPED_TRACE(gap);
        FakeTime time;
        FramePacer pacer(true, 1.0 / gap, time.timing());
        double dt = 0;
        for (int i = 0; i < 60; ++i) {
            dt = pacer.beginFrame(1.0 / 60);
            time.now += std::chrono::duration_cast<FramePacer::Clock::duration>(std::chrono::duration<double>(gap));
            pacer.endFrame();
        }
        EXPECT_TRUE(time.sleeps.empty()) << "the display sets the pace";
        EXPECT_NEAR(dt, gap, 1e-6) << "dt follows the display's refresh rate";
        EXPECT_TRUE(pacer.isPacedByDisplay());
        EXPECT_FALSE(pacer.takeVsyncLost());
        EXPECT_EQ(pacer.spareTime(1.0 / 60), FramePacer::Clock::duration::zero())
            << "the wait is the display's";
    }

    FakeTime time;
    FramePacer pacer(true, 60, time.timing());
    bool lost = false;
    for (int i = 0; i < 40 && !lost; ++i) {
        pacer.beginFrame(1.0 / 60);
        time.now += 200us; // presents that did not wait
        pacer.endFrame();
        lost = pacer.takeVsyncLost();
    }
    EXPECT_TRUE(lost);
    EXPECT_FALSE(pacer.isPacedByDisplay());
    EXPECT_FALSE(pacer.takeVsyncLost()) << "reported once";
    time.sleeps.clear();
    pacer.beginFrame(1.0 / 60);
    pacer.beginFrame(1.0 / 60);
    EXPECT_EQ(time.sleeps.size(), 2u) << "now paced by sleep";
}

} // namespace

namespace {

TEST(FramePacer, AFrameBegunEarlyByAPressTakesThePlaceOfTheOneDueAndKeepsTheRate)
{
    const double interval = 1.0 / 60;
    struct Case {
        const char* what;
        FramePacer::Clock::duration work;  // the previous frame's, from its start
        FramePacer::Clock::duration press; // when the press comes, from the previous frame's start
    } cases[] = {
        {"a press halfway through the wait begins the frame then", 4ms, 10ms},
        {"a press read during the previous frame begins the next at once", 4ms, 2ms},
        {"a press just before the deadline changes little", 4ms, 16ms},
        {"a press after an overrun: the frame is due already", 20ms, 10ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTime time;
        FramePacer pacer(false, 0, time.timing());
        pacer.beginFrame(interval);
        const auto previous = time.now;
        time.now += c.work;
        time.press = previous + c.press;
        pacer.beginFrame(interval);
        EXPECT_EQ(time.now, std::max(previous + c.work, std::min(previous + c.press, previous + period(interval))));
        // The next frame is due a whole interval after the one the press took the place of.
        time.press.reset();
        time.now += 1ms;
        const double dt = pacer.beginFrame(interval);
        EXPECT_EQ(time.now, previous + 2 * period(interval));
        EXPECT_GT(dt, 0);
    }

    // A second of frames with a press in every third wait, at a different moment each time:
    // each frame begins at or before its deadline, and the sixty-first at the second's end, as
    // without presses.
    FakeTime time;
    FramePacer pacer(false, 0, time.timing());
    const auto start = time.now;
    for (int frame = 0; frame <= 60; ++frame) {
        if (frame % 3 == 1) {
            time.press = time.now + std::chrono::milliseconds(1 + frame % 14);
        }
        pacer.beginFrame(interval);
        EXPECT_LE(time.now, start + frame * period(interval)) << "frame " << frame;
        time.now += 3ms;
    }
    EXPECT_EQ(time.now - 3ms, start + 60 * period(interval));
}

} // namespace
