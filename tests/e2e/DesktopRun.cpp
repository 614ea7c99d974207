/*
 * Runs the desktop program and the save tool as shell commands and picks values out of what they
 * print. Both go through one popen helper that gives back the output and the exit code. A game run
 * ends up in a Run, whose log lastLogged searches, while savedNumber and savedText start the save
 * tool afresh on each call and match one field of the record's block. The ranking service is
 * different: it runs inside the test process and lives as long as the returned pointer.
 */
#include "DesktopRun.h"

#include <zindrel/Settings.h>

#include <cstdio>
#include <regex>
#include <stdexcept>
#include <sys/wait.h>

namespace e2e {

namespace {

// Only standard output is collected, so callers add 2>&1 to get errors too. The code is -1 when
// the pipe can't be opened or the shell was ended by a signal.
std::string capture(const std::string& command, int* code)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *code = -1;
        return out;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    int status = pclose(pipe);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The record's block of the save tool's JSON dump.
std::string recordBlock(const std::string& dataDir, const std::string& record)
{
    int code = 0;
    // The service password is shown too: the tests compare it with the service's.
    std::string dump =
        capture(std::string(ZINDREL_TOOL_EXE) + " save dump --show-secrets --data " + dataDir + " 2>&1", &code);
    size_t at = dump.find("\"" + record + "\": {");
    // A failed dump and an absent record both give an empty block, which the field patterns can't
    // match, so the readers return nullopt for either.
    if (code != 0 || at == std::string::npos) {
        return {};
    }
    size_t end = dump.find('}', at);
    return dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

} // namespace

std::unique_ptr<zsrv::RankingServer> startService(const testsupport::TempDir& dir)
{
    zsrv::ServerOptions options;
    options.submitKeyAddend = settings::kSubmitKeyAddend;
    options.dbPath = dir.str() + "ranking.db";
    auto server = std::make_unique<zsrv::RankingServer>(options);
    std::string error;
    if (!server->start(&error)) {
        throw std::runtime_error("the ranking service did not start: " + error);
    }
    return server;
}

Run runDesktop(const std::string& dataDir, const std::string& args, int seconds, bool window,
               const std::string& workDir)
{
    // The program hosts a JVM, which handles SIGSEGV itself and keeps its allocations until exit;
    // a sanitizer build must leave both to it.
    std::string command = workDir.empty() ? std::string() : "cd '" + workDir + "' && ";
    // At the limit timeout sends TERM, and KILL five seconds later if the program is still there.
    // A run cut off at the limit exits with 124, so a test expecting 0 fails instead of hanging.
    command += "ASAN_OPTIONS=handle_segv=0:detect_leaks=0:halt_on_error=1:abort_on_error=1 timeout -k 5 " +
                          std::to_string(seconds) + " ";
    if (window) {
        // A display of its own, big enough for the phone-shaped window at its full size.
        command += "xvfb-run -a -s '-screen 0 1280x1400x24' ";
    }
    command += std::string(ZINDREL_DESKTOP_EXE) + " --data " + dataDir + " " + args + " 2>&1";
    Run run;
    run.log = capture(command, &run.code);
    return run;
}

bool haveVirtualDisplay()
{
    int code = 0;
    (void)capture("command -v xvfb-run >/dev/null 2>&1", &code);
    return code == 0;
}

std::optional<long long> savedNumber(const std::string& dataDir, const std::string& record, const std::string& field)
{
    std::smatch m;
    std::string block = recordBlock(dataDir, record);
    if (!std::regex_search(block, m, std::regex("\"" + field + "\": (-?[0-9]+)"))) {
        return std::nullopt;
    }
    return std::stoll(m[1]);
}

std::optional<std::string> savedText(const std::string& dataDir, const std::string& record, const std::string& field)
{
    std::smatch m;
    std::string block = recordBlock(dataDir, record);
    if (!std::regex_search(block, m, std::regex("\"" + field + "\": \"([^\"]*)\""))) {
        return std::nullopt;
    }
    return m[1].str();
}

std::optional<std::string> lastLogged(const Run& run, const std::string& prefix)
{
    // The last occurrence wins, wherever in a line it stands.
    size_t at = run.log.rfind(prefix);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    size_t start = at + prefix.size();
    size_t end = run.log.find('\n', start);
    return run.log.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace e2e
