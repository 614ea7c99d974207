// Runs ranking-loadgen (a process of its own, so the load does not share the service's threads)
// and reads its figures back. The including program defines ZINDREL_LOADGEN_EXE.
#pragma once

#include <zindrel/Settings.h>

#include <cstdio>
#include <map>
#include <string>

namespace benchranking {

using Figures = std::map<std::string, double>;

// A load is bounded in time too.
constexpr int kLoadSeconds = 60;

inline Figures runLoad(const std::string& urls, int players, int threads, int requests, const std::string& mix,
                       int seconds = kLoadSeconds)
{
    std::string command = std::string(ZINDREL_LOADGEN_EXE) + " --urls " + urls + " --players " +
                          std::to_string(players) + " --threads " + std::to_string(threads) + " --requests " +
                          std::to_string(requests) + " --seconds " + std::to_string(seconds) + " --mix " + mix +
                          " --addend " + std::to_string(settings::kSubmitKeyAddend);
    Figures figures;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return figures;
    }
    char key[64];
    double value = 0;
    while (std::fscanf(pipe, "%63s %lf", key, &value) == 2) {
        figures[key] = value;
    }
    pclose(pipe);
    return figures;
}

} // namespace benchranking
