// One frame of a headless scene: 130 nodes (the targets, buttons and labels of a game screen),
// each running an action; then also each with a per-frame update; then drawn through the null
// renderer as well.
#include "engine/Action.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Stage.h"
#include "engine/View.h"
#include "enginehost/headless/HeadlessPlatform.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kNodes = 130;

zen::Ptr<zen::Scene> buildScene(bool withUpdates)
{
    auto scene = zen::Scene::create();
    auto field = zen::Layer::create();
    scene->addChild(field, 0, 1);
    for (int i = 0; i < kNodes; ++i) {
        auto node = zen::Node::create();
        node->setContentSize({64, 48});
        node->setAnchorPoint({0.5f, 0.5f});
        node->setPosition(static_cast<float>(i % 2 == 0 ? 100 : 220), static_cast<float>(48 * (i % 12)));
        // A mix of what a screen runs: endless back-and-forth moves, fades and scale pulses.
        zen::Ptr<zen::Action> action;
        switch (i % 3) {
        case 0:
            action = zen::RepeatForever::create(zen::Sequence::create(
                {zen::MoveBy::create(0.4, {0, -48}), zen::MoveBy::create(0.4, {0, 48})}));
            break;
        case 1:
            action = zen::RepeatForever::create(
                zen::Sequence::create({zen::FadeOut::create(0.3), zen::FadeIn::create(0.3)}));
            break;
        default:
            action =
                zen::RepeatForever::create(zen::EaseInOut::create(zen::ScaleTo::create(0.5, 1.2f), 2.0f));
            break;
        }
        node->runAction(action);
        if (withUpdates) {
            // The per-frame step machine every screen and overlay runs.
            node->schedule([node = node.get()](float dt) { node->setRotation(node->getRotation() + dt); },
                           "updateGame");
        }
        field->addChild(node, i + 1, i + 1);
    }
    return scene;
}

void runFrames(benchmark::State& state, bool draw, bool withUpdates)
{
    zen::Stage& stage = zen::Stage::instance();
    stage.reset();
    zen::HeadlessPlatform platform({640, 1136});
    auto view = zen::View::create("bench", {640, 1136});
    view->setDesignResolution(320, 568, zen::ResolutionPolicy::ShowAll);
    stage.setView(view);
    zen::NullRenderer renderer;
    stage.setRenderer(draw ? &renderer : nullptr);
    stage.runScene(buildScene(withUpdates));
    stage.runFrame(1.0f / 60.0f);
    for (auto _ : state) {
        stage.runFrame(1.0f / 60.0f);
    }
    state.counters["nodes"] = kNodes;
    stage.reset();
}

void BM_FrameActionsOnly(benchmark::State& state)
{
    runFrames(state, false, false);
}
void BM_FrameActionsAndUpdates(benchmark::State& state)
{
    runFrames(state, false, true);
}
void BM_FrameWithNullRenderer(benchmark::State& state)
{
    runFrames(state, true, true);
}

BENCHMARK(BM_FrameActionsOnly);
BENCHMARK(BM_FrameActionsAndUpdates);
BENCHMARK(BM_FrameWithNullRenderer);

} // namespace

BENCHMARK_MAIN();
