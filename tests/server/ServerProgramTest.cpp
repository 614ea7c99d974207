// The service's program as an operator runs it: its options on the command line and in a file, its
// errors, and its log file opened again on SIGHUP.
#include "server/RankingServer.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the server binary as a separate process and judges it by what shows on the outside: exit
// status, standard error, log file and HTTP answers. run() is for command lines that end by
// themselves and waits for the exit. Program keeps a server going in the background, learns its
// port from its standard output and ends it with SIGTERM. Both send standard error to a file,
// which readAll() fetches for the checks; a file that cannot be opened reads as empty text.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program started with `args`; its port as it printed it, its standard error in a file.
class Program {
public:
    Program(const std::vector<std::string>& args, const std::string& errFile)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            FILE* err = std::fopen(errFile.c_str(), "w");
            dup2(fileno(err), STDERR_FILENO);
            std::vector<char*> argv = {const_cast<char*>(ZINDREL_SERVER_PATH)};
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(ZINDREL_SERVER_PATH, argv.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers or
            // flushing the stream buffers that the child has inherited from the test program.
            _exit(127);
        }
        // The parent must give up its own copy of the write end. Otherwise the read below would
        // never see the end of the pipe if the program quits without printing a port, and the test
        // would hang.
        close(fds[1]);
        char line[32] = {};
        // Blocks until the program prints something or quits. One byte is left over so that the
        // zeroed buffer stays terminated for atoi; a port of 0 then means that the start failed.
        ssize_t n = read(fds[0], line, sizeof line - 1);
        close(fds[0]);
        m_port = n > 0 ? std::atoi(line) : 0;
    }
    ~Program() { stop(); }

    [[nodiscard]] int port() const { return m_port; }
    void signal(int number) const { kill(m_pid, number); }
    int stop()
    {
        // Makes a second call, such as the destructor's after an explicit stop(), return the
        // remembered status. It also keeps -1 away from kill, which takes it as every process the
        // caller may signal.
        if (m_pid <= 0) {
            return m_status;
        }
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    int m_status = -1;
};

// The command goes through the shell, which splits args at blanks, so a path with a blank in it
// would fall apart.
int run(const std::string& args, const std::string& errFile)
{
    int status = std::system((std::string(ZINDREL_SERVER_PATH) + " " + args + " >/dev/null 2>" + errFile).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServerProgram, RefusesABadCommandLineOrConfigWithItsReason)
{
    testsupport::TempDir dir;
    const std::string err = dir.str() + "err";
    std::ofstream(dir.str() + "unknown.conf") << "port = 0\ndb = \":memory:\"\nworkerz = 4\n";
    // The bad value is in the file under workers, but the message is expected to name --workers,
    // the option's command-line form.
    std::ofstream(dir.str() + "range.conf") << "port = 0\ndb = \":memory:\"\nworkers = 0\n";
    struct Case {
        std::string args;
        std::string named; // what the message must mention
    } cases[] = {
        {"--db :memory:", "--port"},
        {"--port 0", "--db"},
        {"--port 70000 --db :memory:", "--port"},
        {"--port 0 --db :memory: --bogus", "--bogus"},
        {"--port 0 --db :memory: --durable maybe", "--durable"},
        {"--config " + dir.str() + "unknown.conf", "workerz"},
        {"--config " + dir.str() + "range.conf", "--workers"},
        {"--config " + dir.str() + "missing.conf", "missing.conf"},
        {"--port 0 --db :memory: --metrics-from 10.0.0.0/40", "10.0.0.0/40"},
        {"--port 0 --db :memory: --log " + dir.str() + "no/such/dir/log", "no/such/dir/log"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(run(c.args, err), 0) << c.args;
        std::string message = readAll(err);
        EXPECT_NE(message.find(c.named), std::string::npos) << c.args << ": " << message;
        EXPECT_EQ(message.rfind("zindrel-ranking-server: ", 0), 0u) << message;
    }
    EXPECT_EQ(run("--version", err), 0);
}

TEST(ServerProgram, TakesItsOptionsFromAFileAndReopensItsLogOnHangUp)
{
    testsupport::TempDir dir;
    const std::string log = dir.str() + "access.log";
    std::ofstream(dir.str() + "service.conf") << "# one instance\nport = 0\ndb = \"" << dir.str()
                                               << "ranking.db\"\nregistrations-per-minute = 1\nlog = \"" << log
                                               << "\"\nmetrics-from = [\"127.0.0.1\", \"::1\"]\n";
    Program program({"--config", dir.str() + "service.conf", "--workers", "2"}, dir.str() + "err");
    ASSERT_GT(program.port(), 0) << readAll(dir.str() + "err");

    httplib::Client client("127.0.0.1", program.port());
    const char* type = "application/x-www-form-urlencoded";
    auto first = client.Post(zsrv::kRegisterPath, "uuid=a&name=Ann", type);
    auto second = client.Post(zsrv::kRegisterPath, "uuid=b&name=Bob", type);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(second->status, 429) << "the file's limit of one a minute";
    auto metrics = client.Get(zsrv::kMetricsPath);
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);

    // Renaming does not disturb a file that is open: the program goes on writing to the same one
    // under its new name until SIGHUP makes it open the configured path again.
    ASSERT_EQ(std::rename(log.c_str(), (log + ".1").c_str()), 0);
    program.signal(SIGHUP);
    // The program is still there and writes to a new file; it may take a moment to see the signal,
    // so the first of these requests can still land in the old one.
    std::string fresh;
    // Ends as soon as the new file has text in it, and after 100 rounds with 20 milliseconds of
    // sleep each at the latest.
    for (int i = 0; i < 100 && fresh.empty(); ++i) {
        auto health = client.Get(zsrv::kHealthPath);
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200);
        fresh = readAll(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(fresh.find(" GET /healthz 200 "), std::string::npos) << fresh;
    std::string old = readAll(log + ".1");
    // The refused registration from before the rename must still be in the old file, so reopening
    // has not cost any of the earlier log its place.
    EXPECT_NE(old.find(" POST /dravik/register.php 429 "), std::string::npos) << old;
    EXPECT_EQ(program.stop(), 0);
}

} // namespace
