// The back key asks, through the Java host, whether the player is leaving: No, or the back key
// again, keeps the game going; Enter (or Yes) ends it. While the question is up the game stands
// still.
#include "DesktopRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(ExitQuestion, NoAndTheBackKeyAgainStayAndEnterQuits)
{
    testsupport::TempDir dir;
    auto service = e2e::startService(dir);
    const std::string data = dir.str() + "data";
    const std::string script = dir.str() + "steps.txt";
    // The first start's registration, then the back key on the title; "No" stands at the right
    // of the question's two buttons.
    const std::string toTitle = "wait 3\ntype Ann\ntap 160,452\nwait 3\nkey back\nwait 0.5\n";
    {
        std::ofstream(script) << toTitle
                              << "tap 223,396\nwait 0.5\nkey back\nwait 0.5\nkey back\nwait 0.5\n"
                                 "key back\nwait 0.5\nkey enter\nwait 60\n";
    }
    e2e::Run run = e2e::runDesktop(data, "--headless --ranking-url " + service->baseUrl() + " --script " + script, 60);
    EXPECT_EQ(run.code, 0) << run.log;
    EXPECT_TRUE(run.has("[host] exit ad: shown")) << run.log;
    const size_t firstStay = run.log.find("[host] exit ad: staying");
    ASSERT_NE(firstStay, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[host] exit ad: staying", firstStay + 1), std::string::npos)
        << "a double press of back dismisses the question\n" << run.log;
    EXPECT_TRUE(run.has("[host] exit ad: quitting")) << run.log;
    EXPECT_FALSE(run.has("script: done")) << "the host ended the program before the script's last wait";
}

// The host's question speaks the game's language and names the game as its title is written.
TEST(ExitQuestion, AsksInTheGamesLanguage)
{
    struct Case {
        const char* lang;
        const char* title;
    } cases[] = {
        {"en", "Quit Zindrel?"},
        {"ja", "ジンドレルを終了しますか？"},
        {"zh_cn", "要退出Zindrel吗？"},
        {"zh_tw", "要退出Zindrel嗎？"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto service = e2e::startService(dir);
        const std::string script = dir.str() + "steps.txt";
        std::ofstream(script) << "wait 3\ntype Ann\ntap 160,452\nwait 3\nkey back\nwait 0.5\nkey enter\nwait 60\n";
        e2e::Run run = e2e::runDesktop(dir.str() + "data", std::string("--headless --lang ") + c.lang +
                                                               " --ranking-url " + service->baseUrl() + " --script " +
                                                               script,
                                       60);
        EXPECT_EQ(run.code, 0) << run.log;
        EXPECT_TRUE(run.has(std::string("[host] exit ad: shown (") + c.title + ")")) << c.lang << "\n" << run.log;
        EXPECT_TRUE(run.has("[host] exit ad: quitting")) << c.lang << "\n" << run.log;
    }
}

TEST(ExitQuestion, TheGameClockStandsStillWhileThePlayerIsAskedAndNoGoesOnPlaying)
{
    testsupport::TempDir dir;
    auto service = e2e::startService(dir);
    // The tour asks in the middle of its game, reads the question for 1.5 s of game time and stays.
    e2e::Run run = e2e::runDesktop(dir.str() + "data",
                                   "--headless --ranking-url " + service->baseUrl() + " --seed 19 --autoplay-tour", 60);
    ASSERT_EQ(run.code, 0) << run.log;
    auto at = [&run](const std::string& text) { return run.log.find(text); };
    const size_t shown = at("[host] exit ad: shown");
    const size_t asked = at("autoplay: asked to quit at ");
    const size_t staying = at("[host] exit ad: staying");
    const size_t back = at("autoplay: back in the game at ");
    const size_t result = at("autoplay: result new record");
    ASSERT_NE(result, std::string::npos) << run.log;
    EXPECT_TRUE(at("autoplay: game") < shown && shown < asked && asked < staying && staying < back && back < result)
        << run.log;

    auto clockAsked = e2e::lastLogged(run, "autoplay: asked to quit at ");
    auto clockBack = e2e::lastLogged(run, "autoplay: back in the game at ");
    ASSERT_TRUE(clockAsked && clockBack) << run.log;
    EXPECT_GT(std::stod(*clockAsked), 1.0) << "asked during play";
    EXPECT_EQ(*clockBack, *clockAsked) << "the clock ran under the question";
    // Back in the game as it was left: no pause panel since the tour's own.
    EXPECT_EQ(run.log.find("autoplay: pause", staying), std::string::npos) << run.log;
}

} // namespace
