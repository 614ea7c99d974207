/*
 * Puts a real nginx with a fresh certificate in front of the given ports for the life of one
 * object. The constructor makes a private folder, has openssl fill it with an authority and a
 * signed certificate, rewrites the project's site file to fit the folder and a free port, then
 * starts nginx and waits until it answers. A failing step leaves its reason in m_error and m_pid
 * unset, which is what running() looks at. The destructor stops the process before it removes the
 * folder.
 */
#include "support/TlsFront.h"

#include <zindrel/Settings.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A file that cannot be opened reads as "", which writeConfig uses to notice a missing site file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A port of 127.0.0.1 that was free a moment ago.
int freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port in `address` is still 0 here, so bind lets the kernel pick one and getsockname
    // tells which. If either call fails, the result is 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Startup probe: true once something accepts a connection on the loopback port, with no TLS
// handshake.
bool connects(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Ask running() for the outcome, not error(): a failed first attempt leaves its message in m_error
// even when the second succeeds.
TlsFront::TlsFront(const std::vector<int>& upstreamPorts)
{
    char pattern[] = "/tmp/zindrel-tls-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        m_error = "no temporary folder";
        return;
    }
    m_dir = pattern;
    if (geteuid() == 0) {
        m_asUser = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    }
    if (!makeCertificates()) {
        return;
    }
    // The port is chosen before nginx binds it; another process may take it in between.
    for (int attempt = 0; attempt < 3 && m_pid <= 0; ++attempt) {
        // The port is written into the configuration, so each attempt picks a new one and writes
        // the files again.
        m_port = freePort();
        if (writeConfig(upstreamPorts)) {
            startNginx();
        }
    }
}

TlsFront::~TlsFront()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGQUIT);
        int status = 0;
        // SIGQUIT asks nginx to finish its open requests; it gets 100 waits of 20 ms, about 2
        // seconds, before it is killed.
        for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // If the loop has already reaped the process, waitpid gives -1 here, not 0, so SIGKILL is
        // sent only to a child that still runs.
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

std::string TlsFront::log() const { return readFile(m_dir + "/error.log"); }

// Three openssl runs that build on each other: a self-signed authority, a key and signing request
// for the front, and the front's certificate signed by that authority. Their output is gathered in
// openssl.log, which becomes the error text if one fails.
bool TlsFront::makeCertificates()
{
    const std::string d = m_dir + "/";
    // Clients that connect by address check it against the IP entry of subjectAltName, so the
    // common name alone would not do. The temporary stream closes at the end of the statement,
    // before openssl reads the file.
    std::ofstream(d + "ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n";
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string commands[] = {
        "openssl req -x509 " + key + "-keyout " + d + "ca.key -out " + d + "ca.pem -days 2 -subj '/CN=zindrel test authority'",
        "openssl req " + key + "-keyout " + d + "front.key -out " + d + "front.csr -subj '/CN=127.0.0.1'",
        "openssl x509 -req -in " + d + "front.csr -CA " + d + "ca.pem -CAkey " + d + "ca.key -CAcreateserial -out " + d +
            "front.pem -days 2 -extfile " + d + "ext",
    };
    for (const std::string& command : commands) {
        if (std::system((command + " >>" + d + "openssl.log 2>&1").c_str()) != 0) {
            m_error = "openssl failed: " + readFile(d + "openssl.log");
            return false;
        }
    }
    // mkdtemp makes the folder for its owner alone, here root, so nginx running as nobody could
    // not enter it without this.
    if (!m_asUser.empty() && std::system(("chown -R nobody:nogroup " + m_dir).c_str()) != 0) {
        m_error = "cannot give the front's folder to nobody";
        return false;
    }
    return true;
}

bool TlsFront::writeConfig(const std::vector<int>& upstreamPorts)
{
    std::string site = readFile(std::string(settings::kSourceDir) + "/deploy/nginx/zindrel-ranking.conf");
    if (site.empty()) {
        m_error = "the site file deploy/nginx/zindrel-ranking.conf is missing";
        return false;
    }
    // The shipped site, moved to this folder and port: the listening address, the certificate, the
    // logs and the instances change; every limit, header and time-out stays as it ships.
    std::string servers;
    for (int port : upstreamPorts) {
        servers += "    server 127.0.0.1:" + std::to_string(port) + ";\n";
    }
    // The whole run of instance lines is replaced at once, so the number of ports need not match
    // the site file: {8001, 8002} gives two server lines however many stood there.
    site = std::regex_replace(site, std::regex(R"((    server 127\.0\.0\.1:\d+[^;]*;\n)+)"), servers);
    site = std::regex_replace(site, std::regex(R"(listen 443 ssl http2;)"), "listen 127.0.0.1:" + std::to_string(m_port) + " ssl http2;");
    site = std::regex_replace(site, std::regex(R"( *listen \[::\]:443[^\n]*\n)"), "");
    // The space after the directive's name keeps this pattern from also matching
    // ssl_certificate_key, which has its own replacement next.
    site = std::regex_replace(site, std::regex(R"(ssl_certificate [^;]*;)"), "ssl_certificate " + m_dir + "/front.pem;");
    site = std::regex_replace(site, std::regex(R"(ssl_certificate_key [^;]*;)"), "ssl_certificate_key " + m_dir + "/front.key;");
    site = std::regex_replace(site, std::regex(R"(access_log [^;]*;)"), "access_log " + m_dir + "/access.log;");
    site = std::regex_replace(site, std::regex(R"(error_log [^;]*;)"), "error_log " + m_dir + "/error.log;");
    // The plain-HTTP redirect is the last server block; it would need port 80.
    if (auto redirect = site.find("\nserver {\n    listen 80;"); redirect != std::string::npos) {
        site.erase(redirect);
    }
    std::ofstream(m_dir + "/site.conf") << site;
    std::ofstream(m_dir + "/nginx.conf")
        << "worker_processes 1;\n"
           "pid " << m_dir << "/nginx.pid;\n"
           "error_log " << m_dir << "/error.log;\n"
           "events { worker_connections 256; }\n"
           "http {\n"
           "  client_body_temp_path " << m_dir << "/body;\n"
           "  proxy_temp_path " << m_dir << "/proxy;\n"
           "  fastcgi_temp_path " << m_dir << "/fastcgi;\n"
           "  uwsgi_temp_path " << m_dir << "/uwsgi;\n"
           "  scgi_temp_path " << m_dir << "/scgi;\n"
           "  access_log " << m_dir << "/access.log;\n"
           "  include " << m_dir << "/site.conf;\n"
           "}\n";
    // The configuration files were written after the first chown and still belong to root.
    if (!m_asUser.empty()) {
        [[maybe_unused]] int ignored = std::system(("chown -R nobody:nogroup " + m_dir).c_str());
    }
    return true;
}

bool TlsFront::startNginx()
{
    const char* nginx = std::filesystem::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
    // `exec` puts nginx in the shell's place, and "daemon off" keeps it in the foreground. The
    // forked pid is therefore nginx itself, and the signals and waits on it reach the right
    // process.
    const std::string command = "exec " + m_asUser + nginx + " -e " + m_dir + "/error.log -p " + m_dir + " -c " + m_dir +
                                "/nginx.conf -g 'daemon off;' >>" + m_dir + "/error.log 2>&1";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // 250 rounds of 20 ms make the 5 seconds in the message below. The exit check comes before the
    // probe, so an nginx that has already ended is reported even if another process answers on the
    // port.
    for (int i = 0; i < 250; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            m_error = "nginx stopped: " + log();
            return false;
        }
        if (connects(m_port)) {
            // Stored only once the port answers. On the failing paths the child is reaped here, so
            // the destructor has nothing left to stop.
            m_pid = pid;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    m_error = "nginx did not listen within 5 seconds: " + log();
    return false;
}

} // namespace testsupport
