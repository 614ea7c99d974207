/*
 * Tests the save tool at two levels. Most cases call savetool::run in this process with captured
 * streams and check the status, the text and the bytes left on disk; the last two start the built
 * program, for what depends on the user's rights or on its command line. The files lie in a
 * temporary folder belonging to the test, usually written by the tool's own `set` and then read
 * back, damaged or made unusable. Throughout, status 0 is success, 1 a problem with a file and 2
 * bad arguments.
 */
#include "save/SaveTool.h"

#include "data/DataDravikManager.h"
#include "data/DataPlayer.h"
#include "data/FileDispatcher.h"
#include "data/FileInterfaceEngine.h"
#include "data/MessagepackUtil.h"
#include "engine/FileUtils.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs one command line without the program's name in front: the first argument is the subcommand.
Result tool(std::vector<std::string> args)
{
    std::ostringstream out;
    std::ostringstream err;
    int status = savetool::run(args, out, err);
    return {status, out.str(), err.str()};
}

// Binary mode, so that two readings can be compared byte for byte. A missing file reads as "".
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// gtest builds a new fixture object for each test, so each starts with an empty folder that goes
// away with it.
class SaveTool : public ::testing::Test {
protected:
    // The base name matters: the tool accepts known record names such as "System" and refuses
    // others such as "Savegame".
    [[nodiscard]] std::string file(const char* name) const { return m_dir.str() + name; }
    testsupport::TempDir m_dir;
};

// What the tool writes is what the game reads, through the same record code.
TEST_F(SaveTool, SetWritesWhatTheGameLoads)
{
    Result r = tool({"set", file("Dravik"), "name=Mio", "password=hunter2", "uuid=device-1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << "the password is masked";

    // The game side has to be set up first: getData() is read straight after construction with no
    // separate load call, so the folder and the file interface must be in place before `game`
    // exists.
    zen::FileUtils::instance().setWritablePath(m_dir.str());
    FileInterfaceEngine::Install();
    DataDravikManager game;
    EXPECT_EQ(game.getData().name, "Mio");
    EXPECT_EQ(game.getData().password, "hunter2");
    EXPECT_EQ(game.getData().uuid, "device-1");
    // The dispatcher is shared and outlives this test, so the interface is taken out again before
    // other tests run.
    FileDispatcher::getInstance().SetInterface(nullptr);

    // A second set changes only the named field.
    ASSERT_EQ(tool({"set", file("Dravik"), "name=Ren"}).status, 0);
    r = tool({"show", file("Dravik"), "--show-secrets"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\": \"Ren\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"password\": \"hunter2\""), std::string::npos) << r.out;
}

TEST_F(SaveTool, DumpShowsEveryRecordAndReportsProblemsPerFile)
{
    // The quote, backslash and line break in reservedText must each come out escaped in the dump.
    ASSERT_EQ(tool({"set", file("PlayLayer_0"), "bestTime=31415", "reservedText=a\"b\\c\n"}).status, 0);
    ASSERT_EQ(tool({"set", file("System"), "seVolume=0.5", "lang=3"}).status, 0);
    ASSERT_EQ(tool({"set", file("Dravik"), "password=pw", "uuid=device-7"}).status, 0);
    // Too broken to be read as a record; the dump must give it an error entry and still show the
    // other files.
    std::ofstream(file("RankingData_0"), std::ios::binary) << "garbage!";

    Result r = tool({"dump", "--data", m_dir.str()});
    EXPECT_EQ(r.status, 1) << "a damaged file is a failure, after everything is shown";
    // Matched as one block, so the order of the fields, the commas and the untouched `reserved` at
    // 0 are checked too.
    const std::string expectedPlayer = "  \"PlayLayer_0\": {\n"
                                       "    \"reserved\": 0,\n"
                                       "    \"bestTime\": 31415,\n"
                                       "    \"reservedText\": \"a\\\"b\\\\c\\n\"\n"
                                       "  }\n";
    EXPECT_NE(r.out.find(expectedPlayer), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"seVolume\": 0.5,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"lang\": 3,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"RankingData_0\": {\n    \"error\": "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"password\": \"<hidden>\""), std::string::npos) << r.out;
    // Without --show-secrets a uuid is cut to its first four characters, "device-7" to "devi…",
    // while a password is hidden whole.
    EXPECT_NE(r.out.find("\"uuid\": \"devi…\""), std::string::npos) << r.out;

    r = tool({"dump", "--data", m_dir.str(), "--show-secrets"});
    EXPECT_NE(r.out.find("\"password\": \"pw\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"uuid\": \"device-7\""), std::string::npos) << r.out;

    testsupport::TempDir empty;
    r = tool({"dump", "--data", empty.str()});
    EXPECT_EQ(r.status, 0) << "nothing saved yet is not an error";
    EXPECT_NE(r.out.find("\"System\": {\n    \"error\": \"no such file\"\n  }"), std::string::npos) << r.out;
}

TEST_F(SaveTool, OtherKeys)
{
    ASSERT_EQ(tool({"set", file("PlayLayer_0"), "bestTime=100", "--key", "another key"}).status, 0);
    Result r = tool({"show", file("PlayLayer_0")});
    EXPECT_EQ(r.status, 1);
    // This call was not given a key, so the words "another key" can only be the tool's own
    // explanation of the failure.
    EXPECT_NE(r.err.find("another key"), std::string::npos) << r.err;
    r = tool({"show", file("PlayLayer_0"), "--key", "another key"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"bestTime\": 100,"), std::string::npos);
}

// Bad arguments and bad values change nothing on disk.
TEST_F(SaveTool, RejectsBadInputAndLosesNothing)
{
    ASSERT_EQ(tool({"set", file("System"), "lang=1"}).status, 0);
    ASSERT_EQ(tool({"set", file("RankingData_0"), "score=5000"}).status, 0);
    // Both files are kept as bytes, to prove after all the rejected calls that none of them wrote
    // anything.
    const std::string system = readAll(file("System"));
    const std::string ranking = readAll(file("RankingData_0"));

    // Each row must end with status 2 and a message. The rows go from missing or surplus arguments
    // through unknown file names to malformed fields and values out of range. 2147483648 and
    // 9223372036854775808 are one past the largest 32-bit and 64-bit signed integers. The last row
    // has a valid field before the bad one, so a tool that wrote field by field would be caught.
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"frobnicate"},
        {"dump", "extra"},
        {"dump", "--data"},
        {"show"},
        {"show", file("System"), file("Dravik")},
        {"set", file("System")},
        {"show", file("System"), "--colour"},
        {"show", file("Savegame")},
        {"show", file("RankingData_1")},
        {"show", file("PlayLayer_00")},
        {"set", file("System"), "lang"},
        {"set", file("System"), "=1"},
        {"set", file("System"), "language=1"},
        {"set", file("System"), "lang=4"},
        {"set", file("System"), "lang=-1"},
        {"set", file("System"), "lang=one"},
        {"set", file("System"), "seVolume=1.5"},
        {"set", file("System"), "bgmVolume=nan"},
        {"set", file("System"), "playCount=2147483648"},
        {"set", file("System"), "playCount=1.5"},
        {"set", file("System"), "playCount= 1"},
        {"set", file("RankingData_0"), "loadTime=9223372036854775808"},
        {"set", file("RankingData_0"), "needSubmit=2"},
        {"set", file("System"), "reviewCount=3", "gameKind=x"},
    };
    for (const auto& args : usage) {
        std::string joined;
        for (const auto& a : args) {
            joined += a + " ";
        }
        Result r = tool(args);
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_FALSE(r.err.empty()) << joined;
    }
    EXPECT_EQ(readAll(file("System")), system);
    EXPECT_EQ(readAll(file("RankingData_0")), ranking);

    // A damaged file is not replaced by defaults.
    std::ofstream(file("PlayLayer_0"), std::ios::binary) << "1234";
    Result r = tool({"set", file("PlayLayer_0"), "bestTime=1"});
    // Status 1, not 2: the arguments are fine and the file is at fault.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readAll(file("PlayLayer_0")), "1234");
    EXPECT_EQ(tool({"show", file("Dravik")}).status, 1) << "missing file";
}

// A directory or file the tool cannot use is named with what is wrong with it, and never aborts
// the program (the filesystem calls used to throw out of main).
TEST_F(SaveTool, BadDirectoriesAndFilesEachGetTheirOwnMessage)
{
    namespace fs = std::filesystem;
    const std::string loop = m_dir.str() + "loop";
    // The link points at itself, so resolving it fails with an error of its own, different from a
    // missing file.
    fs::create_symlink(loop, loop);
    const std::string plainFile = m_dir.str() + "plain";
    std::ofstream(plainFile) << "x";
    // Separate folders, so that each dump meets one kind of trouble and its message cannot come
    // from the other.
    testsupport::TempDir withLoop;
    fs::create_symlink(withLoop.str() + "System", withLoop.str() + "System");
    testsupport::TempDir withDirectory;
    fs::create_directory(withDirectory.str() + "Dravik");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message; // in the standard output or the error stream
    };
    const Case cases[] = {
        {"a data directory that is a loop of links", {"dump", "--data", loop}, 1, "a loop of symbolic links"},
        {"a data directory that is a file", {"dump", "--data", plainFile}, 1, "not a directory"},
        {"a save file that is a loop of links", {"dump", "--data", withLoop.str()}, 1, "a loop of symbolic links"},
        {"a save file that is a directory", {"dump", "--data", withDirectory.str()}, 1, "a directory, not a save file"},
        {"show of a loop of links", {"show", withLoop.str() + "System"}, 1, "a loop of symbolic links"},
        {"set over a directory", {"set", withDirectory.str() + "Dravik", "name=x"}, 1, "not changed"},
    };
    for (const Case& c : cases) {
        Result r = tool(c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << c.what << ": " << r.out << r.err;
    }
    // The refused `set` must not have put a file in the directory's place.
    EXPECT_TRUE(fs::is_directory(withDirectory.str() + "Dravik"));
}

// Permissions do not bind root, so the program runs as an unprivileged user when the tests do not.
TEST_F(SaveTool, AnUnsearchableDataDirectoryIsPermissionDenied)
{
    namespace fs = std::filesystem;
    // The file has to exist before the folder is closed; otherwise "no such file" would be a true
    // answer and the last check would prove nothing.
    ASSERT_EQ(tool({"set", file("PlayLayer_0"), "bestTime=5"}).status, 0);
    fs::permissions(m_dir.path(), fs::perms::none);
    std::string command = std::string(ZINDREL_TOOL_PATH) + " save dump --data " + m_dir.str() + " 2>&1";
    if (geteuid() == 0) {
        command = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + command;
    }
    std::string printed;
    // Stays -1 if popen fails, which WIFEXITED does not count as a normal exit, so the assertion
    // below fails rather than reading a made-up status.
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // Reads to the end before pclose, so the program cannot block on a full pipe or lose
        // output.
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
            printed.append(buffer, n);
        }
        status = pclose(pipe);
    }
    // Restored before the first assertion: a failing ASSERT leaves the test at once, and the
    // folder could then not be emptied and removed.
    fs::permissions(m_dir.path(), fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status)) << printed;
    EXPECT_EQ(WEXITSTATUS(status), 1) << printed;
    EXPECT_NE(printed.find("permission denied"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("no such file"), std::string::npos) << printed;
}

TEST_F(SaveTool, ProgramDispatchesSubcommands)
{
    const std::string tool = ZINDREL_TOOL_PATH;
    const std::string out = m_dir.str() + "out.txt";
    // Gives the exit status, or -1 when the shell did not exit normally. Each run overwrites
    // out.txt, so readAll(out) shows the latest run alone.
    auto run = [&](const std::string& args) {
        int status = std::system((tool + " " + args + " >" + out + " 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("save set " + file("PlayLayer_0") + " bestTime=777"), 0);
    EXPECT_EQ(run("save show " + file("PlayLayer_0")), 0);
    EXPECT_NE(readAll(out).find("\"bestTime\": 777"), std::string::npos) << readAll(out);
    EXPECT_EQ(run("nosuch"), 2);
    EXPECT_NE(readAll(out).find("unknown subcommand"), std::string::npos);
    EXPECT_EQ(run(""), 2);
    for (const char* help : {"save --help", "ranking --help", "--help"}) {
        EXPECT_EQ(run(help), 0) << help;
        EXPECT_NE(readAll(out).find("Usage: zindrel-tool"), std::string::npos) << help;
        // The order of redirections matters: standard error goes to the pipe first, then standard
        // output to /dev/null, so grep sees only errors. With nothing to read grep exits with 1,
        // which std::system returns as the wait status 1 * 256 = 256.
        EXPECT_EQ(std::system((tool + " " + help + " 2>&1 >/dev/null | grep -q .").c_str()), 256)
            << help << " prints its usage on standard output only";
    }
}
