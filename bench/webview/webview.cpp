// The in-process web view, measured the way the game uses it: the icon strip of the house ads at
// the bottom of a 640 x 1136 frame, its page served by the reference service on the loopback, and
// frames drawn by the software renderer.
#include "server/RankingServer.h"

#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/HttpClient.h"
#include "engine/Scene.h"
#include "engine/backends/sdl/SdlRenderer.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"
#include "engine/Texture.h"
#include "engine/View.h"
#include "engine/WebView.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

constexpr int kFrameW = 640;
constexpr int kFrameH = 1136;
// Where the game's holder puts the strip on this frame: its top margin.
constexpr int kStripTop = 986;

struct Bench {
    Bench()
    {
        zen::Stage& stage = zen::Stage::instance();
        stage.reset();
        platform = std::make_unique<zen::HeadlessPlatform>(zen::Size{kFrameW, kFrameH});
        auto view = zen::View::create("bench", {kFrameW, kFrameH});
        view->setDesignResolution(320, 568, zen::ResolutionPolicy::ShowAll);
        stage.setView(view);
        stage.setPlatform(platform.get());
        renderer = zen::SdlRenderer::createOffscreen(kFrameW, kFrameH);
        stage.setRenderer(renderer.get());
        stage.setReplyPump([] { zen::HttpClient::shared().dispatchReplies(); });
        stage.runScene(titleLikeScene());
        stage.runFrame(1.0f / 60.0f);
        server = std::make_unique<zsrv::RankingServer>(zsrv::ServerOptions{});
        if (!server->start()) {
            server.reset();
        }
    }
    ~Bench()
    {
        if (server) {
            server->stop();
        }
        zen::Stage::instance().reset();
    }

    // What the title shows under the strip: a full-screen picture and a dozen buttons.
    static zen::Ptr<zen::Scene> titleLikeScene()
    {
        auto scene = zen::Scene::create();
        auto picture = [](int w, int h, zen::Color4B c) {
            zen::Image image(w, h, c);
            image.fillRect(w / 8, h / 8, w * 3 / 4, h * 3 / 4, {255, 255, 255, 200});
            auto texture = zen::Texture::createFromImage(image, zen::PixelFormat::RGBA8888);
            return zen::Sprite::createWithFrame(
                zen::SpriteFrame::create(texture, {0, 0, static_cast<float>(w), static_cast<float>(h)}));
        };
        auto background = picture(640, 1136, {31, 42, 68, 255});
        background->setPosition(160, 284);
        background->setScale(0.5f);
        scene->addChild(background);
        for (int i = 0; i < 12; ++i) {
            auto button = picture(200, 80, {47, 128, 237, 255});
            button->setPosition(static_cast<float>(80 + (i % 2) * 160), static_cast<float>(100 + (i / 2) * 70));
            button->setScale(0.5f);
            scene->addChild(button);
        }
        return scene;
    }

    std::string iconUrl() const { return server->baseUrl() + zsrv::kHouseAdIconPath + "?app_id=67"; }

    // A strip view with its page loaded and drawn once.
    std::unique_ptr<zen::WebView> loadedStrip()
    {
        auto view = zen::WebView::create(zen::Stage::instance());
        view->setRect(0, kStripTop, 0, 0);
        view->setScroll(false);
        view->loadUrl(iconUrl());
        while (!view->isLoadFinish()) {
            zen::HttpClient::shared().waitForReplies(5);
            zen::Stage::instance().runFrame(1.0f / 60.0f);
        }
        zen::Stage::instance().runFrame(1.0f / 60.0f);
        return view;
    }

    std::unique_ptr<zen::HeadlessPlatform> platform;
    std::unique_ptr<zen::SdlRenderer> renderer;
    std::unique_ptr<zsrv::RankingServer> server;
};

// loadUrl to the end of the first frame that shows the page (fetch of the page and its five
// icons, layout, rasterisation, the frame itself).
void BM_IconPageLoadToFirstDrawnFrame(benchmark::State& state)
{
    Bench bench;
    if (!bench.server) {
        state.SkipWithError("the reference service did not start");
        return;
    }
    for (auto _ : state) {
        auto view = bench.loadedStrip();
        if (!view->isLoadSuccess()) {
            state.SkipWithError("the icon page did not load");
            return;
        }
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IconPageLoadToFirstDrawnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the scene, with the strip (page drawn, texture kept) or without it. Arg 0: no
// view; 1: a hidden view; 2: the strip shown.
void BM_FrameWithStrip(benchmark::State& state)
{
    Bench bench;
    if (!bench.server) {
        state.SkipWithError("the reference service did not start");
        return;
    }
    std::unique_ptr<zen::WebView> view;
    if (state.range(0) > 0) {
        view = bench.loadedStrip();
        view->setVisibility(state.range(0) == 2);
    }
    zen::Stage& stage = zen::Stage::instance();
    for (auto _ : state) {
        stage.runFrame(1.0f / 60.0f);
        bench.renderer->finish();
    }
}
BENCHMARK(BM_FrameWithStrip)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The strip's page rasterised again on every frame, as while it is being scrolled.
void BM_FrameWithStripRedrawn(benchmark::State& state)
{
    Bench bench;
    if (!bench.server) {
        state.SkipWithError("the reference service did not start");
        return;
    }
    auto view = bench.loadedStrip();
    zen::Stage& stage = zen::Stage::instance();
    int margin = 0;
    for (auto _ : state) {
        margin ^= 1; // a new rect each frame forces a new texture
        view->setRect(0, kStripTop, 0, margin);
        stage.runFrame(1.0f / 60.0f);
        bench.renderer->finish();
    }
}
BENCHMARK(BM_FrameWithStripRedrawn)->Unit(benchmark::kMicrosecond);

// Heap taken by one strip view with its page loaded and drawn (document, fonts, pictures and the
// page's texture), measured by the allocator around its creation.
void BM_StripMemory(benchmark::State& state)
{
    Bench bench;
    if (!bench.server) {
        state.SkipWithError("the reference service did not start");
        return;
    }
    (void)bench.loadedStrip(); // fonts and the style sheet's first use are not the view's own
    for (auto _ : state) {
        size_t before = mallinfo2().uordblks;
        auto view = bench.loadedStrip();
        size_t with = mallinfo2().uordblks;
        view.reset();
        size_t after = mallinfo2().uordblks;
        state.counters["heap_bytes"] = static_cast<double>(with - before);
        state.counters["left_after_destroy"] = static_cast<double>(after > before ? after - before : 0);
    }
}
BENCHMARK(BM_StripMemory)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
