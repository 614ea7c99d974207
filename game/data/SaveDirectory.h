// Where save files live: every load tries the writable directory first and then the legacy
// directory; every save goes to the writable directory. Both end with '/' (or are empty).
#pragma once

#include <string>

class SaveDirectory {
public:
    // The engine's writable directory.
    [[nodiscard]] static std::string Writable();

    // Read-only fallback kept from an earlier install. On Android this is "/data/data/<package>/";
    // the desktop edition has none unless SetLegacy names one. Empty means no fallback.
    [[nodiscard]] static std::string Legacy();
    static void SetLegacy(std::string dir);

    // The desktop data directory: $XDG_DATA_HOME/zindrel/, else ~/.local/share/zindrel/
    // (empty when neither variable is set).
    [[nodiscard]] static std::string DesktopDefault();
};
