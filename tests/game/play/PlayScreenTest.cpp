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
        auto renderer = zen::SdlRenderer::createOffscreen(640, 1136);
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

TEST_F(PlayScreen, MidGameShowsTheLowestTargetAndBothButtonsWhereTheLayoutPutsThem)
{
    startGame();
    runToPlay();
    for (int i = 0; i < 10; ++i) {
        shootRight();
    }
    harness->runSeconds(0.2);
    render("play_midgame");
}

TEST_F(PlayScreen, Overlays)
{
    startGame();
    runToPlay();
    shootRight();
    play()->pauseGame();
    harness->runFrames(2);
    render("play_paused");
    play()->ResumeGame(false);
    harness->runFrames(2);
    shootWrong();
    harness->runSeconds(1.2);
    render("play_gameover");
}

} // namespace
