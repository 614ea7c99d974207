/*
 * Checks how the desktop command line is parsed into options, above all the four comma-separated
 * inset counts and the messages for refused input.
 */
#include "DesktopOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopOptions, InsetsAreFourPixelCountsInTopBottomLeftRightOrder)
{
    std::string error;
    auto options = parseDesktopOptions({"--insets", "80,12,0,4"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->insets, (std::array<int, 4>{80, 12, 0, 4}));
    EXPECT_TRUE(options->javaHost);

    options = parseDesktopOptions({"--no-java-host"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_FALSE(options->javaHost);
    EXPECT_FALSE(options->insets);
}

TEST(DesktopOptions, MalformedInsetsAreRefusedWithTheirUsage)
{
    // Each value breaks a rule: exactly four fields, none empty, no trailing comma, plain unsigned
    // digits, or a range that excludes 99999.
    for (const char* bad : {"", "80", "80,0,0", "80,0,0,0,0", "80,,0,0", "-1,0,0,0", "a,0,0,0", "80,0,0,0,",
                            "1e3,0,0,0", "99999,0,0,0"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(parseDesktopOptions({"--insets", bad}, error));
        EXPECT_NE(error.find("--insets takes top,bottom,left,right"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(parseDesktopOptions({"--insets"}, error));
    // Finding the text at position 0 means the message starts with the option's name.
    EXPECT_EQ(error.rfind("--insets: ", 0), 0u) << error;
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

} // namespace
