// Frames at 640 x 1136: the play screen (two full-width backgrounds, eight targets, the buttons,
// two score labels) and a 100-row ranking list in a scroll view (about 500 nodes). Each is drawn
// by our SDL renderer and, from the same quads and the same pictures, by raw SDL geometry calls,
// with SDL's software renderer on a surface and with its accelerated renderer on a hidden window
// (skipped, with the reason, where no such window can be made). The walk alone, through the null
// renderer, shows what the tree costs before any pixel is touched.
#include "engine/BitmapFont.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "engine/Stage.h"
#include "engine/View.h"
#include "enginehost/sdl/SdlRenderer.h"
#include "common/RawSdl.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The stage, our renderer and the raw target are all made at this size, so quads recorded in frame
// pixels land on the same places in both.
constexpr int kFrameW = 640;
constexpr int kFrameH = 1136;

// --- generated assets ------------------------------------------------------------------------

struct FrameSpec {
    const char* name;
    // Pixel rectangle in the sheet, counted from its top left. Nothing clips it or checks for
    // overlap, so a new frame must fit inside the sheet and stay off its neighbours.
    int x, y, w, h;
    zen::Color4B color;
};

// Pictures with some texture to them, so that no renderer gets a uniform shortcut.
void paint(zen::Image& img, const FrameSpec& f)
{
    // Shade runs from 200 to 255, so a picture is darkened by at most about a fifth and never
    // brightened. At x = 1, y = 1 it is 200 + 20 = 220, which turns a red of 90 into 77. The
    // pattern counts from the frame's own corner, and alpha is written unchanged.
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            auto shade = static_cast<uint8_t>(200 + ((x * 7 + y * 13) % 56));
            img.setPixel(f.x + x, f.y + y,
                         {static_cast<uint8_t>(f.color.r * shade / 255),
                          static_cast<uint8_t>(f.color.g * shade / 255),
                          static_cast<uint8_t>(f.color.b * shade / 255), f.color.a});
        }
    }
}

// Writes the picture and the plist that describes it, both under the same base name. The directory
// must end in a slash, because file names are appended to it directly.
void writeSheet(const std::string& dir, const std::string& name, int size,
                const std::vector<FrameSpec>& frames)
{
    zen::Image img(size, size);
    std::string plist = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>\n";
    for (const FrameSpec& f : frames) {
        paint(img, f);
        // For target_l.png this gives {{0,360},{100,100}}. A zero offset and a source size equal
        // to the frame mean the picture is untrimmed, so it is placed by its full rectangle.
        plist += "<key>" + std::string(f.name) + "</key><dict><key>frame</key><string>{{" +
                 std::to_string(f.x) + "," + std::to_string(f.y) + "},{" + std::to_string(f.w) + "," +
                 std::to_string(f.h) +
                 "}}</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                 "<key>sourceSize</key><string>{" +
                 std::to_string(f.w) + "," + std::to_string(f.h) + "}</string></dict>\n";
    }
    plist += "</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</"
             "key><string>" +
             name + ".png</string></dict></dict></plist>\n";
    if (!img.savePng(dir + name + ".png")) {
        std::fprintf(stderr, "bench: cannot write %s.png\n", name.c_str());
    }
    // The temporary stream closes at the end of this statement, so the plist is complete on disk
    // before loadAssets reads it.
    std::ofstream(dir + name + ".plist") << plist;
}

// A bitmap font of eleven glyphs in one row, enough for ranks, times and scores. A label that
// needs another character needs it added to the glyph string, and the chars count in the header
// raised to match.
void writeFont(const std::string& dir)
{
    const std::string glyphs = "0123456789.";
    zen::Image page(512, 64);
    std::string fnt =
        "info face=\"score\" size=36\ncommon lineHeight=44 base=36 scaleW=512 scaleH=64 pages=1\n"
        "page id=0 file=\"score.png\"\nchars count=11\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Glyphs are 24 wide on a pitch of 28, which leaves 4 empty pixels between neighbours. The
        // digit 3 is written as id 51 at x = 84, and the last glyph, the dot, ends at 304 of the
        // page's 512.
        int x = static_cast<int>(i) * 28;
        paint(page, {"", x, 0, 24, 36, {255, 255, 255, 255}});
        fnt += "char id=" + std::to_string(static_cast<int>(glyphs[i])) + " x=" + std::to_string(x) +
               " y=0 width=24 height=36 xoffset=1 yoffset=4 xadvance=26 page=0 chnl=15\n";
    }
    if (!page.savePng(dir + "score.png")) {
        std::fprintf(stderr, "bench: cannot write score.png\n");
    }
    std::ofstream(dir + "score.fnt") << fnt;
}

// The first call writes all the assets, and later calls only return the same path. The process id
// in the name keeps two runs at the same time out of each other's files.
std::string assetDir()
{
    static std::string dir;
    if (dir.empty()) {
        dir = (std::filesystem::temp_directory_path() / ("zindrel-bench-render-" + std::to_string(getpid())))
                  .string() +
              "/";
        std::filesystem::create_directories(dir);
        writeSheet(dir, "game", 1024,
                   {{"bg_game_0.png", 0, 0, 512, 360, {90, 140, 200, 255}},
                    {"bg_game_1.png", 512, 0, 512, 580, {60, 120, 60, 255}},
                    {"target_l.png", 0, 360, 100, 100, {220, 60, 60, 255}},
                    {"target_r.png", 100, 360, 100, 100, {60, 60, 220, 255}},
                    {"shotbtn_left.png", 0, 600, 240, 140, {240, 200, 40, 255}},
                    {"shotbtn_right.png", 240, 600, 240, 140, {240, 120, 40, 255}},
                    {"btn_menu_game.png", 480, 600, 64, 64, {200, 200, 200, 200}}});
        writeSheet(dir, "ranking", 1024,
                   {{"bg_ranking_3.png", 0, 0, 640, 720, {30, 30, 60, 255}},
                    {"btn_back.png", 640, 0, 200, 80, {200, 60, 60, 255}},
                    {"ranking_top100.png", 640, 80, 300, 60, {240, 220, 80, 255}},
                    {"bg_world_white.png", 0, 720, 628, 66, {255, 255, 255, 40}},
                    {"bg_world_me.png", 0, 786, 628, 66, {255, 200, 0, 120}},
                    {"bg_worldrank.png", 640, 140, 100, 56, {80, 80, 160, 255}}});
        writeFont(dir);
    }
    return dir;
}

// Runs before each benchmark. The search path has to be set first, since the sheets are asked for
// by bare file name. Sheets already in the frame cache are kept, so only the first benchmark pays
// for loading them.
void loadAssets()
{
    zen::FileUtils::instance().setSearchPaths({assetDir()});
    benchraw::resetStage(kFrameW, kFrameH);
    auto& frames = zen::SpriteFrameCache::instance();
    if (!frames.isLoaded("game.plist") && !frames.addFrames("game.plist")) {
        std::fprintf(stderr, "bench: game sheet failed to load\n");
    }
    if (!frames.isLoaded("ranking.plist") && !frames.addFrames("ranking.plist")) {
        std::fprintf(stderr, "bench: ranking sheet failed to load\n");
    }
}

// --- the two screens -------------------------------------------------------------------------

// y of an element d units below the top of the 640-unit layout.
float fromTop(float d)
{
    // Screen positions are given downwards from the top while y grows upwards: 112.5 below the top
    // becomes y = 527.5.
    return 640.0f - d;
}

zen::Ptr<zen::Sprite> sprite(zen::Node* parent, const char* frame, float x, float y, int z, float scale = 1)
{
    zen::Ptr<zen::Sprite> s = zen::Sprite::createWithFrameName(frame);
    s->setPosition(x, y);
    s->setScale(scale);
    parent->addChild(s, z, z);
    return s;
}

zen::Ptr<zen::Scene> playScreen()
{
    auto scene = zen::Scene::create();
    auto layer = zen::ColorLayer::create({0, 0, 0, 255});
    scene->addChild(layer);
    sprite(layer, "bg_game_1.png", 160, fromTop(413), 0, 1.25f);
    // Targets 0, 3 and 6 stand on the right at x = 210, the others on the left at x = 110. They
    // climb from y = 160 to y = 384 in steps of 32, with z from 1 to 8, below the 102 of the
    // second background.
    for (int i = 0; i < 8; ++i) {
        sprite(layer, i % 3 == 0 ? "target_r.png" : "target_l.png", i % 3 == 0 ? 210.0f : 110.0f,
               fromTop(480.0f - 32.0f * static_cast<float>(i)), i + 1);
    }
    sprite(layer, "bg_game_0.png", 160, fromTop(112.5f), 102, 1.25f);
    sprite(layer, "shotbtn_left.png", 86, fromTop(539), 103);
    sprite(layer, "shotbtn_right.png", 234, fromTop(539), 104);
    sprite(layer, "btn_menu_game.png", 302, fromTop(157), 106);
    auto time = zen::BitmapLabel::create("12.345", "score.fnt");
    time->setScale(0.45f);
    time->setColor({255, 0, 0});
    time->setPosition(108, fromTop(169));
    layer->addChild(time, 109, 109);
    auto left = zen::BitmapLabel::create("88", "score.fnt");
    left->setScale(0.45f);
    left->setColor({255, 0, 0});
    left->setPosition(213, fromTop(169));
    layer->addChild(left, 110, 110);
    return scene;
}

constexpr int kRows = 100;

zen::Ptr<zen::Scene> listScreen()
{
    auto scene = zen::Scene::create();
    auto panel = zen::Layer::create();
    scene->addChild(panel);
    panel->addChild(zen::ColorLayer::create({0, 0, 0, 230}), 0, 0);
    sprite(panel, "bg_ranking_3.png", 160, fromTop(352.5f), 1);
    sprite(panel, "btn_back.png", 160, fromTop(590.5f), 2);
    sprite(panel, "ranking_top100.png", 160, fromTop(194.5f), 3);

    auto view = zen::ScrollView::create({314, 296});
    view->setBounceEnabled(true);
    view->setScrollBarInset({11, 6});
    view->setPosition(0, fromTop(525));
    // 100 rows of 33 units make 3300, against a view only 296 high, so most of the list lies
    // outside the view at any one time.
    const float height = 33.0f * kRows;
    view->setInnerContainerSize({314, height});
    auto rows = zen::Layer::create();
    rows->setContentSize({314, height});
    view->getInnerContainer()->addChild(rows);
    // Row 0 sits at the top of the container, at 3283, and row 99 near the bottom, at 16.
    auto rowY = [&](int m) { return height - 17.0f - 33.0f * static_cast<float>(m); };
    // One strip for every second row, rounded up so that an odd count still covers its last row:
    // 100 rows give 50 strips, on rows 0 to 98, and 5 rows would give 3.
    for (int i = 0; i < (kRows + 1) / 2; ++i) {
        sprite(rows, "bg_world_white.png", 160, rowY(2 * i), i);
    }
    char text[32];
    for (int m = 0; m < kRows; ++m) {
        // Each kind of element has its own z range: strips from 0, plates from 102, scores from
        // 203, names from 405, ranks from 506. The list is therefore ordered kind by kind, not row
        // by row. The ranges hold for 100 rows; from 102 rows on, plates would run into the
        // scores' range.
        sprite(rows, "bg_worldrank.png", 56, rowY(m), 102 + m);
        std::snprintf(text, sizeof text, "%d", m + 1);
        auto rank = zen::BitmapLabel::create(text, "score.fnt");
        // The three digits of rank 100 are drawn smaller to fit the plate: at an advance of 26
        // they take 31.2 units instead of 33.8.
        rank->setScale(m + 1 < 100 ? 0.4334f : 0.4f);
        rank->setPosition(46, rowY(m));
        rows->addChild(rank, 506 + m, 506 + m);
        // Every name is different, so no two rows show the same text.
        std::snprintf(text, sizeof text, "Player%03d", m + 1);
        auto name = zen::SystemLabel::create(text, "Arial-BoldMT", 15);
        name->setAnchorPoint({0, 0.5f});
        name->setPosition(102, rowY(m));
        rows->addChild(name, 405 + m, 405 + m);
        std::snprintf(text, sizeof text, "%.03f", 10.0 + m * 0.137);
        auto score = zen::BitmapLabel::create(text, "score.fnt");
        score->setScale(0.36f);
        // Scores are anchored at their right edge and names at their left, so both columns line up
        // whatever the text's width.
        score->setAnchorPoint({1, 0.5f});
        score->setPosition(295, rowY(m));
        rows->addChild(score, 203 + m, 203 + m);
    }
    panel->addChild(view, 5, 5);
    return scene;
}

// The count includes the node it starts from, so a scene with one childless layer counts as 2.
int countNodes(const zen::Node* n)
{
    int total = 1;
    for (const auto& c : n->getChildren()) {
        total += countNodes(c.get());
    }
    return total;
}

using benchraw::RawTarget;
using benchraw::Recorder;

// SDL may hand back a software renderer even for a window, which would make the accelerated
// figures meaningless. This checks the raw side; BM_Frame has already checked ours through
// isSoftware.
bool acceleratedTargetCheck(benchmark::State& state, SDL_Renderer* r)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
        state.SkipWithError("no accelerated renderer here (SDL fell back to software)");
        return false;
    }
    state.SetLabel(info.name ? info.name : "?");
    return true;
}

zen::Ptr<zen::Scene> buildScreen(int screen)
{
    loadAssets();
    zen::Ptr<zen::Scene> scene = screen == 0 ? playScreen() : listScreen();
    zen::Stage::instance().runScene(scene);
    zen::Stage::instance().setRenderer(nullptr);
    // One frame is run with no renderer set, so that callers visit the scene after the stage has
    // taken it up and stepped it once.
    zen::Stage::instance().runFrame(1.0f / 60);
    return scene;
}

// Our renderer (the walk, the batching and SDL's drawing, as the stage draws a frame) against
// the same quads, recorded once and replayed by direct SDL calls with the same batching. The two
// alternate frame by frame, so that a busy machine slows both alike; the ratio is ours over raw.
void BM_Frame(benchmark::State& state, int screen, bool accelerated)
{
    zen::Ptr<zen::Scene> scene = buildScreen(screen);
    zen::Stage& stage = zen::Stage::instance();
    Recorder recorder;
    // The raw side replays this one recording while ours walks the live tree each frame, so the
    // scene must not change from here on or the two would draw different things.
    scene->visit(recorder, stage.getView()->designToFrameTransform());

    std::unique_ptr<zen::SdlRenderer> ours;
    if (accelerated) {
        zen::SdlWindowConfig config;
        config.width = kFrameW;
        config.height = kFrameH;
        config.hidden = true;
        ours = zen::SdlRenderer::createWindow(config);
    } else {
        ours = zen::SdlRenderer::createOffscreen(kFrameW, kFrameH);
    }
    RawTarget raw(accelerated, kFrameW, kFrameH);
    // Both sides must be of the kind asked for, or the ratio would compare unlike things. The
    // early returns still reset the stage, because buildScreen left a scene running on it.
    if (!ours || !raw.renderer || (accelerated && ours->isSoftware())) {
        state.SkipWithError(accelerated
                                ? "no accelerated window can be created here (try xvfb-run for Mesa's)"
                                : "no software renderer");
        stage.reset();
        return;
    }
    if (accelerated && !acceleratedTargetCheck(state, raw.renderer)) {
        stage.reset();
        return;
    }
    if (accelerated) {
        // Replaces the label set by acceleratedTargetCheck with our device name and the video
        // driver, for which SDL returns null when none is initialised.
        state.SetLabel(ours->deviceName() + " on " +
                       (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?"));
    }
    stage.setRenderer(ours.get());
    stage.runFrame(1.0f / 60); // first frames upload the textures
    raw.draw(recorder.runs);

    benchraw::timeAgainstRaw(state, *ours, raw, recorder.runs, [] {});
    state.counters["nodes"] = countNodes(scene);
    state.counters["quads"] = ours->frameStats().quads;
    state.counters["calls"] = ours->frameStats().drawCalls;
    // The stage was given a plain pointer, so it has to let go of the renderer before the renderer
    // is destroyed.
    stage.setRenderer(nullptr);
    ours.reset();
    stage.reset();
}

// The walk alone: transforms, colours and quads handed to a renderer that draws nothing.
void BM_WalkNull(benchmark::State& state, int screen)
{
    zen::Ptr<zen::Scene> scene = buildScreen(screen);
    zen::NullRenderer null;
    zen::AffineTransform toFrame = zen::Stage::instance().getView()->designToFrameTransform();
    for (auto _ : state) {
        scene->visit(null, toFrame);
        // Makes the compiler treat memory as read here, so the walk's writes cannot be optimised
        // away.
        benchmark::ClobberMemory();
    }
    state.counters["nodes"] = countNodes(scene);
    // The null renderer counts over all iterations, so the total is divided to give quads per
    // walk: 1,000 walks counting 20,000 quads report 20.
    state.counters["quads"] =
        static_cast<double>(null.counts().quads) / static_cast<double>(state.iterations());
    zen::Stage::instance().reset();
}

// The number picks the screen, 0 for play and 1 for the list. With manual time the library reports
// the time handed to it for each iteration, so the raw frames in between need not count.
BENCHMARK_CAPTURE(BM_Frame, play_software, 0, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, list_software, 1, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, play_accelerated, 0, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, list_accelerated, 1, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WalkNull, play, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WalkNull, list, 1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Windows for the accelerated cases; without a display those cases report why they skip.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        // Not fatal: the software cases draw to a surface and the walks draw nothing, so neither
        // needs a window.
        std::fprintf(stderr, "bench: no SDL video (%s); accelerated cases will skip\n", SDL_GetError());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // These caches live as long as the process, so they are emptied here, while SDL is still up,
    // and not left to static destruction after SDL_Quit.
    zen::SpriteFrameCache::instance().clear();
    zen::TextureCache::instance().clear();
    zen::BitmapFont::purgeCache();
    // assetDir returns the path made earlier. If a filter let no benchmark run, this call creates
    // the files first and they are then removed with the directory.
    std::filesystem::remove_all(assetDir());
    SDL_Quit();
    return 0;
}
