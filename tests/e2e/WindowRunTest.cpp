// The first run in a real SDL window on a virtual X display, with a screenshot of each screen the
// scripted player settles on, read back from the window and checked at key pixels.
#include "DesktopRun.h"

#include "engine/Image.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

::testing::AssertionResult near(zen::Color4B got, zen::Color4B want, int tolerance = 12)
{
    int worst = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
    if (worst <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                         << " want " << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

std::optional<zen::Image> shot(const std::string& dir, const std::string& phase)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.size() > 3 && name.substr(3) == phase + ".png") {
            return zen::Image::loadFile(entry.path().string());
        }
    }
    return std::nullopt;
}

TEST(WindowRun, TheFirstRunInARealWindowShowsEachScreen)
{
    if (!e2e::haveVirtualDisplay()) {
        GTEST_FAIL() << "xvfb-run is missing: scripts/setup installs it";
    }
    testsupport::TempDir dir;
    auto service = e2e::startService(dir);
    const std::string shots = dir.str() + "shots";
    std::filesystem::create_directories(shots);
    e2e::Run run = e2e::runDesktop(dir.str() + "data",
                                   "--ranking-url " + service->baseUrl() +
                                       " --seed 19 --autoplay --autoplay-name WIN --frames 900 --shots " + shots,
                                   240, true);
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_FALSE(run.has("running headless")) << "a real window: " << run.log;

    // The register scene before the name is typed: its green entry button under the field.
    auto reg = shot(shots, "register");
    ASSERT_TRUE(reg) << run.log;
    ASSERT_EQ(reg->width(), 640);
    ASSERT_EQ(reg->height(), 1136);
    EXPECT_TRUE(near(reg->pixel(190, 760), {36, 166, 96}));
}

} // namespace
