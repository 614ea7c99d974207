/*
 * Checks the script language in two stages: text is parsed into a list of commands, or refused
 * with an error naming file and line, and a player then sends those commands to the platform as
 * frames pass. The playback test records the frame in which each tap or key reaches a scene, so it
 * can check the timing as well as the content. The player does nothing until it is started, and it
 * reports its end through a callback.
 */
#include "ScriptPlayer.h"

#include "support/StageFixture.h"
#include "support/TestEnv.h"

#include "engine/Image.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using desktop::parseScript;
using desktop::ScriptCommand;

TEST(Script, ParsesEveryCommandAndSkipsCommentsAndBlankLines)
{
    std::string error;
    auto script = parseScript("# a bug report\r\n"
                              "tap 160, 320.5\r\n"
                              "\n"
                              "   type Ann Lee \n"
                              "key back\n"
                              "wait 1.5\n"
                              "screenshot /tmp/x.png\n"
                              "quit\n",
                              "steps.txt", error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->size(), 6u);
    const auto& s = *script;
    EXPECT_EQ(s[0].kind, ScriptCommand::Kind::Tap);
    EXPECT_EQ(s[0].line, 2);
    EXPECT_FLOAT_EQ(s[0].at.x, 160);
    EXPECT_FLOAT_EQ(s[0].at.y, 320.5f);
    EXPECT_EQ(s[1].text, "Ann Lee ") << "typed as it stands";
    EXPECT_EQ(s[1].line, 4);
    EXPECT_EQ(s[2].key, zen::KeyCode::Back);
    EXPECT_DOUBLE_EQ(s[3].seconds, 1.5);
    EXPECT_EQ(s[4].text, "/tmp/x.png");
    EXPECT_EQ(s[5].kind, ScriptCommand::Kind::Quit);
}

TEST(Script, AWrongLineIsAnErrorNamingItsLine)
{
    struct Case {
        const char* line;
        const char* says;
    } cases[] = {
        {"tap 160", "tap takes X,D"},
        {"tap a,b", "tap takes X,D"},
        {"tap 1,2,3", "tap takes X,D"},
        {"tap 1,nan", "tap takes X,D"},
        {"type", "type takes the text"},
        {"key home", "key takes back, enter"},
        {"wait", "wait takes seconds"},
        {"wait -1", "wait takes seconds"},
        {"wait 2s", "wait takes seconds"},
        {"screenshot", "screenshot takes"},
        {"quit now", "quit takes nothing"},
        {"tapp 1,2", "unknown command \"tapp\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        // The bad line follows a valid command and a comment, so it is the third line and the
        // error must start with "bug.txt:3: ". One bad line refuses the whole script, valid
        // commands included.
        auto script = parseScript(std::string("wait 1\n# fine so far\n") + c.line + "\nwait 1\n", "bug.txt", error);
        EXPECT_FALSE(script);
        EXPECT_EQ(error.rfind("bug.txt:3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(desktop::loadScript("/no/such/script.txt", error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

class ScriptPlayerTest : public testsupport::StageFixture {};

TEST_F(ScriptPlayerTest, CommandsGoOutInTheirFramesAndWaitsRunOnGameTime)
{
    auto scene = runScene();
    struct Seen {
        uint64_t frame;
        std::string what;
    };
    std::vector<Seen> seen;
    auto frame = [] { return zen::Stage::instance().getFrameCount(); };
    auto touches = zen::TouchListener::create();
    touches->onTouchStart = [&](const std::vector<zen::Touch*>& ts, zen::InputEvent&) {
        zen::Vec2 at = ts.front()->getLocation();
        seen.push_back({frame(), "tap " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y))});
    };
    auto keys = zen::KeyListener::create();
    keys->onKeyPressed = [&](zen::KeyCode code, zen::InputEvent&) {
        seen.push_back({frame(), "key " + std::to_string(static_cast<int>(code))});
    };
    zen::Stage::instance().getInputDispatcher().addTouchListener(touches, scene);
    zen::Stage::instance().getInputDispatcher().addKeyListener(keys, scene);

    testsupport::TempDir dir;
    std::string error;
    auto commands = parseScript("tap 100,40\nkey back\nwait 0.5\nscreenshot " + dir.str() +
                                    "shot.png\nkey enter\nwait 1\n",
                                "s", error);
    ASSERT_TRUE(commands) << error;
    desktop::ScriptPlayer player(std::move(*commands), platform());
    int finished = 0;
    player.onFinished = [&] { ++finished; };
    player.start();
    step(2);
    ASSERT_EQ(seen.size(), 2u);
    // The script's 40 counts down from the top while the touch location counts up from the bottom:
    // 640 - 40 = 600.
    EXPECT_EQ(seen[0].what, "tap 100,600") << "d is measured from the top of the 640-unit layout";
    EXPECT_EQ(seen[1].what, "key 6");
    // With no wait between them, both commands go out in the same frame.
    EXPECT_EQ(seen[0].frame, seen[1].frame);
    // This makes 31 frames in all. The tap came in the second, so Enter is due 30 later, in the
    // 32nd, which the next two steps cover.
    step(29);
    EXPECT_EQ(seen.size(), 2u) << "half a second of game time not yet passed";
    step(2);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].what, "key 35");
    EXPECT_EQ(seen[2].frame - seen[0].frame, 30u) << "half a second at 60 frames a second";
    EXPECT_TRUE(zen::Image::loadFile(dir.str() + "shot.png"));
    EXPECT_FALSE(player.isFinished());
    // The final wait of 1 second also counts before the script is finished; 1.1 seconds passes it
    // with a small margin.
    platform().stepSeconds(1.1);
    EXPECT_TRUE(player.isFinished());
    step(3);
    // Further frames after the end must not call onFinished again.
    EXPECT_EQ(finished, 1);
}

} // namespace
