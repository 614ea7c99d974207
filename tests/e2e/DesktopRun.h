// Runs the desktop edition as a separate process, as a player's machine would, and reads what it
// left behind: its log, its exit code, its save files through the save tool.
#pragma once

#include "support/TestEnv.h"

#include "server/RankingServer.h"

#include <memory>
#include <optional>
#include <string>

namespace e2e {

struct Run {
    int code = -1;
    std::string log;

    [[nodiscard]] bool has(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// A reference ranking service on a free port of 127.0.0.1 with its store in a file of `dir`.
std::unique_ptr<zsrv::RankingServer> startService(const testsupport::TempDir& dir);

// zindrel with `args`, its save files in `dataDir`, stopped after `seconds` of wall time. With
// `window`, in a real window on a virtual X display of its own. With `workDir`, started there, so
// that a relative `dataDir` is taken from it.
Run runDesktop(const std::string& dataDir, const std::string& args, int seconds = 180, bool window = false,
               const std::string& workDir = {});

// Whether windows can be had here (xvfb-run is installed).
bool haveVirtualDisplay();

// A field of a save record as the save tool shows it ("PlayLayer_0", "bestTime").
std::optional<long long> savedNumber(const std::string& dataDir, const std::string& record, const std::string& field);
std::optional<std::string> savedText(const std::string& dataDir, const std::string& record, const std::string& field);

// The value logged after `prefix` on its last line, up to the end of the line.
std::optional<std::string> lastLogged(const Run& run, const std::string& prefix);

} // namespace e2e
