// Where an installed program finds its files: below <prefix>/share, beside <prefix>/bin where the
// program itself lies, so that a copy unpacked anywhere runs as one installed in /usr. A program
// run from the build tree finds nothing there and falls back to the build tree's own folders.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

namespace zsrv {

// <prefix>/share/<relative> for the prefix the running program was installed under, or empty when
// the program cannot tell where it lies.
inline std::filesystem::path installedShare(const std::string& relative)
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return {};
    }
    return exe.parent_path().parent_path() / "share" / relative;
}

// The first of the installed folders (below share/) that exists, else `buildTree`.
inline std::string findInstalled(std::initializer_list<const char*> relatives, const std::string& buildTree)
{
    std::error_code ec;
    for (const char* relative : relatives) {
        std::filesystem::path candidate = installedShare(relative);
        if (!candidate.empty() && std::filesystem::exists(candidate, ec)) {
            return candidate.string();
        }
    }
    return buildTree;
}

} // namespace zsrv
