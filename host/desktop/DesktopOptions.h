// Command-line options of the desktop edition.
#pragma once

#include "engine/Math.h"

#include <optional>
#include <string>
#include <vector>

struct DesktopOptions {
    bool headless = false;
    // Frame size in pixels.
    zen::Size frame{640, 1136};
    // Frames to run before exiting; 0 runs until the window closes (headless: one frame).
    long frames = 0;
    bool help = false;
    // Base address of the ranking service; empty runs the embedded local service.
    std::string rankingUrl;
};

// Parses argv (without the program name). On bad input returns nullopt and sets `error` to a
// one-line message.
[[nodiscard]] std::optional<DesktopOptions> parseDesktopOptions(const std::vector<std::string>& args,
                                                                std::string& error);

[[nodiscard]] const char* desktopUsage();
