/*
 * Runs a private PostgreSQL server from a temporary folder by calling its own command-line
 * programs. The constructor finds the programs, makes the folder, runs initdb and starts the
 * server; a step that fails leaves its reason in m_error and ends the set-up. Later calls build
 * shell commands from the same m_asUser, m_bin and m_dir, and clients connect through a socket
 * file in that folder. The destructor stops the server before deleting the folder.
 */
#include "support/PostgresCluster.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kPort = 5432; // only names the socket file in the cluster's own folder
constexpr const char* kUser = "zindrel";

// Gives what the command printed, without trailing newlines and spaces. The exit status is
// dropped, so a failed command that printed nothing looks like an empty answer.
std::string output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

} // namespace

PostgresCluster::PostgresCluster(bool durable) : m_durable(durable)
{
    m_bin = output("pg_config --bindir 2>/dev/null");
    if (m_bin.empty() || !std::filesystem::exists(m_bin + "/initdb")) {
        m_error = "no PostgreSQL server programs (pg_config --bindir: '" + m_bin + "')";
        return;
    }
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/zindrel-pg-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        m_error = "no temporary folder";
        return;
    }
    m_dir = pattern;
    if (geteuid() == 0) {
        // The server will not run as root: the cluster belongs to nobody.
        if (std::system(("chown nobody:nogroup " + m_dir).c_str()) != 0) {
            m_error = "cannot give the cluster's folder to nobody";
            return;
        }
        // Put in front of each server command, hence the trailing space; for other users it is not
        // set here.
        m_asUser = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    }
    if (run("initdb", "-D " + m_dir + "/data -U " + kUser + " -A trust -E UTF8 --no-sync --no-instructions") != 0) {
        m_error = "initdb failed (see " + m_dir + "/log)";
        return;
    }
    start();
}

PostgresCluster::~PostgresCluster()
{
    if (m_running) {
        // Immediate mode skips the clean shutdown, which costs nothing as the data is deleted
        // next.
        run("pg_ctl", "-D " + m_dir + "/data -m immediate -w stop");
    }
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

// Answers the program's exit code, or -1 if the shell did not exit normally. The command is not
// quoted, so spaces or shell characters in the arguments are read by the shell.
int PostgresCluster::run(const std::string& program, const std::string& arguments) const
{
    std::string command = m_asUser + m_bin + "/" + program + " " + arguments + " >>" + m_dir + "/log 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PostgresCluster::start()
{
    // An empty listen_addresses turns TCP off, so clusters in different folders can share one port
    // number.
    std::string options = "-k " + m_dir + " -c listen_addresses= -p " + std::to_string(kPort) +
                          " -c max_connections=200 -c shared_buffers=64MB";
    if (!m_durable) {
        options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
    }
    m_running = run("pg_ctl", "-D " + m_dir + "/data -l " + m_dir + "/server.log -w -t 30 -o \"" + options + "\" start") == 0;
    if (!m_running) {
        m_error = "the server did not start (see " + m_dir + "/server.log)";
    }
    return m_running;
}

// Fast mode ends open sessions and shuts down cleanly, and the folder stays, so start() can bring
// the same data back. After a failure m_running stays true and the destructor tries again.
bool PostgresCluster::stop()
{
    bool stopped = run("pg_ctl", "-D " + m_dir + "/data -m fast -w stop") == 0;
    m_running = !stopped;
    return stopped;
}

bool PostgresCluster::signalAll(int signal) const
{
    // The server's pid is the first line of its pid file; its children name it as their parent.
    std::ifstream pidFile(m_dir + "/data/postmaster.pid");
    pid_t server = 0;
    if (!m_running || !(pidFile >> server) || server <= 0) {
        return false;
    }
    std::vector<pid_t> processes{server};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const size_t close = line.rfind(')');
        // For "812 (postgres) S 790 ..." the scan after the bracket gives state S and parent 790;
        // if 790 is the server, atoi reads 812 from the line's start.
        int parent = 0;
        char state = 0;
        if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == server) {
            processes.push_back(static_cast<pid_t>(std::atoi(line.c_str())));
        }
    }
    bool ok = true;
    for (pid_t p : processes) {
        // kill comes before `ok` in the condition, so one failure does not keep the signal from
        // the rest.
        ok = kill(p, signal) == 0 && ok;
    }
    return ok;
}

bool PostgresCluster::freeze() { return signalAll(SIGSTOP); }

bool PostgresCluster::thaw() { return signalAll(SIGCONT); }

std::string PostgresCluster::createDatabase(const std::string& name)
{
    if (!m_running || run("createdb", "-h " + m_dir + " -p " + std::to_string(kPort) + " -U " + kUser + " " + name) != 0) {
        return {};
    }
    // The host is a folder, which makes the client library look for the socket file there.
    return "postgresql:///" + name + "?host=" + m_dir + "&port=" + std::to_string(kPort) + "&user=" + kUser;
}

// The statement stands in double quotes in a shell command, so it must not hold double quotes,
// backticks or dollar signs. A failure gives an empty string, as a result without rows does.
std::string PostgresCluster::query(const std::string& sql) const
{
    if (!m_running) {
        return {};
    }
    return output(m_asUser + m_bin + "/psql -h " + m_dir + " -p " + std::to_string(kPort) + " -U " + kUser +
                  " -d postgres -Atc \"" + sql + "\" 2>>" + m_dir + "/log");
}

bool PostgresCluster::checkpoint() const
{
    return m_running &&
           run("psql", "-h " + m_dir + " -p " + std::to_string(kPort) + " -U " + kUser + " -d postgres -c CHECKPOINT") == 0;
}

} // namespace testsupport
