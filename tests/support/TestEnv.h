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

} // namespace testsupport
