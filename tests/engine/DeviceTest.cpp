/*
 * Sends vibration requests through zen::vibrate and reads back what the fixture's platform
 * recorded. Durations that are not positive and finite must be logged and dropped.
 */
#include "engine/Device.h"
#include "engine/Log.h"
#include "support/StageFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

class DeviceTest : public testsupport::StageFixture {};

TEST_F(DeviceTest, VibrationsReachThePlatformAndBadDurationsAreRefused)
{
    zen::vibrate(0.1f);
    zen::vibrate(1.5f);
    EXPECT_EQ(platform().getVibrations(), (std::vector<float>{0.1f, 1.5f}));

    // NaN fails every comparison and infinity passes a plain test for being above zero, so both
    // need a check of their own.
    for (float bad : {0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        // A new capture for each value, so a line logged for an earlier one can't satisfy this
        // check.
        zen::LogCapture log;
        zen::vibrate(bad);
        EXPECT_TRUE(log.contains("DEVICE: no vibration for a duration of")) << bad;
    }
    EXPECT_EQ(platform().getVibrations().size(), 2u);

    zen::Stage::instance().setPlatform(nullptr);
    zen::vibrate(0.1f); // nowhere to go, and no harm
    EXPECT_EQ(platform().getVibrations().size(), 2u);
}

} // namespace
