// The figures of one run of the desktop edition, written as JSON with --stats: how fast frames
// went, how long a press took to reach the screen, how soon the first frame was shown, and the
// peak memory of the process.
#pragma once

#include <string>
#include <vector>

namespace desktop {

struct RunStats {
    std::string platform;            // "sdl-window" or "headless"
    std::string renderer;            // the window's renderer, or "null"
    bool javaHost = false;
    long frames = 0;
    double runSeconds = 0;           // wall time of the frame loop
    double startupToFirstFrame = -1; // seconds from the program's start to the first present
                                     // (headless: to the end of the first frame's updates)
    std::vector<double> frameSeconds;
    std::vector<double> inputToPresent;
    std::vector<double> inputToFrame; // per press, the part of inputToPresent before its frame began
    long peakRssKiB = 0;

    // Median and worst of a set of seconds; 0 for none.
    [[nodiscard]] static double median(std::vector<double> values);
    [[nodiscard]] static double worst(const std::vector<double>& values);
    // Of the slowest press, the part before its frame began (0 without presses).
    [[nodiscard]] double worstPressWait() const;
    [[nodiscard]] std::string toJson() const;
    // The text as a JSON string, quotes included.
    [[nodiscard]] static std::string jsonString(const std::string& text);
};

// The process's peak resident set size so far, in KiB.
[[nodiscard]] long peakResidentKiB();
// Writes the text to the file; false on a write error.
bool writeTextFile(const std::string& path, const std::string& text);

} // namespace desktop
