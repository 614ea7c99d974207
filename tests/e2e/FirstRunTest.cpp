// A player's first two starts, headless: the scripted player registers, passes the tutorial, plays
// a whole game and opens the ranking against a real service; the second start goes straight from
// the logo to the title.
#include "DesktopRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(FirstRun, TheScriptedPlayerRegistersPlaysAndIsRankedAndTheSecondStartSkipsRegistration)
{
    testsupport::TempDir dir;
    auto service = e2e::startService(dir);
    const std::string data = dir.str() + "data";
    const std::string common = "--headless --ranking-url " + service->baseUrl() + " --seed 19 ";

    // Two games already counted, so this one's result asks for a review.
    std::filesystem::create_directories(data);
    ASSERT_EQ(std::system((std::string(ZINDREL_TOOL_EXE) + " save set " + data + "/System playCount=2 >/dev/null").c_str()),
              0);
    // The first start names its data folder relative to where it was started.
    e2e::Run first = e2e::runDesktop("data", common + "--autoplay --autoplay-name E2E --frames 20000", 180, false,
                                     dir.str());
    ASSERT_EQ(first.code, 0) << first.log;
    for (const char* phase : {"register", "title", "tutorial", "game", "result new record", "ranking list", "done"}) {
        EXPECT_TRUE(first.has(std::string("autoplay: ") + phase + "\n")) << phase << "\n" << first.log;
    }

    // The host asks before it opens the store page; the scripted player says "Not now".
    EXPECT_TRUE(first.has("[host] review: asked")) << first.log;
    EXPECT_TRUE(first.has("[host] review: not now")) << first.log;
    EXPECT_FALSE(first.has("review: opening the store page")) << first.log;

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

    // The second start, again relative: from the logo to the title, no registration, the tutorial
    // is not due and the stored best stands.
    e2e::Run second = e2e::runDesktop("./data/", common + "--verbose --autoplay --frames 600", 180, false, dir.str());
    ASSERT_EQ(second.code, 0) << second.log;
    EXPECT_TRUE(second.has("autoplay: title\n")) << second.log;
    EXPECT_FALSE(second.has("autoplay: register")) << second.log;
    EXPECT_FALSE(second.has("RegisterWebAPI")) << second.log;
    EXPECT_EQ(e2e::savedText(data, "Dravik", "uuid"), uuid);
    EXPECT_EQ(e2e::savedNumber(data, "System", "howtoFlag"), 0);
    EXPECT_EQ(e2e::savedNumber(data, "PlayLayer_0", "bestTime"), shownMs);

    // A service that has lost the player refuses the login: the player registers again, and the
    // stored best goes out under the new password in that same run.
    testsupport::TempDir lostDir;
    auto lost = e2e::startService(lostDir);
    e2e::Run third = e2e::runDesktop(
        data, "--headless --ranking-url " + lost->baseUrl() + " --seed 19 --autoplay --autoplay-name E2E --frames 900");
    ASSERT_EQ(third.code, 0) << third.log;
    EXPECT_TRUE(third.has("autoplay: register\n")) << third.log;
    auto recovered = lost->store().top(zsrv::gameBoards().front(), *uuid, 100);
    ASSERT_EQ(recovered.size(), 1u) << third.log;
    EXPECT_EQ(recovered[0].score, shownMs);
    EXPECT_TRUE(recovered[0].mine);
    EXPECT_EQ(e2e::savedNumber(data, "RankingData_0", "needSubmit"), 0);
}

} // namespace
