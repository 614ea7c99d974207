// File utilities: search paths for assets, the writable directory, whole-file reads and writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zen {

class FileUtils {
public:
    static FileUtils& instance();

    // Relative names are looked up in these directories in order; absolute paths are used as given.
    void setSearchPaths(std::vector<std::string> paths);
    void addSearchPath(const std::string& path, bool front = false);
    [[nodiscard]] const std::vector<std::string>& searchPaths() const { return m_searchPaths; }

    // The full path of an existing file, or "" when no search path has it.
    [[nodiscard]] std::string fullPathForFilename(const std::string& name) const;
    [[nodiscard]] bool isFileExist(const std::string& name) const;

    // Where the game may write; always ends with '/'. Created on first use if missing.
    void setWritablePath(const std::string& path);
    [[nodiscard]] std::string writablePath() const;

    // The application's package name (used to form the legacy data directory).
    void setPackageName(std::string name) { m_packageName = std::move(name); }
    [[nodiscard]] const std::string& packageName() const { return m_packageName; }

    // Whole file through the search paths; nullopt when missing or unreadable.
    [[nodiscard]] std::optional<std::vector<uint8_t>> dataFromFile(const std::string& name) const;
    [[nodiscard]] std::optional<std::string> stringFromFile(const std::string& name) const;

    // Plain write of a whole file at an exact path; false on any failure.
    [[nodiscard]] static bool writeDataToFile(const std::vector<uint8_t>& data, const std::string& path);

    // Creates the directory and its parents; true if it exists afterwards.
    static bool createDirectories(const std::string& path);

private:
    FileUtils() = default;

    std::vector<std::string> m_searchPaths;
    std::string m_writablePath;
    std::string m_packageName = "org.zindrel.app";
};

} // namespace zen
