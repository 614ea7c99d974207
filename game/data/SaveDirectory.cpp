/*
 * Works out the directories for save files, each with a closing slash added where this code builds
 * the path. A directory stored by SetLegacy takes precedence over the platform's own answer in
 * Legacy().
 */
#include "data/SaveDirectory.h"

#include "engine/FileUtils.h"

#include <cstdlib>
#include <optional>

namespace {

// An unset optional differs from a stored empty string: SetLegacy("") turns the fallback off, even
// on Android.
std::optional<std::string>& legacyOverride()
{
    static std::optional<std::string> dir;
    return dir;
}

// Empty stays empty, since adding a slash would turn "no directory" into the root.
std::string withSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

} // namespace

std::string SaveDirectory::Writable()
{
    return zen::FileUtils::instance().writablePath();
}

std::string SaveDirectory::Legacy()
{
    if (legacyOverride()) {
        return *legacyOverride();
    }
#ifdef __ANDROID__
    const std::string& package = zen::FileUtils::instance().packageName();
    return package.empty() ? std::string{} : "/data/data/" + package + "/";
#else
    return {};
#endif
}

void SaveDirectory::SetLegacy(std::string dir)
{
    legacyOverride() = withSlash(std::move(dir));
}

std::string SaveDirectory::DesktopDefault()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored in favour of HOME; "/data" gives "/data/zindrel/".
    if (xdg != nullptr && xdg[0] == '/') {
        return withSlash(xdg) + "zindrel/";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return withSlash(home) + ".local/share/zindrel/";
    }
    return {};
}
