// The play screen through the software renderer: the pieces stand where the layout puts them.
#include "PlayFixture.h"

#include "support/RenderCheck.h"

#include "engine/backends/sdl/SdlRenderer.h"

#include <cstdlib>

namespace {

class PlayScreen : public PlayFixture {
protected:
    // Draws one frame through the software renderer; saved as `name`.png into
    // $ZINDREL_SCREENSHOT_DIR when that is set, for a person to look at.
    zen::Image render(const std::string& name)
    {
        const zen::Size size = options().frame;
        auto renderer = zen::SdlRenderer::createOffscreen(static_cast<int>(size.width), static_cast<int>(size.height));
        EXPECT_TRUE(renderer);
        if (!renderer) {
            return {};
        }
        harness->platform().setRenderer(renderer.get());
        harness->runFrames(1);
        harness->platform().setRenderer(&harness->platform().getNullRenderer());
        zen::Image frame = renderer->readPixels();
        if (const char* dir = std::getenv("ZINDREL_SCREENSHOT_DIR")) {
            EXPECT_TRUE(frame.savePng(std::string(dir) + "/" + name + ".png"));
        }
        return frame;
    }
};

// The sheets' colours as the game stores its sheets: four bits a channel.
constexpr zen::Color4B stored(int r, int g, int b)
{
    auto q = [](int c) { return static_cast<uint8_t>((c >> 4) * 17); };
    return {q(r), q(g), q(b), 255};
}
constexpr zen::Color4B kLeftBlue = stored(47, 128, 237);
constexpr zen::Color4B kRightOrange = stored(242, 153, 74);

TEST_F(PlayScreen, MidGameTheLowestTargetAndBothButtonsStandWhereTheLayoutPutsThem)
{
    startGame();
    runToPlay();
    for (int i = 0; i < 10; ++i) {
        shootRight();
    }
    harness->runSeconds(1.0); // the column has settled, the fade-in and the buttons' flashes are over
    const zen::Image frame = render("play_midgame");
    ASSERT_GT(frame.width(), 0);

    // The body of the lowest target, beside its bullseye, away from its arrow.
    const bool left = play()->getTargets()[play()->getHitCount()] == PlayLayer::TARGET_LEFT;
    const float slotY = layoutY(432.0f);
    const zen::Vec2 body = left ? zen::Vec2{101.0f + 32.0f, slotY} : zen::Vec2{219.0f - 32.0f, slotY};
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixelAtDesign(frame, body), left ? kLeftBlue : kRightOrange, 4));
    // The same place in the other lane holds no target.
    const zen::Vec2 other{left ? 219.0f - 32.0f : 101.0f + 32.0f, slotY};
    const zen::Color4B empty = testsupport::pixelAtDesign(frame, other);
    EXPECT_FALSE(testsupport::colorNear(empty, kLeftBlue, 30));
    EXPECT_FALSE(testsupport::colorNear(empty, kRightOrange, 30));

    // The buttons' faces, above their arrows.
    const float buttonY = layoutY(539.0f) + 25.0f;
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixelAtDesign(frame, {86.0f - 40.0f, buttonY}), kLeftBlue, 4));
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixelAtDesign(frame, {234.0f + 40.0f, buttonY}), kRightOrange, 4));
}

// A window taller than the layout: the design area reaches above the layout's top, and that band
// stays black; the targets waiting above the header art do not show in it.
class TallPlayScreen : public PlayScreen {
protected:
    testsupport::GameHarness::Options options() override
    {
        testsupport::GameHarness::Options tall;
        tall.frame = {450, 1100};
        return tall;
    }
};

TEST_F(TallPlayScreen, NothingIsDrawnAboveTheLayout)
{
    startGame();
    runToPlay();
    harness->runSeconds(1.0);
    const zen::Image frame = render("play_tall");
    ASSERT_GT(frame.width(), 0);
    const float top = layoutY(0.0f);
    const float areaTop = zen::Stage::instance().getDesignAreaSize().height;
    ASSERT_GT(areaTop, top + 50.0f) << "the window is not taller than the layout";
    for (float y = top + 2.0f; y < areaTop - 1.0f; y += 4.0f) {
        for (float x = 4.0f; x < 320.0f; x += 8.0f) {
            const zen::Color4B c = testsupport::pixelAtDesign(frame, {x, y});
            ASSERT_TRUE(c.r < 8 && c.g < 8 && c.b < 8)
                << "at (" << x << ", " << y << "): " << int(c.r) << "," << int(c.g) << "," << int(c.b);
        }
    }
}

// The overlays over the field: the pause panel's continue button, the end overlays' buttons, and
// the time-over veil that darkens the field (the game-over one lays its red over it instead).
TEST_F(PlayScreen, PausedGameOverAndTimeOverShowTheirButtonsOverTheField)
{
    using testsupport::colorNear;
    using testsupport::pixelAtDesign;
    startGame();
    runToPlay();
    shootRight();
    harness->runFrames(1);
    tapNode(play()->getChildByTag(PlayLayer::TAG_PAUSE_BUTTON));
    harness->runFrames(1);
    const float middle = zen::Stage::instance().getDesignAreaSize().height / 2.0f;
    zen::Image frame = render("play_paused");
    EXPECT_TRUE(colorNear(pixelAtDesign(frame, {160.0f - 85.0f, middle + 38.0f}), stored(39, 174, 96)));

    tapNode(play()->getPauseLayer()->getChildByTag(PauseLayer::TAG_CONTINUE));
    shootWrong();
    harness->runSeconds(1.0);
    frame = render("play_gameover");
    const zen::Vec2 retry{229.0f + 45.0f, layoutY(395.0f)};
    const zen::Vec2 title{91.0f - 45.0f, layoutY(395.0f)};
    EXPECT_TRUE(colorNear(pixelAtDesign(frame, retry), kLeftBlue));
    EXPECT_TRUE(colorNear(pixelAtDesign(frame, title), stored(155, 81, 224)));

    play()->RetryGame(0.0f);
    runToPlay();
    play()->addTime(99.99f);
    harness->runSeconds(0.3);
    frame = render("play_timeover");
    EXPECT_TRUE(colorNear(pixelAtDesign(frame, retry), kLeftBlue));
    // The left button's face under black at 200 of 255.
    const auto veiled = [](uint8_t c) { return static_cast<uint8_t>(c * 55 / 255); };
    EXPECT_TRUE(colorNear(pixelAtDesign(frame, {86.0f - 40.0f, layoutY(539.0f) + 25.0f}),
                          {veiled(kLeftBlue.r), veiled(kLeftBlue.g), veiled(kLeftBlue.b), 255}));
}

} // namespace
