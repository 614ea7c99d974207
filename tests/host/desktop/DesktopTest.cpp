/*
 * Tests the desktop edition in two ways: option parsing, the terminal filter and the run figures
 * are called directly in this process, while the finished program is started as a child through
 * runDesktop and judged by its exit code and printed text. The child runs share one data
 * directory, so saves left by one are there for the next, and those that start the game are given
 * --frames to end by themselves. The expected texts are lines the program prints, so rewording a
 * message there means changing it here.
 */
#include "DesktopOptions.h"
#include "RunStats.h"
#include "TerminalLog.h"
#include "engine/Image.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(DesktopOptions, ParsesAndRejects)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool headless;
        zen::Size frame;
        long frames;
    } cases[] = {
        {{}, true, false, {640, 1136}, 0},
        {{"--headless", "--frame", "1080x2340", "--frames", "120"}, true, true, {1080, 2340}, 120},
        {{"--frames", "0"}, true, false, {640, 1136}, 0},
        {{"--frame"}, false, false, {}, 0},
        {{"--frame", "1080"}, false, false, {}, 0},
        {{"--frame", "0x100"}, false, false, {}, 0},
        {{"--frame", "-5x100"}, false, false, {}, 0},
        {{"--frame", "100x100x"}, false, false, {}, 0},
        {{"--frame", "99999x100"}, false, false, {}, 0},
        {{"--frames", "-1"}, false, false, {}, 0},
        {{"--frames", "12abc"}, false, false, {}, 0},
        {{"--bogus"}, false, false, {}, 0},
        {{"--data"}, false, false, {}, 0},
        {{"--data", ""}, false, false, {}, 0},
        {{"--lang"}, false, false, {}, 0},
        {{"--lang", "fr"}, false, false, {}, 0},
        {{"--lang", "zh_TW"}, false, false, {}, 0},
        {{"--seed"}, false, false, {}, 0},
        {{"--seed", "-1"}, false, false, {}, 0},
        {{"--seed", "4294967296"}, false, false, {}, 0},
        {{"--seed", "7x"}, false, false, {}, 0},
    };
    std::string dataError;
    // Checked apart from the table, whose loop expects an empty dataDir in each accepted row.
    auto withData = parseDesktopOptions({"--data", "/srv/zindrel", "--headless"}, dataError);
    ASSERT_TRUE(withData.has_value()) << dataError;
    EXPECT_EQ(withData->dataDir, "/srv/zindrel");
    auto withLang = parseDesktopOptions({"--lang", "zh_tw"}, dataError);
    ASSERT_TRUE(withLang.has_value()) << dataError;
    EXPECT_EQ(withLang->lang, "zh_tw");
    EXPECT_FALSE(withLang->seed.has_value());
    auto withSeed = parseDesktopOptions({"--seed", "4294967295"}, dataError);
    ASSERT_TRUE(withSeed.has_value()) << dataError;
    // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value; 4294967296 in the table is one
    // more and must be refused instead of wrapping round to 0.
    EXPECT_EQ(withSeed->seed, 4294967295u);

    for (const Case& c : cases) {
        std::string error;
        auto options = parseDesktopOptions(c.args, error);
        std::string joined;
        for (const auto& a : c.args) {
            joined += a + " ";
        }
        // Stops at the first wrong verdict, as reading options without a value further down would
        // be undefined.
        ASSERT_EQ(options.has_value(), c.ok) << joined;
        if (c.ok) {
            EXPECT_EQ(options->headless, c.headless) << joined;
            EXPECT_EQ(options->frame, c.frame) << joined;
            EXPECT_EQ(options->frames, c.frames) << joined;
            EXPECT_EQ(options->dataDir, "") << joined;
        } else {
            EXPECT_FALSE(error.empty()) << joined;
        }
    }
}

// A slash at the end of the address is dropped, and an address without a scheme is refused.
TEST(DesktopOptions, RankingUrl)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string url;
    } cases[] = {
        {{}, true, ""},
        {{"--ranking-url", "http://10.0.0.2:8080/"}, true, "http://10.0.0.2:8080"},
        {{"--ranking-url", "https://rank.example"}, true, "https://rank.example"},
        {{"--ranking-url", "rank.example"}, false, ""},
        {{"--ranking-url"}, false, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = parseDesktopOptions(c.args, error);
        // The row without arguments is why back() is guarded: on an empty vector it is undefined.
        ASSERT_EQ(options.has_value(), c.ok) << (c.args.empty() ? "" : c.args.back());
        if (c.ok) {
            EXPECT_EQ(options->rankingUrl, c.url);
        }
    }
}

// Giving a name or an interval turns autoplay on without --autoplay, while --autoplay and --script
// exclude each other. A name's length is counted in characters and not bytes: 山田太 takes nine bytes
// in UTF-8 and passes as three characters, while the nine letters of NINECHARS are refused.
TEST(DesktopOptions, ScriptedPlayers)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool autoplay;
        std::string name;
        long interval;
    } cases[] = {
        {{"--autoplay"}, true, true, "AUTO", 120},
        {{"--autoplay-name", "Ann", "--autoplay-interval", "80"}, true, true, "Ann", 80},
        {{"--autoplay-name", "NINECHARS"}, false, false, "", 0},
        {{"--autoplay-name", "山田太"}, true, true, "山田太", 120},
        {{"--autoplay-name", "一二三四五六七八九"}, false, false, "", 0},
        {{"--autoplay-name", ""}, false, false, "", 0},
        {{"--autoplay-interval", "0"}, false, false, "", 0},
        {{"--autoplay-interval", "fast"}, false, false, "", 0},
        {{"--script"}, false, false, "", 0},
        {{"--autoplay", "--script", "steps.txt"}, false, false, "", 0},
        {{"--script", "steps.txt"}, true, false, "AUTO", 120},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = parseDesktopOptions(c.args, error);
        ASSERT_EQ(options.has_value(), c.ok) << c.args.back() << ": " << error;
        if (c.ok) {
            EXPECT_EQ(options->autoplay, c.autoplay);
            EXPECT_EQ(options->autoplayName, c.name);
            EXPECT_EQ(options->autoplayIntervalMs, c.interval);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// code is the exit status, or -1 when the pipe could not be opened or the child did not end by a
// normal exit; output holds standard output and standard error in the order they arrived.
struct ProcessResult {
    int code;
    std::string output;
};

// Every run keeps its save files in a directory of its own, never in the user's.
ProcessResult runDesktop(const std::string& args, const std::string& environment = "")
{
    // The desktop edition hosts a JVM, which handles SIGSEGV itself and keeps its allocations
    // until exit; a sanitizer build must leave both to it.
    static testsupport::TempDir dataDir;
    // The shell runs this line: it splits args at spaces, takes the leading NAME=value words as
    // environment for this run alone, and 2>&1 joins standard error to the pipe, since the launch
    // log goes there.
    std::string command = environment + " ASAN_OPTIONS=handle_segv=0:detect_leaks=0:halt_on_error=1:abort_on_error=1 " +
                          std::string(ZINDREL_DESKTOP_EXE) + " --data " + dataDir.str() + " " + args + " 2>&1";
    ProcessResult run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    size_t n = 0;
    // Reads to the end before pclose, which closes the reading side: a child still writing would
    // then be stopped by SIGPIPE and its output cut off.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Desktop, HeadlessBootLogsTheLaunchToStandardErrorWhenVerbose)
{
    ProcessResult run = runDesktop("--verbose --headless --frame 1080x1920 --frames 5");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("frameSize w = 1080.000000 h = 1920.000000\n"), std::string::npos)
        << run.output;
    // The aspect is height over width: 1920 / 1080 = 1.777778.
    EXPECT_NE(run.output.find("aspect = 1.777778\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("designResolution w = 320.000000 h = 568.000000\n"), std::string::npos)
        << run.output;
}

// With the local service's usual port taken, the service moves to another port and the game still
// reaches it: the attempt on the taken port must not take the HTTP client down with it.
TEST(Desktop, ABusyServicePortStillLeavesTheGameOnline)
{
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(47800);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Taken here, or already taken by another program: either way the service must move.
    bool held = bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(holder, 1) == 0;
    ProcessResult run = runDesktop("--verbose --headless --no-java-host --frames 120");
    // Held until the child has ended; closed earlier, the port would be free for the child to
    // bind.
    close(holder);
    EXPECT_EQ(run.code, 0) << run.output;
    // When another program had the port, it may have let go before the child tried, so the message
    // is asked for just when this test held it.
    if (held) {
        EXPECT_NE(run.output.find("local ranking service: cannot bind"), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.output.find("cannot send the request"), std::string::npos) << run.output;
}

TEST(Desktop, InsetsReachTheLaunchThroughTheJavaHostOrDirectly)
{
    for (const char* host : {"", "--no-java-host "}) {
        SCOPED_TRACE(host);
        ProcessResult run =
            runDesktop(std::string(host) + "--verbose --headless --frame 1080x2340 --frames 2 --insets 80,0,0,0");
        EXPECT_EQ(run.code, 0) << run.output;
        // The first inset alone is not zero, which shows it is taken as the top.
        EXPECT_NE(run.output.find("t = 80, b = 0, l = 0, r = 0\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("h_mergin = 80.000000\n"), std::string::npos) << run.output;
        // Without a JVM the program goes on under this message, and the run meant for the Java
        // host would pass without having used it.
        EXPECT_EQ(run.output.find("running without a host"), std::string::npos) << run.output;
    }
}

// Without --verbose the terminal gets what a player needs: where the saves are, the service's
// address, what the host does; the game's debug lines only when asked for.
TEST(Desktop, ANormalRunPrintsOnlyWhatAPlayerNeeds)
{
    ProcessResult quiet = runDesktop("--headless --frames 120");
    EXPECT_EQ(quiet.code, 0) << quiet.output;
    EXPECT_NE(quiet.output.find("zindrel: saves in /"), std::string::npos) << quiet.output;
    EXPECT_NE(quiet.output.find("ranking service at http://127.0.0.1:"), std::string::npos) << quiet.output;
    std::istringstream lines(quiet.output);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_TRUE(desktop::isForThePlayer(line) || line.rfind("[host] ", 0) == 0) << line;
    }
    // A small limit over 120 frames: a line printed in each frame would go far beyond it.
    EXPECT_LE(count, 12) << quiet.output;

    // The environment variable brings the debug lines back without --verbose.
    ProcessResult debug = runDesktop("--headless --frames 120", "ZINDREL_LOG=debug");
    EXPECT_NE(debug.output.find("TLHelperLoader"), std::string::npos) << debug.output;
    EXPECT_NE(debug.output.find("frameSize"), std::string::npos) << debug.output;

    struct Case {
        const char* line;
        bool forThePlayer;
    } cases[] = {
        {"zindrel: saves in /tmp/x/", true}, {"AUDIO: no sound device; playing silent", true},
        {"Java host: no JVM (x); running without a host", true}, {"autoplay: title", true},
        {"TLHelperLoader CntUp common1 => 1", false}, {"WEB API : LOGIN : SUCCESS", false},
        {"Request URL : http://x field: kvs=Zindrel)", false}, {"uuid = abcd…", false},
        {"A: one capital is no module", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktop::isForThePlayer(c.line), c.forThePlayer) << c.line;
    }
}

// The figures of a headless run include the time to its first frame, and the names in them are
// JSON strings whatever they hold.
TEST(Desktop, StatsOfAHeadlessRunAreCompleteJson)
{
    testsupport::TempDir dir;
    ProcessResult run = runDesktop("--headless --frames 10 --stats " + dir.str() + "stats.json");
    ASSERT_EQ(run.code, 0) << run.output;
    std::ifstream in(dir.str() + "stats.json");
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    // The pattern lets a minus sign through, so a negative time is found and fails the check below
    // with its number.
    ASSERT_TRUE(std::regex_search(json, m, std::regex("\"startupToFirstFrameMs\": (-?[0-9.]+)"))) << json;
    EXPECT_GT(std::stod(m[1]), 0.0) << json;

    desktop::RunStats stats;
    stats.platform = "headless";
    stats.renderer = "gpu \"x\" \\ 2\n";
    EXPECT_NE(stats.toJson().find("\"renderer\": \"gpu \\\"x\\\" \\\\ 2\\u000a\","), std::string::npos)
        << stats.toJson();
}

// Of the slowest press the figures give the part before its frame began, not the longest wait
// of any press.
TEST(Desktop, TheSlowestPressIsSplitIntoItsWaitAndItsFrame)
{
    desktop::RunStats stats;
    stats.inputToPresent = {0.010, 0.030, 0.020};
    stats.inputToFrame = {0.002, 0.012, 0.015};
    // The two lists go together by index: the slowest press is the second at 0.030 s, and its own
    // wait is 0.012 s or 12 ms. The longest wait, 0.015 s, belongs to the third.
    EXPECT_NE(stats.toJson().find("\"worstPressWaitMs\": 12.000,"), std::string::npos) << stats.toJson();
    stats.inputToPresent.clear();
    stats.inputToFrame.clear();
    // With no presses there is no slowest one to look up, and the figure is 0.
    EXPECT_NE(stats.toJson().find("\"worstPressWaitMs\": 0.000,"), std::string::npos) << stats.toJson();
}

TEST(Desktop, BadOptionsExitWithUsage)
{
    ProcessResult run = runDesktop("--headless --frame 12");
    // 2 stands for bad options; a run that fails later, as with a screenshot that cannot be
    // written, ends with 1.
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.output.find("zindrel: --frame takes WxH"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("zindrel --help"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("frameSize"), std::string::npos) << run.output;
}

TEST(Desktop, HeadlessScreenshotIsTheLastFrameAtFrameSize)
{
    testsupport::TempDir dir;
    std::string path = dir.str() + "shot.png";
    ProcessResult run = runDesktop("--headless --frame 360x640 --frames 3 --screenshot " + path);
    EXPECT_EQ(run.code, 0) << run.output;
    auto shot = zen::Image::loadFile(path);
    ASSERT_TRUE(shot) << run.output;
    EXPECT_EQ(shot->width(), 360);
    EXPECT_EQ(shot->height(), 640);

    // The missing directory is not created for the picture, so the run has to fail.
    ProcessResult bad = runDesktop("--headless --frames 1 --screenshot " + dir.str() + "missing/dir/shot.png");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.output.find("cannot write the screenshot"), std::string::npos) << bad.output;
    EXPECT_EQ(runDesktop("--headless --screenshot").code, 2);
}

} // namespace
