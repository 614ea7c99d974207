// Command-line options of the desktop edition.
#pragma once

#include "engine/Math.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DesktopOptions {
    bool headless = false;
    // Frame size in pixels.
    zen::Size frame{640, 1136};
    // Frames to run before exiting; 0 runs until the window closes (headless: one frame).
    long frames = 0;
    // When set, the frame as it stands after the last one run is written there as a PNG.
    std::string screenshot;
    bool help = false;
    bool version = false;
    // The game's debug lines on the terminal too (--verbose).
    bool verbose = false;
    // Display cut-out insets to simulate, in pixels: top, bottom, left, right.
    std::optional<std::array<int, 4>> insets;
    // Start the Java host in an in-process JVM; without it every host call answers its default.
    bool javaHost = true;
    // Where the save files live (--data DIR); empty means the per-user default,
    // $XDG_DATA_HOME/zindrel/ or else ~/.local/share/zindrel/.
    std::string dataDir;
    // The user-interface language (--lang en|ja|zh_cn|zh_tw); empty means the locale environment.
    std::string lang;
    // Base address of the ranking service; empty runs the embedded local service.
    std::string rankingUrl;
    // Certificate authorities (PEM) an https service is checked against instead of the system's.
    std::string caFile;
    // Timed input to replay (--script FILE).
    std::string script;
    // The scripted player (--autoplay), the name it registers and its reaction time.
    bool autoplay = false;
    std::string autoplayName = "AUTO";
    long autoplayIntervalMs = 120;
    // It also opens the sound, maker's and pause panels on its way (--autoplay-tour).
    bool autoplayTour = false;
    // Where the scripted player leaves a screenshot of each screen it reaches (--shots DIR).
    std::string shotsDir;
    // Where to write the run's timing and memory figures as JSON on exit (--stats FILE).
    std::string stats;
    // The window's renderer: SDL's software renderer instead of the accelerated one.
    bool softwareRenderer = false;
    bool fullscreen = false;
    // Seeds the shared random engine (--seed N), so that a game's column can be played again.
    std::optional<uint32_t> seed;
};

// Parses argv (without the program name). On bad input returns nullopt and sets `error` to a
// one-line message. --help and --version set `help` and `version` and end the parse.
[[nodiscard]] std::optional<DesktopOptions> parseDesktopOptions(const std::vector<std::string>& args,
                                                                std::string& error);

[[nodiscard]] const char* desktopUsage();
[[nodiscard]] const char* desktopVersion();
