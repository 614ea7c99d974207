// Shared helpers for the tests.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh directory under the system temporary directory, removed with everything in it when
// the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::string str() const { return m_path.string() + "/"; }

private:
    std::filesystem::path m_path;
};

// The engine loads some backends (the HTTP transport, system-font text) as modules from its own
// library's folder. This runs the test program again, with only the tests `filter` names, on a
// copy of the engine's library alone in a fresh folder ahead of the build's (LD_LIBRARY_PATH goes
// before a RUNPATH), so that no module is found; it returns the run's exit status. Inside that run
// engineAlone() is true.
int rerunWithEngineAlone(const std::string& filter);
[[nodiscard]] bool engineAlone();

} // namespace testsupport
