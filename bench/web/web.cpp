// The web edition's figures, each against its bound: the bytes the page costs on the wire as
// the ranking service sends them (compressed), the time from the page's start to its first
// frame on loopback, and the play scene of a scripted round: frames a second in the browser and
// the time of the wasm step, against the frame of the same scene of the same round played
// natively and headless in this process: with nothing drawn (as the desktop's --headless), its
// frames back to back and, as the browser runs the page's, one every sixtieth of a second; and
// with the software renderer drawing it (the ratios are measured within one run).
//
// The browser is headless Chromium, driven through its WebDriver (chromedriver) over HTTP.
#include "AutoPlayer.h"

#include "app/GameApp.h"
#include "ranking/VeskoNetInterfaceEngine.h"

#include "engine/Backends.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Stage.h"
#include "enginehost/headless/HeadlessPlatform.h"
#include "enginehost/sdl/SdlRenderer.h"
#include "enginehost/web/TimedRenderer.h"
#include "server/RankingServer.h"

#include <zindrel/Settings.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

std::string pageDir()
{
    const char* dir = std::getenv("ZINDREL_WEB_PAGE");
    return dir != nullptr ? dir : ZINDREL_WEB_PAGE_DEFAULT;
}

struct Reply {
    long status = 0;
    std::string body;
};

size_t append(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One HTTP exchange; the body as it came over the wire (a gzip body stays compressed).
Reply exchange(const std::string& method, const std::string& url, const std::string& body = "",
               std::vector<std::string> headerLines = {})
{
    Reply reply;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const auto& line : headerLines) {
        headers = curl_slist_append(headers, line.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

int freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// The ranking service of this process, serving the page.
std::unique_ptr<zsrv::RankingServer> startService(const std::string& dir)
{
    zsrv::ServerOptions options;
    options.dbPath = dir + "/ranking.db";
    options.webEditionDir = pageDir();
    options.durable = false;
    auto server = std::make_unique<zsrv::RankingServer>(options);
    std::string error;
    if (!server->start(&error)) {
        return nullptr;
    }
    return server;
}

// A chromedriver of our own and one headless Chromium session with a fresh profile.
class Browser {
public:
    static std::unique_ptr<Browser> open(const std::string& profile, std::string& error)
    {
        auto browser = std::unique_ptr<Browser>(new Browser);
        browser->m_port = freePort();
        std::string portArg = "--port=" + std::to_string(browser->m_port);
        const char* driver = "/usr/bin/chromedriver";
        char* argv[] = {const_cast<char*>(driver), portArg.data(), const_cast<char*>("--silent"), nullptr};
        if (::access(driver, X_OK) != 0 || posix_spawn(&browser->m_pid, driver, nullptr, nullptr, argv, environ) != 0) {
            error = "no chromedriver (apt-get install chromium-driver)";
            return nullptr;
        }
        const std::string base = browser->base();
        for (int i = 0; i < 100 && exchange("GET", base + "/status").status != 200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        json args = {"--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--window-size=480,860", "--user-data-dir=" + profile};
        if (::geteuid() == 0) {
            args.push_back("--no-sandbox"); // Chromium's sandbox refuses root
        }
        json caps = {{"capabilities", {{"alwaysMatch", {{"browserName", "chrome"}, {"goog:chromeOptions", {{"args", args}}}}}}}};
        Reply reply = exchange("POST", base + "/session", caps.dump(), {"Content-Type: application/json"});
        auto answer = json::parse(reply.body, nullptr, false);
        if (reply.status != 200 || !answer.contains("value") || !answer["value"].contains("sessionId")) {
            error = "no browser session: " + reply.body.substr(0, 300);
            return nullptr;
        }
        browser->m_session = answer["value"]["sessionId"].get<std::string>();
        return browser;
    }

    ~Browser()
    {
        if (!m_session.empty()) {
            exchange("DELETE", base() + "/session/" + m_session);
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    void go(const std::string& url)
    {
        exchange("POST", session() + "/url", json{{"url", url}}.dump(), {"Content-Type: application/json"});
    }

    json run(const std::string& script)
    {
        Reply reply = exchange("POST", session() + "/execute/sync", json{{"script", script}, {"args", json::array()}}.dump(),
                               {"Content-Type: application/json"});
        auto answer = json::parse(reply.body, nullptr, false);
        return answer.is_object() && answer.contains("value") ? answer["value"] : json();
    }

    // Polls `script` until it answers true, for at most `seconds`.
    bool waitFor(const std::string& script, double seconds)
    {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            if (run(script) == json(true)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    Browser() = default;
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] std::string session() const { return base() + "/session/" + m_session; }

    int m_port = 0;
    pid_t m_pid = 0;
    std::string m_session;
};

struct Workspace {
    std::filesystem::path dir;
    Workspace()
    {
        dir = std::filesystem::temp_directory_path() / ("zindrel-bench-web-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~Workspace() { std::filesystem::remove_all(dir); }
};

bool pageBuilt(benchmark::State& state)
{
    if (!std::filesystem::exists(pageDir() + "/zindrel.wasm")) {
        state.SkipWithError(("no web edition at " + pageDir() + " (scripts/build-web)").c_str());
        return false;
    }
    return true;
}

const char* const kPageFiles[] = {"index.html", "host.js", "zindrel.js", "zindrel.wasm", "zindrel.data"};

// What a browser fetches to start the game, as the service sends it to one that takes gzip.
void BM_WebPageTransfer(benchmark::State& state)
{
    if (!pageBuilt(state)) {
        return;
    }
    Workspace work;
    auto service = startService(work.dir.string());
    if (!service) {
        state.SkipWithError("the ranking service did not start");
        return;
    }
    double compressed = 0, plain = 0;
    for (auto _ : state) {
        compressed = plain = 0;
        for (const char* file : kPageFiles) {
            const std::string url = service->baseUrl() + "/play/" + file;
            compressed += static_cast<double>(exchange("GET", url, "", {"Accept-Encoding: gzip"}).body.size());
            plain += static_cast<double>(exchange("GET", url).body.size());
        }
    }
    state.counters["compressed_MB"] = compressed / 1e6;
    state.counters["uncompressed_MB"] = plain / 1e6;
    state.counters["bound_MB"] = 8;
}
BENCHMARK(BM_WebPageTransfer)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the page's start (the browser's time origin) to its first frame, a fresh profile each
// time so that nothing comes from a cache.
void BM_WebFirstFrame(benchmark::State& state)
{
    if (!pageBuilt(state)) {
        return;
    }
    Workspace work;
    auto service = startService(work.dir.string());
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        std::string error;
        auto browser = Browser::open((work.dir / ("profile-" + std::to_string(runs))).string(), error);
        if (!browser) {
            state.SkipWithError(error.c_str());
            return;
        }
        browser->go(service->baseUrl() + "/play/");
        if (!browser->waitFor("return !!(window.zindrelStats && window.zindrelStats.firstFrameMs !== null)", 30)) {
            state.SkipWithError("the page drew no frame within 30 s");
            return;
        }
        double ms = browser->run("return window.zindrelStats.firstFrameMs").get<double>();
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        ++runs;
    }
    state.counters["first_frame_ms"] = runs > 0 ? total / runs : 0;
    state.counters["bound_ms"] = 1500;
}
BENCHMARK(BM_WebFirstFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The play scene's frames of a round: seconds per frame, and the part of it that drew.
struct PlayFrames {
    double frame = 0;
    double draw = 0;
};

// How the native round runs: drawn by the software renderer or into the null one; and its game's
// frames back to back, or one every sixtieth of a second, as the browser runs the page's. A
// thread that sleeps between frames finds its caches and predictors cold at each one, as the
// page's step does.
struct NativeRound {
    bool draw = false;
    bool paced = false;
};

// The frame of the play scene in the round the scripted player plays natively and headless:
// the time between two frames while the game is on (with the null renderer, all of it is the
// step; a paced frame's time starts when its sleep ends), and the part from the start of its
// drawing to its end. Nullopt when the round never reached its game.
std::optional<PlayFrames> nativePlayFrame(const std::string& dataDir, const std::string& serviceUrl, NativeRound round)
{
    zen::FileUtils::instance().setWritablePath(dataDir);
    zen::FileUtils::instance().addSearchPath(std::string(settings::kBuildDir) + "/assets/");
    zen::reseedRandom(19);
    zen::Backends previousBackends = zen::installBackends(zen::headlessBackends());
    VeskoNetInterfaceEngine::SetServiceUrl(serviceUrl);
    GameApp* app = GameApp::NativeInit();
    zen::Stage& stage = app->stage();
    zen::HeadlessPlatform platform;
    platform.setFrameLimit(-1);
    // Drawn or not: the desktop's headless runs draw nothing; the software renderer draws every
    // pixel on this thread.
    auto software = round.draw ? zen::SdlRenderer::createOffscreen(640, 1136) : nullptr;
    zen::TimedRenderer timed(software ? static_cast<zen::Renderer&>(*software) : platform.getNullRenderer());
    platform.setRenderer(&timed);
    desktop::AutoPlayer::Options options;
    options.name = "NATIVE";
    desktop::AutoPlayer player(options, platform);
    player.onFinished = [&platform] { platform.requestQuit(); };
    // The phases from the player's log lines, and a quiet run.
    bool playing = false;
    zen::LogSink previous = zen::setLogSink([&playing](std::string_view line) {
        if (line.find("autoplay: game") != std::string_view::npos) {
            playing = true;
        } else if (line.find("autoplay: result") != std::string_view::npos) {
            playing = false;
        }
    });
    double inGame = 0, drawing = 0;
    long frames = 0;
    Clock::time_point last{};
    stage.getScheduler().schedule(
        [&](float) {
            auto now = Clock::now();
            if (playing && last != Clock::time_point{}) {
                inGame += std::chrono::duration<double>(now - last).count();
                drawing += timed.lastDrawSeconds(); // the previous frame's, drawn since `last`
                ++frames;
            }
            if (round.paced && playing) {
                std::this_thread::sleep_for(std::chrono::microseconds(16667));
                now = Clock::now();
            }
            last = now;
        },
        "bench-web-frames");
    player.start();
    platform.run(*app);
    stage.getScheduler().unschedule("bench-web-frames");
    zen::setLogSink(previous);
    GameApp::NativeShutdown();
    zen::installBackends(previousBackends);
    if (frames == 0) {
        return std::nullopt;
    }
    return PlayFrames{inGame / static_cast<double>(frames), drawing / static_cast<double>(frames)};
}

// The mean of an array of numbers; 0 for an empty one.
double mean(const json& numbers)
{
    double sum = 0;
    for (const auto& n : numbers) {
        sum += n.get<double>();
    }
    return numbers.empty() ? 0 : sum / static_cast<double>(numbers.size());
}

// The page's WebGL context, whose methods are wrapped to record the calls of each frame, keyed
// by the page's frame count: typed arrays are copied, as the wasm heap's views are written over.
const char* const kRecordCalls = R"(
const canvas = document.getElementById('canvas');
const gl = canvas.getContext('webgl') || canvas.getContext('webgl2');
if (!gl) return false;
const rec = window.zindrelCalls = { gl, frames: {}, originals: {} };
const proto = Object.getPrototypeOf(gl);
for (const name of Object.getOwnPropertyNames(proto)) {
  const d = Object.getOwnPropertyDescriptor(proto, name);
  if (!d || typeof d.value !== 'function' || name === 'constructor') continue;
  const original = d.value;
  rec.originals[name] = original;
  gl[name] = function (...args) {
    const f = window.zindrelStats.frames;
    (rec.frames[f] = rec.frames[f] || []).push([name, args.map(a => ArrayBuffer.isView(a) ? a.slice() : a)]);
    return original.apply(this, args);
  };
}
return true;
)";

// Ends the recording and the game's own frames, then replays the calls of one recorded frame
// (the one with the median number of calls, among those that neither made nor deleted a
// texture) from JavaScript alone on each animation frame, timing each as the page times its
// step. Answers the number of calls replayed.
const char* const kReplayCalls = R"(
const rec = window.zindrelCalls, gl = rec.gl;
for (const name of Object.keys(rec.originals)) delete gl[name];
Module.pauseMainLoop();
const keys = Object.keys(rec.frames).map(Number).sort((a, b) => a - b).slice(1, -1);
const making = new Set(['texImage2D', 'createTexture', 'deleteTexture', 'texParameteri']);
const frames = keys.map(k => rec.frames[k]).filter(f => !f.some(([name]) => making.has(name)));
if (frames.length === 0) return 0;
frames.sort((a, b) => a.length - b.length);
const calls = frames[Math.floor(frames.length / 2)];
rec.replaySteps = [];
const tick = () => {
  const start = performance.now();
  for (const [name, args] of calls) rec.originals[name].apply(gl, args);
  rec.replaySteps.push(performance.now() - start);
  if (rec.replaySteps.length < 400) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
return calls.length;
)";

// The play scene in the browser: the scripted player's game, frames a second and the wasm step
// of each frame, then the WebGL calls of one of its frames replayed without wasm (what drawing
// the frame costs the page whatever issues the calls), then the same round natively for the
// ratio.
void BM_WebPlayFrame(benchmark::State& state)
{
    if (!pageBuilt(state)) {
        return;
    }
    Workspace work;
    auto service = startService(work.dir.string());
    for (auto _ : state) {
        std::string error;
        auto browser = Browser::open((work.dir / "profile").string(), error);
        if (!browser) {
            state.SkipWithError(error.c_str());
            return;
        }
        browser->go(service->baseUrl() + "/play/?autoplay=1&seed=19&name=WEB");
        const std::string inLog = "return (window.zindrelLog || []).some(l => l.indexOf('%s') >= 0)";
        auto logged = [&](const char* text) {
            std::string script = inLog;
            return script.replace(script.find("%s"), 2, text);
        };
        if (!browser->waitFor(logged("autoplay: game"), 120)) {
            state.SkipWithError("the page's round reached no game within 120 s");
            return;
        }
        // The first second of the game, then four seconds of it measured.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        json before = browser->run("return [performance.now(), zindrelStats.frames, zindrelStats.steps.length]");
        std::this_thread::sleep_for(std::chrono::seconds(4));
        json after = browser->run("const s = zindrelStats; return [performance.now(), s.frames, s.steps.length]");
        const size_t from = before[2].get<size_t>(), to = after[2].get<size_t>();
        const std::string range = std::to_string(from) + "," + std::to_string(to);
        // (A page built before it kept its draws has none: its draw counts as 0.)
        json steps = browser->run("return zindrelStats.steps.slice(" + range + ")");
        json draws = browser->run("return (zindrelStats.draws || []).slice(" + range + ")");
        json calls = browser->run("return (zindrelStats.calls || []).slice(" + range + ")");
        double worst = 0;
        for (const auto& step : steps) {
            worst = std::max(worst, step.get<double>());
        }
        const double frames = after[1].get<double>() - before[1].get<double>();
        const double seconds = (after[0].get<double>() - before[0].get<double>()) / 1000.0;
        const double stepMs = mean(steps), drawMs = mean(draws);
        state.counters["fps"] = frames / seconds;
        state.counters["wasm_step_ms"] = stepMs;
        state.counters["wasm_step_worst_ms"] = worst;
        state.counters["wasm_draw_ms"] = drawMs;
        state.counters["wasm_update_ms"] = stepMs - drawMs;
        // The device's draw calls a frame (-1: the page's renderer does not tell).
        state.counters["wasm_draw_calls"] = calls.empty() ? -1 : mean(calls);

        // The frame's own WebGL calls, from JavaScript: 20 frames recorded, then replayed.
        double replayMs = -1, replayed = 0;
        if (browser->run(kRecordCalls) == json(true)) {
            const auto recordFrom = browser->run("return zindrelStats.frames").get<double>();
            browser->waitFor("return zindrelStats.frames >= " + std::to_string(recordFrom + 20), 10);
            replayed = browser->run(kReplayCalls).get<double>();
            if (replayed > 0 && browser->waitFor("return zindrelCalls.replaySteps.length >= 400", 30)) {
                // The first second of the replay warms it, as the game's first second does.
                replayMs = mean(json(browser->run("return zindrelCalls.replaySteps.slice(60)")));
            }
        }
        state.counters["webgl_calls_replayed"] = replayed;
        state.counters["webgl_replay_ms"] = replayMs;
        browser.reset();

        auto native = nativePlayFrame((work.dir / "native-null").string() + "/", service->baseUrl(), {});
        auto paced = nativePlayFrame((work.dir / "native-paced").string() + "/", service->baseUrl(), {.paced = true});
        auto drawn = nativePlayFrame((work.dir / "native-software").string() + "/", service->baseUrl(), {.draw = true});
        if (!native || !paced || !drawn) {
            state.SkipWithError("the native round reached no game");
            return;
        }
        const double nativeMs = native->frame * 1000.0, nativeDrawMs = native->draw * 1000.0;
        state.counters["native_frame_ms"] = nativeMs;
        state.counters["native_draw_ms"] = nativeDrawMs;
        state.counters["native_update_ms"] = nativeMs - nativeDrawMs;
        state.counters["native_software_frame_ms"] = drawn->frame * 1000.0;
        const double pacedMs = paced->frame * 1000.0, pacedDrawMs = paced->draw * 1000.0;
        state.counters["native_paced_frame_ms"] = pacedMs;
        state.counters["native_paced_draw_ms"] = pacedDrawMs;
        // The whole step against the whole headless frame; then the update alone against the
        // update alone, the same work on both sides (the headless frame's drawing is the walk of
        // the scene into the null renderer, the page's also hands the canvas its calls).
        state.counters["wasm_over_native"] = stepMs / nativeMs;
        state.counters["wasm_update_over_native_update"] = (stepMs - drawMs) / (nativeMs - nativeDrawMs);
        state.counters["wasm_over_native_software"] = stepMs / (drawn->frame * 1000.0);
        // The same against the headless frame run at the page's rate, cold as the page's is.
        state.counters["wasm_over_native_paced"] = stepMs / pacedMs;
        state.counters["wasm_update_over_native_paced_update"] = (stepMs - drawMs) / (pacedMs - pacedDrawMs);
        // The page's drawing floor against the bound, and what is left of the step above it.
        if (replayMs >= 0) {
            state.counters["webgl_replay_over_native"] = replayMs / nativeMs;
            state.counters["wasm_less_replay_over_native"] = (stepMs - replayMs) / nativeMs;
            state.counters["webgl_replay_over_native_paced"] = replayMs / pacedMs;
            state.counters["wasm_less_replay_over_native_paced"] = (stepMs - replayMs) / pacedMs;
        }
        state.counters["bound_ratio"] = 2;
    }
}
BENCHMARK(BM_WebPlayFrame)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
