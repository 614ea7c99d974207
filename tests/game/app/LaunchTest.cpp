/*
 * Boots the whole game on a headless platform and checks what a launch leaves behind: the measured
 * configuration, the view, the log, the first scene and the audio player. Most tests build a
 * GameHarness with a frame size and insets, which launches the game, and then read singletons such
 * as ApplicationConfig and Stage. Those singletons and the safe insets are shared by the whole
 * process, so a test that changes them by hand has to put them back. The last test goes further
 * and sends a ranking request from the booted game to the harness's own service.
 */
#include "support/GameHarness.h"

#include "app/ApplicationConfig.h"
#include "app/CommonGlobal.h"
#include "app/GameData.h"
#include "data/DB_Login.h"
#include "data/DB_Player.h"
#include "data/DB_Ranking.h"
#include "ranking/BaseWebAPI.h"

#include "engine/Renderer.h"
#include "engine/Stage.h"
#include "engine/View.h"
#include "engine/Backends.h"
#include "engine/backends/headless/AudioRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::GameHarness;

namespace {

// One launch: the frame and insets that go in, and the configuration that has to come out.
struct ScreenCase {
    const char* name;
    zen::Size frame;
    // Four values in pixels. The last is the top inset, as the log test below shows with t = 80.
    // The first is taken off the height as well: 1880 less 50 and 50 gives 1780.
    SafeInsets::Values insets;
    ApplicationConfig::AspectKind kind;
    // The longer side over the shorter after the insets are taken off, for example (2340 - 80) /
    // 1080 = 2.0926. Up to and including 1.78 the kind is standard, above it long.
    float aspect;
    // Standard frames get 320 x 568. Long ones keep the width of 320 and take the height from the
    // usable frame: 320 * 2260 / 1080 = 669.63.
    zen::Size design;
    // Frame size over design size for each axis, then the smaller of the two. The scales use the
    // full frame height, insets included: 2340 / 669.63 = 3.494 against 1080 / 320 = 3.375, so dpi
    // is 3.375.
    float dpiX, dpiY, dpi;
    float margin; // the top margin handed to the view
};

class LaunchScreens : public ::testing::TestWithParam<ScreenCase> {};

// Each row launches a game of its own, so the configuration is measured afresh from that row's
// frame and insets.
TEST_P(LaunchScreens, AspectKindDesignSizeAndDpiScales)
{
    const ScreenCase& c = GetParam();
    GameHarness game({c.frame, c.insets});
    ASSERT_TRUE(game.launched());
    const ApplicationConfig* config = ApplicationConfig::getInstance();
    EXPECT_EQ(config->m_aspect_kind, c.kind);
    // The tolerances allow for the table's values being rounded, such as 1.7778 for 1920 / 1080.
    EXPECT_NEAR(config->m_aspect, c.aspect, 1e-4f);
    EXPECT_NEAR(config->m_design_size.width, c.design.width, 1e-2f);
    EXPECT_NEAR(config->m_design_size.height, c.design.height, 1e-2f);
    EXPECT_NEAR(config->m_dpi_scale_x, c.dpiX, 1e-3f);
    EXPECT_NEAR(config->m_dpi_scale_y, c.dpiY, 1e-3f);
    EXPECT_FLOAT_EQ(config->m_dpi_scale, c.dpi);
    EXPECT_FLOAT_EQ(config->m_screen_scale, 1.0f);
    EXPECT_FLOAT_EQ(config->m_frame_width, c.frame.width);
    EXPECT_FLOAT_EQ(config->m_frame_height, c.frame.height);
    // Both offsets belong to the notch kind, which no row of the table produces.
    EXPECT_EQ(config->m_cppy, 0.0f);
    EXPECT_EQ(config->m_notch_adjust_y, 0.0f);
    // std::to_string writes six decimals, so a margin of 80 is looked for as 80.000000, the form
    // in which the log prints it.
    EXPECT_TRUE(game.log().contains("h_mergin = " + std::to_string(c.margin)));

    const zen::View* view = zen::Stage::instance().getView();
    EXPECT_EQ(view->getName(), "gameview");
    EXPECT_EQ(view->getResolutionPolicy(), zen::ResolutionPolicy::ShowAll);
    EXPECT_EQ(zen::Stage::instance().getDesignAreaSize(), config->m_design_size);
    // With the top inset of 80 the design area covers 669.63 * 3.375 = 2260 of 2340 px. The 80 px
    // left over must all lie above it; an area in the middle of the frame would start at 40.
    if (c.margin >= 1.0f) {
        // The design area's top edge lies the margin below the frame's top.
        EXPECT_NEAR(view->designToFrame({0, config->m_design_size.height}).y, c.margin, 1e-2f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LaunchScreens,
    ::testing::Values(
        ScreenCase{"Fhd",
                   {1080, 1920},
                   {},
                   ApplicationConfig::ASPECT_STANDARD,
                   1.7778f,
                   {320, 568},
                   3.375f,
                   3.3803f,
                   3.375f,
                   0},
        ScreenCase{"TopInset80",
                   {1080, 2340},
                   std::array<int, 4>{0, 0, 0, 80},
                   ApplicationConfig::ASPECT_LONG,
                   2260.0f / 1080,
                   {320, 669.63f},
                   3.375f,
                   2340 / 669.63f,
                   3.375f,
                   80},
        // Insets without a long shape give no margin.
        ScreenCase{"InsetsStandard",
                   {1080, 1920},
                   std::array<int, 4>{20, 0, 0, 40},
                   ApplicationConfig::ASPECT_STANDARD,
                   1860.0f / 1080,
                   {320, 568},
                   3.375f,
                   1920 / 568.0f,
                   3.375f,
                   0},
        ScreenCase{
            "Default", {640, 1136}, {}, ApplicationConfig::ASPECT_STANDARD, 1.775f, {320, 568}, 2, 2, 2, 0},
        // Exactly 1.78 stays standard; one pixel more is long.
        ScreenCase{"Boundary",
                   {100, 178},
                   {},
                   ApplicationConfig::ASPECT_STANDARD,
                   1.78f,
                   {320, 568},
                   0.3125f,
                   178 / 568.0f,
                   0.3125f,
                   0},
        ScreenCase{"BoundaryByInsets",
                   {1000, 1880},
                   std::array<int, 4>{50, 0, 0, 50},
                   ApplicationConfig::ASPECT_STANDARD,
                   1.78f,
                   {320, 568},
                   0.3125f * 10,
                   1880 / 568.0f,
                   3.125f,
                   0},
        ScreenCase{"JustOver",
                   {100, 179},
                   {},
                   ApplicationConfig::ASPECT_LONG,
                   1.79f,
                   {320, 572.8f},
                   0.3125f,
                   0.3125f,
                   0.3125f,
                   0},
        // Landscape: the aspect is width over usable height.
        ScreenCase{"Landscape",
                   {1920, 1080},
                   {},
                   ApplicationConfig::ASPECT_STANDARD,
                   1.7778f,
                   {320, 568},
                   6.0f,
                   1080 / 568.0f,
                   1080 / 568.0f,
                   0},
        ScreenCase{"LandscapeLong",
                   {2340, 1080},
                   {},
                   ApplicationConfig::ASPECT_LONG,
                   2.1667f,
                   {320, 147.69f},
                   7.3125f,
                   7.3125f,
                   7.3125f,
                   0},
        // A top inset of one pixel or less is no margin.
        ScreenCase{"TinyInset",
                   {1080, 2340},
                   std::array<int, 4>{0, 0, 0, 1},
                   ApplicationConfig::ASPECT_LONG,
                   2339.0f / 1080,
                   {320, 693.04f},
                   3.375f,
                   2340 / 693.037f,
                   3.375f,
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Launch, LogsTheMeasurementsInOrder)
{
    GameHarness game({{1080, 2340}, std::array<int, 4>{0, 0, 0, 80}});
    // Whole lines are compared, down to the space that ends the m_dpi_scale line. The digits are
    // those of float arithmetic, so computing in double could change the last ones.
    const std::vector<std::string> expected = {
        "t = 80, b = 0, l = 0, r = 0",
        "frameSize w = 1080.000000 h = 2340.000000",
        "aspect = 2.092592",
        "h_mergin = 80.000000",
        "designResolution w = 320.000000 h = 669.629639",
        "ApplicationConfig w = 1080.000000 h = 2340.000000",
        "ApplicationConfig real w = 1080.000000 real h = 2340.000000",
        "ApplicationConfig screen scale = 1.000000",
        "ApplicationConfig m_dpi_scale = 3.375000 m_dpi_scale_x = 3.375000 m_dpi_scale_y = 3.494469 ",
        "glview scale_x = 3.375000 scale_y = 3.375000",
    };
    std::vector<std::string> lines = game.log().lines();
    auto at = lines.begin();
    for (const std::string& line : expected) {
        // Each search starts where the last one ended, so other lines may stand in between, but a
        // line logged too early is not found.
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << line
                                   << "\nin: " << ::testing::PrintToString(lines);
    }
}

TEST(Launch, WithoutInsetsNothingIsLoggedForThem)
{
    GameHarness game;
    for (const std::string& line : game.log().lines()) {
        // rfind() with position 0 can match only at the start of the line, so this tests for a
        // prefix.
        EXPECT_NE(line.rfind("t = ", 0), 0u) << line;
    }
    EXPECT_EQ(ApplicationConfig::getInstance()->m_safe_top, 0.0f);
}

TEST(Launch, EngineSettingsAndTheFirstSceneInTheLogoColour)
{
    GameHarness game;
    ASSERT_TRUE(game.launched());
    zen::Stage& stage = zen::Stage::instance();
    EXPECT_FLOAT_EQ(stage.getContentScale(), 2.0f);
    EXPECT_DOUBLE_EQ(stage.getFrameInterval(), 1.0 / 60.0);
    EXPECT_FALSE(stage.isStatsShown());
    EXPECT_NE(CommonGlobal::getInstance(), nullptr);
    const zen::ContextAttributes& attributes = game.app().getContextAttributes();
    EXPECT_EQ(attributes.depth, 24);
    EXPECT_EQ(attributes.stencil, 8);
    EXPECT_EQ(attributes.multisamplingCount, 0);

    // Launching only hands the scene over; it becomes the running one in the first frame.
    EXPECT_EQ(game.runningScene(), nullptr); // run without a transition, from the first frame on
    game.runFrames(1);
    ASSERT_NE(game.runningScene(), nullptr);
    EXPECT_FALSE(game.runningScene()->isTransition());
    auto* layer = game.runningLayer<zen::ColorLayer>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getFillColor(), (zen::Color4B{255, 255, 255, 255}));
    EXPECT_EQ(layer->getContentSize(), (zen::Size{320, 568}));
    const auto& fills = game.platform().getNullRenderer().frameFills();
    ASSERT_EQ(fills.size(), 1u);
    // The 320 x 568 layer at scale 2 covers the whole 640 x 1136 frame, and the single fill shows
    // that nothing else was painted in colour.
    EXPECT_EQ(fills[0].pixels, (zen::Rect{0, 0, 640, 1136}));
}

TEST(Launch, AnExistingViewIsReusedAndTheInsetsAreAskedForOnce)
{
    auto view = zen::View::create("host view", {1080, 1920});
    {
        // The block ends the harness before the insets are set by hand below.
        GameHarness game({{1080, 1920}, {}});
        // Replace the view the first launch made, then launch again in the same process.
        zen::Stage::instance().setView(view);
        game.app().onLaunch();
        EXPECT_EQ(zen::Stage::instance().getView(), view.get());
        EXPECT_EQ(view->getDesignResolution(), (zen::Size{320, 568}));
        // The second launch measures the frame, not the design size the view already had.
        EXPECT_TRUE(game.log().contains("frameSize w = 1080.000000 h = 1920.000000"));
        // One line for each launch. A second launch that measured the 320 x 568 design size would
        // log 1.775 and leave the count at 1.
        EXPECT_EQ(game.log().count("aspect = 1.777778"), 2);
    }
    SafeInsets::Set(std::array<int, 4>{1, 2, 3, 4});
    EXPECT_EQ(SafeInsets::Get(), SafeInsets::Get());
    EXPECT_EQ((*SafeInsets::Get())[3], 4);
    // The insets are static and would otherwise be in force for later tests in this process.
    SafeInsets::Set(std::nullopt);
}

TEST(Launch, BackgroundStopsTheFrameLoopAndForegroundRestartsIt)
{
    GameHarness game;
    game.runFrames(2);
    // Taken after two frames. The final count must be exactly five higher, so the frames asked for
    // in the background are neither run then nor caught up later.
    uint64_t frames = zen::Stage::instance().getFrameCount();
    game.platform().enterBackground();
    game.runFrames(5);
    EXPECT_EQ(zen::Stage::instance().getFrameCount(), frames);
    game.platform().enterForeground();
    game.runFrames(5);
    EXPECT_EQ(zen::Stage::instance().getFrameCount(), frames + 5);
}

TEST(Launch, NativeInitReplacesAnEarlierApplication)
{
    GameApp* first = GameApp::NativeInit();
    EXPECT_EQ(zen::Application::getInstance(), first);
    // From here on first is no longer the current application, and the test does not use it again.
    // One NativeShutdown() is enough to leave no application at all.
    GameApp* second = GameApp::NativeInit();
    EXPECT_EQ(GameApp::Current(), second);
    EXPECT_EQ(zen::Application::getInstance(), second);
    GameApp::NativeShutdown();
    EXPECT_EQ(zen::Application::getInstance(), nullptr);
}

TEST(Launch, DestroyingTheApplicationShutsDownTheAudioEngine)
{
    // Reports its own destruction through a flag that lives in the test, so the flag can be read
    // after the player is gone.
    struct Player : zen::AudioRecorder {
        explicit Player(bool* closed) : m_closed(closed) {}
        ~Player() override { *m_closed = true; }
        bool* m_closed;
    };
    bool closed = false;
    zen::Backends withPlayer;
    withPlayer.audioPlayer = [&closed] { return std::make_unique<Player>(&closed); };
    zen::Backends previous = zen::installBackends(withPlayer);
    // Asks for the player before the application exists, which also proves that it is the
    // installed one and that closed will speak for the right object.
    ASSERT_NE(dynamic_cast<Player*>(&zen::audioPlayer()), nullptr);
    GameApp::NativeInit();
    GameApp::NativeShutdown();
    EXPECT_TRUE(closed);
    // The installed factory refers to the local variable closed, so it must not stay in place
    // after this test.
    zen::installBackends(previous);
}

TEST(ApplicationConfig, AspectKindsSetTheTopOffsetAndLayout)
{
    ApplicationConfig config;
    // The inputs of the top offset are set by hand, without a launch; the notch case can be
    // reached this way although no frame in the table above leads to it.
    config.m_frame_width = 1080;
    config.m_screen_scale = 1.0f;
    config.m_safe_top = 80;
    struct Case {
        ApplicationConfig::AspectKind kind;
        float cppy;
    } cases[] = {{ApplicationConfig::ASPECT_STANDARD, 0},
                 {ApplicationConfig::ASPECT_LONG, 0},
                 {ApplicationConfig::ASPECT_NOTCH, 18}};
    for (const Case& c : cases) {
        config.SetAspectKind(c.kind);
        EXPECT_FLOAT_EQ(config.m_cppy, c.cppy);
        // LayoutY() counts down from 640, so 450 lands at 190, and the notch's offset of 18 lifts
        // it to 208.
        EXPECT_FLOAT_EQ(config.LayoutY(450), 190 + c.cppy);
        if (c.kind != ApplicationConfig::ASPECT_NOTCH) {
            EXPECT_EQ(config.m_notch_adjust_y, 0.0f);
            EXPECT_EQ(config.SceneRootPosition(), (zen::Vec2{0, 0}));
        } else {
            EXPECT_NE(config.m_notch_adjust_y, 0.0f);
            EXPECT_EQ(config.SceneRootPosition(), (zen::Vec2{0, config.m_notch_adjust_y}));
        }
    }
    config.m_design_size = {320, 600};
    config.SetRetinaDisplay(true);
    // Init() puts the display flag, the aspect and the kind back, here from notch to standard, but
    // leaves the design size at the 320 x 600 just set.
    config.Init();
    EXPECT_FALSE(config.m_retina_display);
    EXPECT_EQ(config.m_aspect, 1.77f);
    EXPECT_EQ(config.m_aspect_kind, ApplicationConfig::ASPECT_STANDARD);
    EXPECT_EQ(config.m_design_size, (zen::Size{320, 600}));
}

} // namespace

TEST(Launch, RankingRequestsOfTheBootedGameReachTheHarnessService)
{
    GameHarness game;
    ASSERT_TRUE(game.launched());
    ASSERT_NE(game.rankingServer(), nullptr);
    // Three entries with the scores 1000, 2000 and 3000.
    ASSERT_TRUE(game.rankingServer()->store().seed({"Zindrel", 0, false}, 3,
                                                   [](int i) { return int64_t(1000 * (i + 1)); }));

    // A named player without a service password yet: the request registers first.
    DB_Login::getInstance()->SetUUID("harness-device");
    DB_Player::getInstance()->SetPlayerName("Ann");

    RankingWebAPI top100(DataRankingManager::RANKING_KIND_MAIN, true);
    top100.Begin();
    // Replies arrive on the frame loop; real network, so the bound is generous.
    EXPECT_TRUE(game.runUntil([&] { return top100.Update(1.0f / 60.0f); }, 600.0));
    EXPECT_EQ(top100.m_result, 1);
    // Only the seeded entries: registering Ann gives her an account but no score on the board.
    EXPECT_EQ(DB_Ranking::getInstance()->GetRankingNr(DataRankingManager::RANKING_KIND_MAIN), 3);
}
