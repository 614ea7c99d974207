// A throw-away PostgreSQL server for tests and benchmarks: a new cluster in a temporary folder,
// listening only on a Unix socket in that folder, run as an unprivileged user when the tests run
// as root (the server refuses root), stopped and removed when the object goes.
#pragma once

#include <string>

namespace testsupport {

class PostgresCluster {
public:
    // `durable` false turns fsync off: faster, for tests that never lose power.
    explicit PostgresCluster(bool durable = false);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // False (with the reason in error()) when the server could not be made or started.
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] const std::string& error() const { return m_error; }

    // A new empty database; its connection URI, or "" on failure.
    [[nodiscard]] std::string createDatabase(const std::string& name);

    // Writes every changed page out now, so that a benchmark's run does not pay for the load
    // before it (the cluster's user is its superuser).
    bool checkpoint() const;
    // The first column of the first row of a query on the server ("" on failure).
    [[nodiscard]] std::string query(const std::string& sql) const;

    // For outage tests: stops the server (connections break) and starts it again.
    bool stop();
    bool start();
    // For hang tests: stops every process of the server where it stands (SIGSTOP), so that
    // connections stay open and nothing answers, and lets them go on again (SIGCONT).
    bool freeze();
    bool thaw();

private:
    // Runs a server program as the cluster's user; its exit status.
    int run(const std::string& program, const std::string& arguments) const;
    // Sends the signal to the server and every process it started; false when there is none.
    bool signalAll(int signal) const;

    std::string m_dir;
    std::string m_bin;
    std::string m_asUser; // the prefix that drops root, or ""
    bool m_durable;
    bool m_running = false;
    std::string m_error;
};

} // namespace testsupport
