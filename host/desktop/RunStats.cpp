/*
 * Turns the raw samples of a run into figures and prints them as one JSON object. toJson reads the
 * fields as they stand, so they must be filled before it is called. Samples stay in seconds until
 * toJson scales them to milliseconds.
 */
#include "RunStats.h"

#include "engine/Utf8.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace desktop {

// Takes its own copy, since sorting would otherwise reorder the caller's samples. {3, 1, 2} gives
// 2; {4, 1, 3, 2} has no single middle value and gives (2 + 3) * 0.5 = 2.5.
double RunStats::median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

double RunStats::worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The two lists run parallel, one entry a press, so the index of the largest total also finds its
// waiting part. With unequal lengths no pairing holds and the result is 0.
double RunStats::worstPressWait() const
{
    if (inputToPresent.empty() || inputToFrame.size() != inputToPresent.size()) {
        return 0;
    }
    auto slowest = std::max_element(inputToPresent.begin(), inputToPresent.end()) - inputToPresent.begin();
    return inputToFrame[static_cast<size_t>(slowest)];
}

std::string RunStats::jsonString(const std::string& text)
{
    std::string out;
    zen::appendJsonQuoted(out, text);
    return out;
}

std::string RunStats::toJson() const
{
    double fps = runSeconds > 0 ? static_cast<double>(frames) / runSeconds : 0;
    char buffer[1024];
    // The -1 that marks a missing first frame is printed as -1, not scaled to -1000.
    std::snprintf(buffer, sizeof buffer,
                  "{\n"
                  "  \"platform\": %s,\n"
                  "  \"renderer\": %s,\n"
                  "  \"javaHost\": %s,\n"
                  "  \"frames\": %ld,\n"
                  "  \"runSeconds\": %.6f,\n"
                  "  \"framesPerSecond\": %.3f,\n"
                  "  \"medianFrameMs\": %.3f,\n"
                  "  \"slowestFrameMs\": %.3f,\n"
                  "  \"presses\": %zu,\n"
                  "  \"medianInputToPresentMs\": %.3f,\n"
                  "  \"worstInputToPresentMs\": %.3f,\n"
                  "  \"worstPressWaitMs\": %.3f,\n"
                  "  \"startupToFirstFrameMs\": %.3f,\n"
                  "  \"peakRssKiB\": %ld\n"
                  "}\n",
                  jsonString(platform).c_str(), jsonString(renderer).c_str(), javaHost ? "true" : "false", frames, runSeconds, fps,
                  median(frameSeconds) * 1000, worst(frameSeconds) * 1000, inputToPresent.size(),
                  median(inputToPresent) * 1000, worst(inputToPresent) * 1000, worstPressWait() * 1000,
                  startupToFirstFrame >= 0 ? startupToFirstFrame * 1000 : -1.0, peakRssKiB);
    return buffer;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool writeTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered text may fail only when flushed; a failed open also leaves the stream in error and
    // gives false.
    return static_cast<bool>(out.flush());
}

} // namespace desktop
