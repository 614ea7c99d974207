// The result overlay through the software renderer: the ordinary result, a new record with its
// rank, and the send-again offer.
#include "ResultFixture.h"

#include "support/RenderCheck.h"

#include "engine/backends/sdl/SdlRenderer.h"

#include <cstdlib>

namespace {

class ResultScreen : public ResultFixture {
protected:
    // The stage as it stands, through the software renderer; saved as `name`.png into
    // $ZINDREL_SCREENSHOT_DIR when that is set, for a person to look at.
    static zen::Image render(const std::string& name)
    {
        zen::Image frame = zen::renderStage(zen::Stage::instance());
        if (const char* dir = std::getenv("ZINDREL_SCREENSHOT_DIR")) {
            EXPECT_TRUE(frame.savePng(std::string(dir) + "/" + name + ".png"));
        }
        return frame;
    }

    // The colour under the centre of a node, in the rendered frame.
    static zen::Color4B under(const zen::Image& frame, const zen::Node* node)
    {
        zen::Rect box = node->getWorldBoundingBox();
        return testsupport::pixelAtDesign(frame, {box.getMidX(), box.getMidY()});
    }
};

TEST_F(ResultScreen, OrdinaryResult)
{
    play()->showResult(31250, 28004, false);
    ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
    zen::Image frame = render("result_ordinary");
    // The retry button's face, not the veil over the window.
    EXPECT_FALSE(testsupport::colorNear(
        under(frame, panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_RETRY)), {0, 0, 0, 255}, 30));
}

TEST_F(ResultScreen, NewRecordWithItsRank)
{
    signIn();
    ASSERT_TRUE(harness->rankingServer()->store().seed(zsrv::gameBoards()[0], 240,
                                                       [](int i) -> int64_t { return 20000 + 100 * i; }));
    storeBest(38015);
    DataRankingManager::getInstance()->getData(kMain).lastInformedRank = 212;
    play()->showResult(38015, 38015, true);
    ASSERT_TRUE(runToState(ResultLayer::STATE_CELEBRATION_WAIT));
    harness->runSeconds(0.5);
    zen::Image frame = render("result_new_record");
    EXPECT_FALSE(
        testsupport::colorNear(under(frame, child(ResultLayer::TAG_CELEBRATION_FIRST)), {0, 0, 0, 255}, 30));
}

TEST_F(ResultScreen, SendAgainAfterAFailedSubmission)
{
    signIn();
    storeBest(45000);
    harness->rankingServer()->stop();
    play()->showResult(45000, 45000, true);
    ASSERT_TRUE(runToState(ResultLayer::STATE_ERROR_WAIT));
    harness->runSeconds(0.5);
    zen::Image frame = render("result_send_again");
    EXPECT_FALSE(
        testsupport::colorNear(under(frame, child(ResultLayer::TAG_SEND_AGAIN)), {0, 0, 0, 255}, 30));
}

} // namespace
