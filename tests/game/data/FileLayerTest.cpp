/*
 * Follows a record to disk and back. MessagepackUtil goes through FileDispatcher, which passes the
 * bytes to the installed file interface; FileInterfaceEngine stores a 4-byte length and then the
 * data, enciphered in blocks of 8. The dispatcher is one shared object, so replacing its interface
 * affects whatever uses it afterwards. Two tests fork a child process to break off a save and
 * check that a usable record remains. The last tests cover the launch, which installs the
 * interface, and the choice of the save directories.
 */
#include "SaveFixture.h"
#include "support/GameHarness.h"

#include "data/DataPlayer.h"
#include "data/FileDispatcher.h"
#include "data/FileInterfaceEngine.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the first four bytes, lowest first, so 9, 0, 0, 0 gives 9. There is no size check, so the
// caller must have made sure that four bytes exist.
uint32_t storedLength(const std::vector<uint8_t>& file)
{
    return uint32_t(file[0]) | (uint32_t(file[1]) << 8) | (uint32_t(file[2]) << 16) |
           (uint32_t(file[3]) << 24);
}

} // namespace

using FileLayer = SaveFixture;

TEST_F(FileLayer, FileIsLengthThenWholeBlocks)
{
    // The size is 4 plus the length rounded up to a multiple of 8: 9 bytes take 16 and make a file
    // of 20, while no data leaves just the 4 length bytes.
    const std::pair<uint32_t, size_t> cases[] = {{0, 4}, {1, 12}, {8, 12}, {9, 20}, {13, 20}, {16, 20}};
    for (const auto& [n, fileSize] : cases) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> data(n);
        for (uint32_t i = 0; i < n; ++i) {
            data[i] = uint8_t(0x40 + i);
        }
        // Saving takes any pointer for zero bytes; use a valid one.
        uint8_t dummy = 0;
        ASSERT_TRUE(FileDispatcher::getInstance().Save(n ? data.data() : &dummy, n, path("f")));
        std::vector<uint8_t> file = readFile(path("f"));
        ASSERT_EQ(file.size(), fileSize);
        EXPECT_EQ(storedLength(file), n);

        uint32_t size = 12345;
        std::unique_ptr<uint8_t[]> loaded = FileDispatcher::getInstance().Load(path("f"), size);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(size, n);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), loaded.get()));
        // The returned buffer holds whole blocks and can be longer than the reported size: with 13
        // bytes of data, bytes 13 to 15 are there and are zero.
        for (size_t i = n; i < fileSize - 4; ++i) {
            EXPECT_EQ(loaded[i], 0) << "padding " << i;
        }
    }
}

TEST_F(FileLayer, MalformedFilesLoadAsAbsent)
{
    std::vector<uint8_t> good = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> tooLong = good;
    tooLong[0] = 9; // length beyond the data
    std::vector<uint8_t> huge = good;
    // Makes the length 0x80000008, which would be negative in a signed 32-bit integer, so a signed
    // comparison with the file size would let it through.
    huge[3] = 0x80;
    // In "partial block" the length of 7 agrees with the 7 bytes that follow, yet the file is
    // refused because the data is not a whole number of blocks.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"three bytes", {1, 0, 0}},
        {"five bytes", {1, 0, 0, 0, 9}},
        {"partial block", {7, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}},
        {"length past the data", tooLong},
        {"length far past the data", huge},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeFile(path("bad"), bytes);
        // The odd start value shows that a failed load leaves the caller's size untouched.
        uint32_t size = 777;
        EXPECT_EQ(FileDispatcher::getInstance().Load(path("bad"), size), nullptr);
        EXPECT_EQ(size, 777u);
    }
    uint32_t size = 0;
    EXPECT_EQ(FileDispatcher::getInstance().Load(path("missing"), size), nullptr);
    writeFile(path("good"), good);
    // The unchanged bytes do load, so the failures above come from the damage. They were never
    // enciphered, which shows that a load checks the layout and not the content.
    EXPECT_NE(FileDispatcher::getInstance().Load(path("good"), size), nullptr);
    EXPECT_EQ(size, 8u);
}

TEST_F(FileLayer, OtherKeyCannotReadTheData)
{
    const uint8_t data[] = {0x93, 0x00, 0x01, 0xa0};
    // Used directly and not installed, so the dispatcher keeps its own key and the same file can
    // be read with both.
    FileInterfaceEngine other("another key text");
    ASSERT_TRUE(other.Save(data, sizeof data, path("f")));
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> mine = FileDispatcher::getInstance().Load(path("f"), size);
    ASSERT_NE(mine, nullptr); // the layout is fine; the bytes are not
    EXPECT_NE(0, std::memcmp(mine.get(), data, sizeof data));
    std::unique_ptr<uint8_t[]> theirs = other.Load(path("f"), size);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(0, std::memcmp(theirs.get(), data, sizeof data));
}

TEST_F(FileLayer, NothingInstalledLoadsNothingAndSavesNothing)
{
    // Without an interface the dispatcher has to return failure instead of following a null
    // pointer, and MessagepackUtil must pass that failure on.
    FileDispatcher::getInstance().SetInterface(nullptr);
    const uint8_t data[] = {0x90};
    EXPECT_FALSE(FileDispatcher::getInstance().Save(data, 1, path("f")));
    EXPECT_FALSE(std::filesystem::exists(path("f")));
    DataPlayer player;
    player.bestTime = 5;
    EXPECT_FALSE(MessagepackUtil<DataPlayer>::Save(player, path("p")));
    uint32_t size = 0;
    EXPECT_EQ(FileDispatcher::getInstance().Load(path("f"), size), nullptr);
}

TEST_F(FileLayer, UnwritableDirectoryFailsAndKeepsNothing)
{
    const uint8_t data[] = {0x90};
    // Missing parent directories are not created. The next two calls are refused for a null
    // pointer with a length above zero and for an empty path.
    EXPECT_FALSE(FileDispatcher::getInstance().Save(data, 1, path("no/such/dir/f")));
    EXPECT_FALSE(FileDispatcher::getInstance().Save(nullptr, 1, path("f")));
    EXPECT_FALSE(FileDispatcher::getInstance().Save(data, 1, ""));
}

// A save that cannot write its whole file (here: the file-size limit stops it after 8 bytes)
// reports failure and leaves the previous file as it was.
TEST_F(FileLayer, SaveFailingPartWayKeepsTheOldFile)
{
    DataPlayer player;
    player.bestTime = 41234;
    player.reservedText = "old";
    ASSERT_TRUE(MessagepackUtil<DataPlayer>::Save(player, path("PlayLayer_0")));
    const std::vector<uint8_t> before = readFile(path("PlayLayer_0"));

    // The size limit is set in a child because it holds for a whole process, and a lowered hard
    // limit cannot normally be raised again.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. When it is ignored, the write returns an error
        // instead and Save gets the chance to report it.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        DataPlayer bigger;
        bigger.bestTime = 1;
        bigger.reservedText = std::string(200, 'x');
        bool saved = MessagepackUtil<DataPlayer>::Save(bigger, path("PlayLayer_0"));
        // Status 0 means that the save failed, as it should. _exit skips the exit handlers and
        // buffered output that the child inherited from the test process.
        _exit(saved ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this must hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short save reported success";

    EXPECT_EQ(readFile(path("PlayLayer_0")), before);
    EXPECT_FALSE(std::filesystem::exists(path("PlayLayer_0.tmp")));
    DataPlayer loaded;
    ASSERT_TRUE(MessagepackUtil<DataPlayer>::Load(path("PlayLayer_0"), loaded));
    EXPECT_EQ(loaded.bestTime, 41234);
    EXPECT_EQ(loaded.reservedText, "old");
}

// A process killed at any moment of a run of saves leaves a record that loads, holding one of
// the values it saved. The child reports each finished save through a pipe so that the kill
// lands at a different point of the run each round.
TEST_F(FileLayer, KilledDuringSavesLeavesOldOrNewRecord)
{
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            DataPlayer player;
            for (int i = 1;; ++i) {
                player.bestTime = i;
                // The text follows from the number, so a loaded record can be checked by itself:
                // for 100 it is 3 letters, since 100 % 97 is 3, and each is 'w', since 100 % 26 is
                // 22.
                player.reservedText.assign(size_t(i % 97), char('a' + i % 26));
                if (!MessagepackUtil<DataPlayer>::Save(player, path("PlayLayer_0"))) {
                    _exit(3);
                }
                char tick = 1;
                if (write(pipeFds[1], &tick, 1) != 1) {
                    _exit(4);
                }
            }
        }
        // The parent must give up its copy of the write end, or read would wait forever if the
        // child ended early.
        close(pipeFds[1]);
        int acknowledged = 0;
        char tick = 0;
        while (acknowledged < round && read(pipeFds[0], &tick, 1) == 1) {
            ++acknowledged;
        }
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so that nothing changes the file while it is loaded
        // below.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(pipeFds[0]);
        ASSERT_EQ(acknowledged, round) << "the child stopped saving on its own";

        DataPlayer loaded;
        loaded.bestTime = -1;
        ASSERT_TRUE(MessagepackUtil<DataPlayer>::Load(path("PlayLayer_0"), loaded));
        // A tick is sent after its save has finished, so the record is at least as new as the
        // round. It can be newer, because the child goes on saving until the kill arrives.
        EXPECT_GE(loaded.bestTime, round);
        EXPECT_EQ(loaded.reservedText,
                  std::string(size_t(loaded.bestTime % 97), char('a' + loaded.bestTime % 26)));
        // A leftover record with a high number could pass the next round's checks even if that
        // round's saves had been lost.
        std::filesystem::remove(path("PlayLayer_0"));
    }
}

// The launch installs the engine file layer: records saved afterwards land in the data directory.
TEST(FileLayerLaunch, LaunchInstallsTheEngineFileLayer)
{
    // Clears any interface left by an earlier test, so that the one found below was installed by
    // the launch.
    FileDispatcher::getInstance().SetInterface(nullptr);
    testsupport::GameHarness game;
    ASSERT_TRUE(game.launched());
    ASSERT_NE(dynamic_cast<FileInterfaceEngine*>(FileDispatcher::getInstance().GetInterface()), nullptr);
    DataPlayer player;
    player.bestTime = 27182;
    ASSERT_TRUE(MessagepackUtil<DataPlayer>::Save(player, SaveDirectory::Writable() + "PlayLayer_0"));
    DataPlayer back;
    // Saving by one path and loading by the other shows that Writable() names the harness's data
    // directory.
    ASSERT_TRUE(MessagepackUtil<DataPlayer>::Load(game.dataDir().str() + "PlayLayer_0", back));
    EXPECT_EQ(back.bestTime, 27182);
    FileDispatcher::getInstance().SetInterface(nullptr);
}

TEST(SaveDirectories, DesktopDefaultFollowsXdgThenHome)
{
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // The text is copied because setenv and unsetenv may invalidate the pointers returned by
    // getenv.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const std::string savedHome = oldHome ? oldHome : "";
    struct Case {
        const char* xdg; // null: unset
        const char* home;
        const char* expected;
    };
    // An empty XDG value counts as unset, a slash at the end is not doubled, and with neither
    // variable set the result is an empty string.
    const Case cases[] = {
        {"/xdg/data", "/home/mio", "/xdg/data/zindrel/"},
        {"/xdg/data/", "/home/mio", "/xdg/data/zindrel/"},
        {"relative/dir", "/home/mio", "/home/mio/.local/share/zindrel/"}, // relative XDG paths are ignored
        {"", "/home/mio", "/home/mio/.local/share/zindrel/"},
        {nullptr, "/home/mio/", "/home/mio/.local/share/zindrel/"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(SaveDirectory::DesktopDefault(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    // The old pointers now tell just whether a variable was set; the text to restore comes from
    // the copies.
    oldXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");

    SaveDirectory::SetLegacy("/old/place");
    // A missing final slash is added, but an empty path stays empty and does not become the root
    // directory. The test ends with the empty path, so no legacy directory is left set.
    EXPECT_EQ(SaveDirectory::Legacy(), "/old/place/");
    SaveDirectory::SetLegacy("");
    EXPECT_EQ(SaveDirectory::Legacy(), "");
}
