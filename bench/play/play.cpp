// The play screen mid-game as the play layer builds it from the generated sheets: all 100 targets
// in the layer, the eight in the column moving down one slot. A frame through the null renderer;
// a frame through the SDL software renderer against raw SDL drawing the same quads, the two
// alternating frame by frame; and one shot (pushAttack and the frame after it).
#include "app/ApplicationConfig.h"
#include "play/GameScene.h"
#include "play/PlayLayer.h"

#include "engine/Action.h"
#include "engine/FileUtils.h"
#include "engine/Random.h"
#include "engine/Renderer.h"
#include "engine/Stage.h"
#include "engine/View.h"
#include "enginehost/sdl/SdlRenderer.h"
#include "common/RawSdl.h"

#include <zindrel/Settings.h>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kFrameW = 640;
constexpr int kFrameH = 1136;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kMoveTag = 7;

using Clock = std::chrono::steady_clock;

std::string dataDir()
{
    static const std::string dir = [] {
        auto path = std::filesystem::temp_directory_path() / ("zindrel-bench-play-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return dir;
}

PlayLayer* play()
{
    GameScene* scene = GameScene::m_g_GameSceneInstance;
    return scene ? dynamic_cast<PlayLayer*>(scene->getPlayLayer()) : nullptr;
}

// A game scene on a 640 x 1136 view, stepped to the play state; null when it could not be built.
PlayLayer* startGame()
{
    zen::Stage& stage = zen::Stage::instance();
    stage.reset();
    zen::FileUtils::instance().setSearchPaths({std::string(settings::kBuildDir) + "/assets/"});
    zen::FileUtils::instance().setWritablePath(dataDir());
    stage.setContentScale(2.0f);
    auto view = zen::View::create("bench", {kFrameW, kFrameH});
    view->setDesignResolution(320, 568, zen::ResolutionPolicy::ShowAll);
    stage.setView(view);
    zen::reseedRandom(1);
    stage.runScene(GameScene::scene(&PlayLayer::create));
    for (int frame = 0; frame < 600 && (play() == nullptr || play()->getState() != PlayLayer::STATE_PLAY); ++frame) {
        stage.runFrame(kDt);
    }
    return play() != nullptr && play()->getState() == PlayLayer::STATE_PLAY ? play() : nullptr;
}

// A game in play with the null renderer set; null (the benchmark skipped) when there is none.
PlayLayer* startGameOrSkip(benchmark::State& state, zen::Renderer* renderer)
{
    PlayLayer* layer = startGame();
    if (layer == nullptr) {
        state.SkipWithError("the play layer did not reach play (are the assets generated?)");
        zen::Stage::instance().reset();
        return nullptr;
    }
    zen::Stage::instance().setRenderer(renderer);
    return layer;
}

// The eight targets of the column each set one slot up and moving down to their own, as after a
// shot; started again whenever the last move has ended.
void keepColumnMoving(PlayLayer* layer)
{
    zen::Node* lowest = layer->getChildByTag(PlayLayer::TAG_TARGET_FIRST);
    if (lowest->countActionsWithTag(kMoveTag) > 0) {
        return;
    }
    for (int k = 0; k < PlayLayer::kSlotCount; ++k) {
        zen::Node* target = layer->getChildByTag(PlayLayer::TAG_TARGET_FIRST + k);
        const auto side = layer->getTargets()[k];
        target->setVisible(true);
        target->setOpacity(255);
        target->setPosition(PlayLayer::SlotPosition(side, k + 1));
        zen::Ptr<zen::MoveTo> move = zen::MoveTo::create(0.06, PlayLayer::SlotPosition(side, k));
        move->setTag(kMoveTag);
        target->runAction(move);
    }
}

// Times `step` alone in each iteration, after the untimed `prepare`.
template <typename Prepare, typename Step> void timeEach(benchmark::State& state, Prepare prepare, Step step)
{
    for (auto _ : state) {
        prepare();
        auto t0 = Clock::now();
        step();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}

void BM_PlayFrameNull(benchmark::State& state)
{
    zen::NullRenderer null;
    PlayLayer* layer = startGameOrSkip(state, &null);
    if (layer == nullptr) {
        return;
    }
    zen::Stage& stage = zen::Stage::instance();
    timeEach(
        state,
        [layer] {
            keepColumnMoving(layer);
            layer->addTime(-layer->getElapsed()); // the clock never reaches the limit
        },
        [&stage] { stage.runFrame(kDt); });
    state.counters["children"] = static_cast<double>(layer->childCount());
    state.counters["quads_per_frame"] = static_cast<double>(null.counts().quads) / static_cast<double>(state.iterations());
    stage.setRenderer(nullptr);
    stage.reset();
}

void BM_PlayFrameSoftware(benchmark::State& state)
{
    PlayLayer* layer = startGameOrSkip(state, nullptr);
    if (layer == nullptr) {
        return;
    }
    zen::Stage& stage = zen::Stage::instance();
    keepColumnMoving(layer);
    stage.runFrame(kDt); // mid-move, as recorded for the raw side
    benchraw::Recorder recorder;
    stage.getRunningScene()->visit(recorder, stage.getView()->designToFrameTransform());

    std::unique_ptr<zen::SdlRenderer> ours = zen::SdlRenderer::createOffscreen(kFrameW, kFrameH);
    benchraw::RawTarget raw(false, kFrameW, kFrameH);
    if (!ours || raw.renderer == nullptr) {
        state.SkipWithError("no software renderer");
        stage.reset();
        return;
    }
    stage.setRenderer(ours.get());
    stage.runFrame(kDt); // uploads the textures
    raw.draw(recorder.runs);

    benchraw::timeAgainstRaw(state, *ours, raw, recorder.runs, [layer] {
        keepColumnMoving(layer);
        layer->addTime(-layer->getElapsed());
    });
    state.counters["quads"] = ours->frameStats().quads;
    state.counters["calls"] = ours->frameStats().drawCalls;
    stage.setRenderer(nullptr);
    ours.reset();
    stage.reset();
}

// One right shot and the frame that follows it, null renderer; a new game (untimed) when the column
// runs out.
void BM_Shot(benchmark::State& state)
{
    zen::NullRenderer null;
    PlayLayer* layer = startGameOrSkip(state, &null);
    if (layer == nullptr) {
        return;
    }
    zen::Stage& stage = zen::Stage::instance();
    timeEach(
        state,
        [layer, &stage] {
            if (layer->getHitCount() >= PlayLayer::kTargetCount - 1) {
                layer->RetryGame(0.0f);
                for (int frame = 0; frame < 600 && layer->getState() != PlayLayer::STATE_PLAY; ++frame) {
                    stage.runFrame(kDt);
                }
            }
        },
        [layer, &stage] {
            layer->pushAttack(layer->getTargets()[layer->getHitCount()]);
            stage.runFrame(kDt);
        });
    stage.setRenderer(nullptr);
    stage.reset();
}

BENCHMARK(BM_PlayFrameNull)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrameSoftware)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shot)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zen::Stage::instance().reset();
    std::filesystem::remove_all(dataDir());
    return 0;
}
