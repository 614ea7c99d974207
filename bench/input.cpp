// Touch dispatch against the number of listeners: one touch move (the most frequent event of a
// drag), then one tap (began and ended, two events in one frame), over a scene whose every node
// listens, as a scroll list of many rows with buttons does.
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Stage.h"
#include "engine/View.h"
#include "enginehost/headless/HeadlessPlatform.h"

#include <benchmark/benchmark.h>

namespace {

// A running scene of `listeners` rows under one layer, on a headless platform with no renderer.
// The benchmarks queue touches on `platform` and hand them to the dispatcher themselves, so no
// frame is part of the timing. The listeners capture `this`, so the object has to stay at one
// address while touches are dispatched.
struct ListeningScene {
    explicit ListeningScene(int listeners) : platform({640, 1136})
    {
        zen::Stage& stage = zen::Stage::instance();
        stage.reset();
        auto view = zen::View::create("bench", {640, 1136});
        view->setDesignResolution(320, 568, zen::ResolutionPolicy::ShowAll);
        stage.setView(view);
        platform.setRenderer(nullptr);
        stage.setPlatform(&platform);
        scene = zen::Scene::create();
        auto list = zen::Layer::create();
        scene->addChild(list);
        for (int i = 0; i < listeners; ++i) {
            auto row = zen::Node::create();
            row->setContentSize({320, 40});
            // Positions repeat after 14 rows: row 13 starts at 520 and ends at 560, inside the
            // design height of 568, and row 14 lies on row 0 again. With 1000 listeners each
            // position holds 71 or 72 rows.
            row->setPosition(0, static_cast<float>(40 * (i % 14)));
            auto listener = zen::TouchListener::create();
            listener->onTouchStart = [this](const std::vector<zen::Touch*>& t, zen::InputEvent&) {
                heard += t.size();
            };
            listener->onTouchMove = listener->onTouchStart;
            listener->onTouchEnd = listener->onTouchStart;
            row->addTouchListener(listener);
            list->addChild(row, i % 3);
        }
        stage.runScene(scene);
        // One frame runs before any touch is sent, which keeps the first frame's work out of the
        // timed loops.
        platform.stepFrame();
    }
    // The destructor body runs before the members are destroyed, so the stage is reset while the
    // platform it points to still exists.
    ~ListeningScene() { zen::Stage::instance().reset(); }

    zen::HeadlessPlatform platform;
    zen::Ptr<zen::Scene> scene;
    size_t heard = 0;
};

void BM_TouchMove(benchmark::State& state)
{
    ListeningScene s(static_cast<int>(state.range(0)));
    zen::InputDispatcher& input = zen::Stage::instance().getInputDispatcher();
    zen::View* view = zen::Stage::instance().getView();
    // The touch begins, and is dispatched, before the loop, so that every timed move belongs to a
    // touch already down.
    s.platform.touch(zen::TouchPhase::Began, 0, {160, 200});
    input.dispatchQueued(s.scene, view);
    float y = 200;
    for (auto _ : state) {
        // y climbs from 200 to 401 and then returns to 200, so each move carries a position
        // different from the last.
        y = y > 400 ? 200 : y + 1;
        s.platform.touch(zen::TouchPhase::Moved, 0, {160, y});
        input.dispatchQueued(s.scene, view);
    }
    benchmark::DoNotOptimize(s.heard);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TouchMove)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Tap(benchmark::State& state)
{
    ListeningScene s(static_cast<int>(state.range(0)));
    zen::InputDispatcher& input = zen::Stage::instance().getInputDispatcher();
    zen::View* view = zen::Stage::instance().getView();
    // Each pass leaves no touch down, so the passes do not depend on one another.
    for (auto _ : state) {
        s.platform.tap({160, 200});
        input.dispatchQueued(s.scene, view);
    }
    benchmark::DoNotOptimize(s.heard);
}
BENCHMARK(BM_Tap)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
