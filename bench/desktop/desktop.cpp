// A whole scripted game of the desktop edition, run as a program as a player would: the first
// start (registration, house ad, tutorial, a game of 100 targets, the result, the ranking list),
// with the scripted player's taps sent through the window's own event queue. Each benchmark is
// one run; its counters are the program's own figures (--stats):
//   fps, slowest_frame_ms      frames of the whole run and the longest frame time
//   press_median_ms, press_worst_ms, press_per_interval
//                              from a tap's event to the present of the frame that handled it,
//                              and the median over the frame interval of the run's display
//   press_worst_wait_ms        of the slowest press, the part before its frame began (the rest
//                              is that frame's work and present)
//   startup_ms                 program start to the first frame presented (the logo)
//   peak_rss_mib               the process's peak resident memory
// The window runs use a virtual X display (xvfb-run) with Mesa's GL, or SDL's software
// renderer; the headless runs step frames as fast as they go through the null renderer, with
// and without the Java host.
// ZINDREL_BENCH_PROGRAM names another build of the program (a copy kept from before a change, say)
// to run instead of the one built beside this benchmark, so that two builds can be run in turn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

double field(const std::string& json, const std::string& name)
{
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + name + "\": (-?[0-9.]+)"))) {
        return -1;
    }
    return std::stod(m[1]);
}

// One run; false (with the reason set on the state) when it did not complete.
bool runOnce(benchmark::State& state, const std::string& args, bool window, std::string& json)
{
    char dirTemplate[] = "/tmp/zindrel-bench-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (dir == nullptr) {
        state.SkipWithError("no temporary directory");
        return false;
    }
    const std::string stats = std::string(dir) + "/stats.json";
    std::string command = "timeout 300 ";
    if (window) {
        command += "xvfb-run -a -s '-screen 0 1280x1400x24' ";
    }
    const char* program = std::getenv("ZINDREL_BENCH_PROGRAM");
    command += std::string(program != nullptr && *program != '\0' ? program : ZINDREL_DESKTOP_EXE) +
               " --data " + dir + "/data --seed 19 --autoplay --stats " + stats + " " + args + " >" + dir +
               "/log 2>&1";
    int code = std::system(command.c_str());
    std::ifstream in(stats);
    std::stringstream text;
    text << in.rdbuf();
    json = text.str();
    std::filesystem::remove_all(dir);
    if (code != 0 || json.empty()) {
        state.SkipWithError("the run did not complete");
        return false;
    }
    return true;
}

void report(benchmark::State& state, const std::string& json, bool window)
{
    state.counters["fps"] = field(json, "framesPerSecond");
    state.counters["peak_rss_mib"] = field(json, "peakRssKiB") / 1024.0;
    if (!window) {
        return;
    }
    const double medianFrame = field(json, "medianFrameMs");
    const double pressMedian = field(json, "medianInputToPresentMs");
    state.counters["slowest_frame_ms"] = field(json, "slowestFrameMs");
    state.counters["median_frame_ms"] = medianFrame;
    state.counters["press_median_ms"] = pressMedian;
    state.counters["press_worst_ms"] = field(json, "worstInputToPresentMs");
    state.counters["press_worst_wait_ms"] = field(json, "worstPressWaitMs");
    state.counters["press_per_interval"] = medianFrame > 0 ? pressMedian / medianFrame : 0;
    state.counters["presses"] = field(json, "presses");
    state.counters["startup_ms"] = field(json, "startupToFirstFrameMs");
}

void BM_WindowGame(benchmark::State& state)
{
    const bool software = state.range(0) == 1;
    for (auto _ : state) {
        std::string json;
        if (!runOnce(state, software ? "--software" : "", true, json)) {
            return;
        }
        report(state, json, true);
    }
    state.SetLabel(software ? "SDL software renderer" : "Mesa GL");
}
BENCHMARK(BM_WindowGame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void BM_HeadlessGame(benchmark::State& state)
{
    const bool javaHost = state.range(0) == 1;
    for (auto _ : state) {
        std::string json;
        if (!runOnce(state, javaHost ? "--headless" : "--headless --no-java-host", false, json)) {
            return;
        }
        report(state, json, false);
    }
    state.SetLabel(javaHost ? "null renderer, Java host" : "null renderer, no Java host");
}
BENCHMARK(BM_HeadlessGame)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
