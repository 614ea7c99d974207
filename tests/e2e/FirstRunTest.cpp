// A player's first two starts, headless: the scripted player registers, plays a whole game and
// opens the ranking against a real service; the second start goes straight to the title.
#include "DesktopRun.h"

#include <gtest/gtest.h>

namespace {

TEST(FirstRun, TheScriptedPlayerRegistersPlaysAndIsRankedAndTheSecondStartSkipsRegistration)
{
    testsupport::TempDir dir;
    auto service = e2e::startService(dir);
    const std::string data = dir.str() + "data";
    const std::string common = "--headless --ranking-url " + service->baseUrl() + " --seed 19 ";

    e2e::Run first = e2e::runDesktop(data, common + "--autoplay --autoplay-name E2E --frames 20000");
    ASSERT_EQ(first.code, 0) << first.log;
    EXPECT_TRUE(first.has("autoplay: register")) << first.log;

    // The service knows the name the player typed, under the identity and password in the saves.
    auto uuid = e2e::savedText(data, "Dravik", "uuid");
    auto password = e2e::savedText(data, "Dravik", "password");
    ASSERT_TRUE(uuid && password) << first.log;
    EXPECT_EQ(e2e::savedText(data, "Dravik", "name"), "E2E");
    EXPECT_EQ(service->store().authenticate(*uuid, *password), "E2E");

    e2e::Run second = e2e::runDesktop(data, common + "--frames 600");
    ASSERT_EQ(second.code, 0) << second.log;
    EXPECT_TRUE(second.has("LogoScene: the title is next")) << second.log;
    EXPECT_FALSE(second.has("RegisterScene")) << second.log;
}

} // namespace
