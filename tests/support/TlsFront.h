// A throw-away TLS front for tests: a certificate authority and a certificate for 127.0.0.1 made
// for the occasion, and nginx from the system serving the project's own site file
// (deploy/nginx/zindrel-ranking.conf) on a free loopback port over the given upstream ports. Runs
// unprivileged (as nobody when the tests run as root) and stops when the object goes.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class TlsFront {
public:
    explicit TlsFront(const std::vector<int>& upstreamPorts);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    [[nodiscard]] bool running() const { return m_pid > 0; }
    [[nodiscard]] const std::string& error() const { return m_error; }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    // The authority that signed the front's certificate (PEM).
    [[nodiscard]] std::string caFile() const { return m_dir + "/ca.pem"; }
    // What nginx wrote to its error log.
    [[nodiscard]] std::string log() const;

private:
    bool makeCertificates();
    bool writeConfig(const std::vector<int>& upstreamPorts);
    bool startNginx();

    std::string m_dir;
    std::string m_asUser; // the prefix that drops root, or ""
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_error;
};

} // namespace testsupport
