// The game's ranking list panel (WorldRankLayer with its rows, on the generated sheets) at
// 640 x 1136, through our SDL renderer on a software surface against raw SDL doing the same work
// in the same run, the two alternating frame by frame:
//   build:  create the 100-row panel and draw its first frame (every name rendered by the system
//           font and uploaded), against SDL_ttf rendering the same names into textures and SDL
//           drawing the same quads;
//   scroll: a frame of the open 100-row panel while it scrolls, against the same quads replayed;
//   rows:   a frame of the open 100-row panel against one of a 10-row panel, both ours.
#include "common/RawSdl.h"

#include "app/ApplicationConfig.h"
#include "data/DB_Ranking.h"
#include "ranking/WorldRankLayer.h"
#include "resources/TextureLoadHelper.h"

#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "engine/SpriteFrame.h"
#include "engine/Stage.h"
#include "enginehost/sdl/SdlRenderer.h"
#include "enginehost/sdl/SdlSystemFont.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <zindrel/Settings.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrameW = 640;
constexpr int kFrameH = 1136;
constexpr float kDt = 1.0f / 60.0f;
constexpr DataRankingManager::Kind kMain = DataRankingManager::RANKING_KIND_MAIN;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The stage as the game sets it up on this frame size, with the panel's sheets loaded.
void setUpStage()
{
    zen::FileUtils::instance().setSearchPaths({std::string(settings::kBuildDir) + "/assets/"});
    benchraw::resetStage(kFrameW, kFrameH);
    ApplicationConfig* config = ApplicationConfig::getInstance();
    config->m_design_size = {320, 568};
    config->SetAspectKind(ApplicationConfig::ASPECT_STANDARD);
    static TextureLoadHelper sheets;
    for (auto [group, sheet] :
         {std::pair{"common", "common1"}, {"ranking", "ranking1"}, {"ranking", "ranking2"}}) {
        if (!sheets.Load(group, sheet, false, false)) {
            std::fprintf(stderr, "bench: sheet %s/%s did not load (build the assets first)\n", group, sheet);
        }
    }
}

// n rows with the player fourth; names of the length the game allows.
void fillTop100(int n)
{
    DB_Ranking& cache = *DB_Ranking::getInstance();
    cache.FreeRanking(kMain);
    char name[16];
    for (int m = 0; m < n; ++m) {
        std::snprintf(name, sizeof name, "Player%02d", m);
        cache.SetRanking(m, m + 1, 9000 + 37 * m, name, kMain);
    }
    cache.SetMyIndex(3, kMain);
    cache.SetLoadRanking(true, kMain);
}

zen::Ptr<WorldRankLayer> makePanel(int rows)
{
    fillTop100(rows);
    return WorldRankLayer::create(RankingListInfo{});
}

void forEachSystemLabel(zen::Node* node, const std::function<void(zen::SystemLabel&)>& fn)
{
    if (auto* label = dynamic_cast<zen::SystemLabel*>(node)) {
        fn(*label);
    }
    for (const auto& child : node->getChildren()) {
        forEachSystemLabel(child.get(), fn);
    }
}

std::vector<benchraw::Recorder::Run> record(zen::Node* root)
{
    benchraw::Recorder recorder;
    root->visit(recorder, zen::Stage::instance().getView()->designToFrameTransform());
    return std::move(recorder.runs);
}

// A running scene of its own, our renderer on the stage and the raw target beside it; the stage
// is put back when it goes.
struct PanelBench {
    zen::Ptr<zen::Scene> scene = zen::Scene::create();
    std::unique_ptr<zen::SdlRenderer> ours;
    benchraw::RawTarget raw{false, kFrameW, kFrameH};
    bool ready = false;

    explicit PanelBench(benchmark::State& state)
    {
        setUpStage();
        zen::Stage& stage = zen::Stage::instance();
        stage.runScene(scene);
        stage.runFrame(kDt);
        ours = zen::SdlRenderer::createOffscreen(kFrameW, kFrameH);
        ready = ours && raw.renderer;
        if (!ready) {
            state.SkipWithError("no software renderer");
            return;
        }
        stage.setRenderer(ours.get());
    }
    ~PanelBench()
    {
        zen::Stage::instance().setRenderer(nullptr);
        ours.reset();
        zen::Stage::instance().reset();
    }
    PanelBench(const PanelBench&) = delete;
    PanelBench& operator=(const PanelBench&) = delete;
};

void report(benchmark::State& state, double oursSeconds, double rawSeconds, const zen::SdlRenderer& ours)
{
    auto n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursSeconds / n * 1e3;
    state.counters["raw_ms"] = rawSeconds / n * 1e3;
    state.counters["ratio"] = rawSeconds > 0 ? oursSeconds / rawSeconds : 0;
    state.counters["quads"] = ours.frameStats().quads;
    state.counters["calls"] = ours.frameStats().drawCalls;
}

// Create to first drawn frame. The raw side renders each name with SDL_ttf at the label's pixel
// size in the font the label resolves to, uploads it and draws the same quads.
void BM_Build(benchmark::State& state)
{
    PanelBench b(state);
    if (!b.ready) {
        return;
    }
    zen::Stage& stage = zen::Stage::instance();
    // What the raw side draws: the quads of a panel built the same way.
    zen::Ptr<WorldRankLayer> reference = makePanel(100);
    b.scene->addChild(reference);
    stage.runFrame(kDt); // the sheets' textures go up once, for both sides
    std::vector<benchraw::Recorder::Run> runs = record(b.scene);
    std::vector<std::pair<const zen::Texture*, std::string>> names;
    forEachSystemLabel(reference,
                       [&](zen::SystemLabel& l) { names.emplace_back(l.getTexture(), l.getString()); });
    b.raw.draw(runs);
    b.scene->removeChild(reference);
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        state.SkipWithError("no SDL_ttf");
        return;
    }
    TTF_Font* font = TTF_OpenFont(zen::kFontDejaVuSansBold, 30);
    if (font == nullptr) {
        state.SkipWithError("no DejaVu Sans Bold");
        return;
    }

    double oursSeconds = 0, rawSeconds = 0, createSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        zen::Ptr<WorldRankLayer> panel = WorldRankLayer::create(RankingListInfo{});
        createSeconds += seconds(t0, Clock::now());
        b.scene->addChild(panel);
        stage.runFrame(kDt);
        b.ours->finish();
        auto t1 = Clock::now();
        for (const auto& [texture, text] : names) {
            SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
            SDL_Texture* uploaded = SDL_CreateTextureFromSurface(b.raw.renderer, surface);
            SDL_FreeSurface(surface);
            SDL_SetTextureBlendMode(uploaded, SDL_BLENDMODE_BLEND);
            b.raw.useTexture(texture, uploaded);
        }
        b.raw.draw(runs);
        b.raw.finish();
        auto t2 = Clock::now();
        oursSeconds += seconds(t0, t1);
        rawSeconds += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
        state.PauseTiming();
        b.scene->removeChild(panel);
        state.ResumeTiming();
    }
    report(state, oursSeconds, rawSeconds, *b.ours);
    // Of ours, the part before the frame: the nodes, with every name rendered into a texture.
    state.counters["create_ms"] = createSeconds / static_cast<double>(state.iterations()) * 1e3;
    TTF_CloseFont(font);
}

// A frame of the open panel scrolling through the whole list and back, a step a frame.
void BM_Scroll(benchmark::State& state)
{
    PanelBench b(state);
    if (!b.ready) {
        return;
    }
    zen::Stage& stage = zen::Stage::instance();
    zen::Ptr<WorldRankLayer> panel = makePanel(100);
    b.scene->addChild(panel);
    stage.runFrame(kDt);
    zen::ScrollView* view = panel->GetScrollView();
    constexpr int kSteps = 120;
    std::vector<std::vector<benchraw::Recorder::Run>> frames;
    for (int k = 0; k < kSteps; ++k) {
        view->scrollToPercent(100.0f * static_cast<float>(k) / (kSteps - 1));
        frames.push_back(record(b.scene));
        b.raw.draw(frames.back());
    }

    double oursSeconds = 0, rawSeconds = 0;
    int k = 0;
    for (auto _ : state) {
        // Down the list and back up again.
        const int at = k < kSteps ? k : 2 * kSteps - 1 - k;
        k = (k + 1) % (2 * kSteps);
        view->scrollToPercent(100.0f * static_cast<float>(at) / (kSteps - 1));
        auto t0 = Clock::now();
        stage.runFrame(kDt);
        b.ours->finish();
        auto t1 = Clock::now();
        b.raw.draw(frames[static_cast<size_t>(at)]);
        b.raw.finish();
        auto t2 = Clock::now();
        oursSeconds += seconds(t0, t1);
        rawSeconds += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, oursSeconds, rawSeconds, *b.ours);
}

// Frames of the open 100-row panel and of a 10-row one, alternating; the ratio is 100 over 10.
void BM_Rows(benchmark::State& state)
{
    PanelBench b(state);
    if (!b.ready) {
        return;
    }
    zen::Stage& stage = zen::Stage::instance();
    zen::Ptr<WorldRankLayer> ten = makePanel(10);
    zen::Ptr<WorldRankLayer> hundred = makePanel(100);
    b.scene->addChild(ten);
    b.scene->addChild(hundred);
    auto frame = [&](zen::Node* shown, zen::Node* hidden) {
        shown->setVisible(true);
        hidden->setVisible(false);
        auto t0 = Clock::now();
        stage.runFrame(kDt);
        b.ours->finish();
        return seconds(t0, Clock::now());
    };
    frame(ten, hundred);
    frame(hundred, ten);
    double tenSeconds = 0, hundredSeconds = 0;
    zen::SdlRenderer::Stats tenStats, hundredStats;
    for (auto _ : state) {
        double h = frame(hundred, ten);
        hundredStats = b.ours->frameStats();
        double s = frame(ten, hundred);
        tenStats = b.ours->frameStats();
        hundredSeconds += h;
        tenSeconds += s;
        state.SetIterationTime(h);
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["rows100_ms"] = hundredSeconds / n * 1e3;
    state.counters["rows10_ms"] = tenSeconds / n * 1e3;
    state.counters["ratio"] = tenSeconds > 0 ? hundredSeconds / tenSeconds : 0;
    state.counters["quads100"] = hundredStats.quads;
    state.counters["calls100"] = hundredStats.drawCalls;
    state.counters["quads10"] = tenStats.quads;
    state.counters["calls10"] = tenStats.drawCalls;
}

BENCHMARK(BM_Build)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scroll)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rows)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zen::SpriteFrameCache::instance().clear();
    zen::TextureCache::instance().clear();
    return 0;
}
