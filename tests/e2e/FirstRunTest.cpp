// A player's first two starts, headless: the scripted player registers, passes the tutorial, plays
// a whole game and opens the ranking against a real service; the second start goes straight from
// the logo to the title.
#include "DesktopRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FirstRun, TheScriptedPlayerRegistersPlaysAndIsRankedAndTheSecondStartSkipsRegistration)
{
    testsupport::TempDir dir;
    auto service = e2e::startService(dir);
    const std::string data = dir.str() + "data";
    const std::string common = "--headless --ranking-url " + service->baseUrl() + " --seed 19 ";

    e2e::Run first = e2e::runDesktop(data, common + "--autoplay --autoplay-name E2E --frames 20000");
    ASSERT_EQ(first.code, 0) << first.log;
    for (const char* phase : {"register", "title", "tutorial", "game", "result new record", "ranking list", "done"}) {
        EXPECT_TRUE(first.has(std::string("autoplay: ") + phase + "\n")) << phase << "\n" << first.log;
    }

    // The time the result showed, the best time in the save files and the service's entry agree.
    auto shown = e2e::lastLogged(first, "autoplay: the result shows ");
    ASSERT_TRUE(shown) << first.log;
    const long long shownMs = std::llround(std::stod(*shown) * 1000);
    EXPECT_EQ(e2e::savedNumber(data, "PlayLayer_0", "bestTime"), shownMs);
    EXPECT_EQ(e2e::savedNumber(data, "RankingData_0", "score"), shownMs);
    EXPECT_EQ(e2e::savedNumber(data, "RankingData_0", "needSubmit"), 0) << "the service took it";

    auto uuid = e2e::savedText(data, "Dravik", "uuid");
    auto password = e2e::savedText(data, "Dravik", "password");
    ASSERT_TRUE(uuid && password) << first.log;
    EXPECT_EQ(e2e::savedText(data, "Dravik", "name"), "E2E");
    EXPECT_EQ(service->store().authenticate(*uuid, *password), "E2E");
    auto top = service->store().top(zsrv::gameBoards().front(), *uuid, 100);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].name, "E2E");
    EXPECT_EQ(top[0].score, shownMs);
    EXPECT_TRUE(top[0].mine);

    // The second start: from the logo to the title, no registration.
    e2e::Run second = e2e::runDesktop(data, common + "--autoplay --frames 600");
    ASSERT_EQ(second.code, 0) << second.log;
    EXPECT_TRUE(second.has("autoplay: title\n")) << second.log;
    EXPECT_FALSE(second.has("autoplay: register")) << second.log;
    EXPECT_FALSE(second.has("RegisterWebAPI")) << second.log;
}

} // namespace
