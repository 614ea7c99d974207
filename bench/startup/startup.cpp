// Start-up, exec to exit of a run of one frame, headless: the desktop edition with the Java host
// against the bare program that creates the JVM and an SDL renderer and presents one frame, and
// without the Java host against the bare program without the JVM. The ratio counter is read
// against the bare figure of the same run; the edition runs on a data directory that has seen a
// first start, as a player's second start would.
//
// ZINDREL_STARTUP_REFERENCE=PATH times another build of the edition (an installed copy of an
// earlier one, say) in the same turns, against the same bare figure: its median and ratio come as
// reference_ms and reference_ratio, so that a change is judged within one run of a noisy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Wall time of one run of `args`, in seconds; negative when it failed.
double runOnce(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const std::string& dataDir()
{
    static const std::string dir = [] {
        char name[] = "/tmp/zindrel-startup-XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

// Runs the edition and its bare program in turns and reports both medians and their ratio.
void measure(benchmark::State& state, bool jvm)
{
    auto startOf = [jvm](const std::string& program, const std::string& data) {
        std::vector<std::string> args{program, "--headless", "--frames", "1", "--data", dataDir() + "/" + data};
        if (!jvm) {
            args.emplace_back("--no-java-host");
        }
        return args;
    };
    const std::vector<std::string> edition = startOf(ZINDREL_DESKTOP_EXE, "data");
    const char* referenceExe = std::getenv("ZINDREL_STARTUP_REFERENCE");
    std::vector<std::string> reference;
    if (referenceExe != nullptr && *referenceExe != '\0') {
        reference = startOf(referenceExe, "reference-data");
    }
    std::vector<std::string> bare{ZINDREL_BARE_START_EXE};
    if (jvm) {
        bare.emplace_back("--jvm");
    }
    // The first start registers; the timed ones are later starts.
    if (runOnce(edition) < 0 || runOnce(bare) < 0 || (!reference.empty() && runOnce(reference) < 0)) {
        state.SkipWithError("a program did not run");
        return;
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> earlier;
    for (auto _ : state) {
        double a = runOnce(edition);
        double b = runOnce(bare);
        double r = reference.empty() ? 0 : runOnce(reference);
        if (a < 0 || b < 0 || r < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        ours.push_back(a);
        theirs.push_back(b);
        if (!reference.empty()) {
            earlier.push_back(r);
        }
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double a = median(ours);
    const double b = median(theirs);
    state.counters["edition_ms"] = a * 1000;
    state.counters["bare_ms"] = b * 1000;
    state.counters["ratio"] = a / b;
    if (!earlier.empty()) {
        state.counters["reference_ms"] = median(earlier) * 1000;
        state.counters["reference_ratio"] = median(earlier) / b;
    }
}

void BM_StartWithJavaHost(benchmark::State& state)
{
    measure(state, true);
}
BENCHMARK(BM_StartWithJavaHost)->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_StartWithoutJavaHost(benchmark::State& state)
{
    measure(state, false);
}
BENCHMARK(BM_StartWithoutJavaHost)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dataDir());
    return 0;
}
