// The back key on the title asks, through the Java host, whether the player is leaving: No keeps
// the game going, the back key again (or Enter) ends it.
#include "DesktopRun.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(ExitQuestion, NoStaysAndTheBackKeyAgainQuits)
{
    testsupport::TempDir dir;
    auto service = e2e::startService(dir);
    const std::string data = dir.str() + "data";
    const std::string script = dir.str() + "steps.txt";
    // The first start's registration, then the back key on the title; "No" stands at the right
    // of the question's two buttons.
    const std::string toTitle = "wait 3\ntype Ann\ntap 160,452\nwait 3\nkey back\nwait 0.5\n";
    {
        std::ofstream(script) << toTitle << "tap 223,396\nwait 0.5\nkey back\nwait 0.5\nkey back\nwait 60\n";
    }
    e2e::Run run = e2e::runDesktop(data, "--headless --ranking-url " + service->baseUrl() + " --script " + script, 60);
    EXPECT_EQ(run.code, 0) << run.log;
    EXPECT_TRUE(run.has("[host] exit ad: shown")) << run.log;
    EXPECT_TRUE(run.has("[host] exit ad: staying")) << run.log;
    EXPECT_TRUE(run.has("[host] exit ad: quitting")) << run.log;
    EXPECT_FALSE(run.has("script: done")) << "the host ended the program before the script's last wait";
}

} // namespace
