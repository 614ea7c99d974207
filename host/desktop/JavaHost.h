// The desktop edition's Java host: an in-process JVM running the host classes of host/java.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace desktop {

struct JavaHostOptions {
    std::string dataDir;                      // where the host keeps its identifier and consent choice
    std::optional<std::array<int, 4>> insets; // top, bottom, left, right in pixels
    float density = 0;                        // the display's density; 0 lets the host answer 1
    // Whether the host reports a European player; unset, ZINDREL_EE_AREA decides, or else the
    // host goes by the locale's country.
    std::optional<bool> eeArea;
};

// The folder of the host's classes (the jar of host/java, unpacked): the installed one, else the
// build tree's.
[[nodiscard]] std::string hostClassPath();

// Starts the JVM with the host's classes and installs `onQuit` for the host's quit requests (the exit
// ad). When no JVM can be had, logs one line and returns false; every host call then answers its
// default.
bool startJavaHost(const JavaHostOptions& options, std::function<void()> onQuit);

} // namespace desktop
