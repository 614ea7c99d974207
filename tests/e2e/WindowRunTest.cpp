// The first run in a real SDL window on a virtual X display: the scripted player's taps go
// through the window's own events, and each screen it settles on is read back from the window
// (before the frame is presented) and checked at key pixels.
#include "DesktopRun.h"

#include "engine/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

::testing::AssertionResult near(zen::Color4B got, zen::Color4B want, int tolerance = 24)
{
    // The channel that is furthest off decides, and alpha is not compared. Against 34,170,102 a
    // pixel of 50,160,110 is off by 16, 10 and 8, so it passes the default tolerance of 24.
    int worst = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
    if (worst <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                         << " want " << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

// The shot of a phase, "NN-<phase>.png".
std::optional<zen::Image> shot(const std::string& dir, const std::string& phase)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // Dropping three characters takes off the number and its dash: "04-title.png" leaves
        // "title.png". The size test comes first because substr throws when it starts past the
        // end. Comparing the whole rest keeps "ranking" from matching the shot of "ranking-list".
        if (name.size() > 3 && name.substr(3) == phase + ".png") {
            return zen::Image::loadFile(entry.path().string());
        }
    }
    return std::nullopt;
}

TEST(WindowRun, TheFirstRunInARealWindowShowsEachScreen)
{
    ASSERT_TRUE(e2e::haveVirtualDisplay()) << "xvfb-run is missing: scripts/setup installs it";
    testsupport::TempDir dir;
    auto service = e2e::startService(dir);
    const std::string shots = dir.str() + "shots";
    std::filesystem::create_directories(shots);
    // At 60 frames a second 7200 frames take 120 s, so the limit of 240 s leaves as much again for
    // starting up and slow drawing.
    e2e::Run run = e2e::runDesktop(dir.str() + "data",
                                   "--ranking-url " + service->baseUrl() +
                                       " --seed 19 --autoplay --autoplay-name WIN --frames 7200 --shots " + shots,
                                   240, true);
    ASSERT_EQ(run.code, 0) << run.log;
    // The exit code alone would not tell a windowed run from a headless one, so the log has to
    // show that no fallback took place.
    EXPECT_FALSE(run.has("running headless")) << "a real window: " << run.log;
    EXPECT_TRUE(run.has("autoplay: done")) << run.log;

    const zen::Color4B green{34, 170, 102}, orange{255, 153, 68}, blue{34, 136, 238}, banner{236, 236, 236};
    struct Check {
        const char* phase;
        int x, y;
        zen::Color4B colour;
        const char* what;
    } checks[] = {
        {"register", 190, 760, green, "the entry button"},
        {"house-ad", 320, 500, {39, 174, 96}, "the maker's page in its web view"},
        {"title", 140, 590, green, "the start button"},
        {"title", 140, 720, orange, "the ranking button"},
        {"tutorial", 480, 600, orange, "a right target of the page"},
        {"game", 60, 930, blue, "the left shoot button"},
        {"game", 580, 930, orange, "the right shoot button"},
        {"game", 600, 16, banner, "the host's banner strip along the top"},
        {"result-new-record", 100, 300, {255, 153, 85}, "the new-record panel"},
        {"rank-reached", 230, 1064, green, "the go-on button at the bottom, clear of the banner"},
        {"ranking", 380, 875, orange, "the top-100 button"},
        {"ranking", 510, 875, {34, 153, 221}, "the neighbourhood button"},
    };
    // Points are pixels of the 640 by 1136 shot with y counted down from the top. The size is
    // asserted before the pixel is read, since a smaller image would not contain points such as
    // 230,1064.
    for (const Check& c : checks) {
        SCOPED_TRACE(std::string(c.phase) + ": " + c.what);
        auto image = shot(shots, c.phase);
        ASSERT_TRUE(image) << run.log;
        ASSERT_EQ(image->width(), 640);
        ASSERT_EQ(image->height(), 1136);
        EXPECT_TRUE(near(image->pixel(c.x, c.y), c.colour));
    }
    // This screen is only checked for having a readable shot, with no pixel compared.
    EXPECT_TRUE(shot(shots, "ranking-list")) << run.log;
}

} // namespace
