// Loading the play screen's texture sheets from the generated files into the engine's caches,
// the way a screen does it when it is built, and letting them go again.
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "resources/TextureLoadHelper.h"

#include <zindrel/Settings.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void setUp()
{
    zen::FileUtils::instance().setSearchPaths({std::string(settings::kBuildDir) + "/assets/"});
    zen::setLogSink([](std::string_view) {});
}

// Cold: every iteration reads, decodes and uploads the four sheets (common1, game1-3).
void BM_PlaySheetsCold(benchmark::State& state)
{
    setUp();
    for (auto _ : state) {
        TextureLoadHelper holder;
        bool ok = holder.Load("common", "common1", false, false);
        ok &= holder.Load("game", "game1", false, false);
        ok &= holder.Load("game", "game2", false, false);
        ok &= holder.Load("game", "game3", false, false);
        if (!ok) {
            state.SkipWithError("play sheets missing: build the zindrel_assets target");
            break;
        }
        benchmark::DoNotOptimize(zen::SpriteFrameCache::instance().frame("target_left.png"));
    }
    zen::setLogSink({});
}
BENCHMARK(BM_PlaySheetsCold)->Unit(benchmark::kMillisecond);

// One sheet at a time, to see where the cold time goes (arg: 0 common1, 1-3 game1-3).
void BM_SheetCold(benchmark::State& state)
{
    setUp();
    const char* sheets[][2] = {{"common", "common1"}, {"game", "game1"}, {"game", "game2"}, {"game", "game3"}};
    const auto& [group, sheet] = sheets[state.range(0)];
    state.SetLabel(std::string(group) + "/" + sheet);
    for (auto _ : state) {
        TextureLoadHelper holder;
        if (!holder.Load(group, sheet, false, false)) {
            state.SkipWithError("sheet missing: build the zindrel_assets target");
            break;
        }
    }
    zen::setLogSink({});
}
BENCHMARK(BM_SheetCold)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Warm: a second screen holding sheets that are already in the caches (only counting).
void BM_PlaySheetsShared(benchmark::State& state)
{
    setUp();
    {
        TextureLoadHelper first;
        if (!first.Load("game", "game2", false, false)) {
            state.SkipWithError("play sheets missing: build the zindrel_assets target");
        } else {
            for (auto _ : state) {
                TextureLoadHelper holder;
                benchmark::DoNotOptimize(holder.Load("game", "game2", false, false));
            }
        }
    }
    zen::setLogSink({});
}
BENCHMARK(BM_PlaySheetsShared)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
