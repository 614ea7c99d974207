/*
 * Lets an AutoPlayer play a whole game through the harness's platform at two reaction times, then
 * checks the hit count, the time taken and the number of games played.
 */
#include "AutoPlayer.h"

#include "game/play/PlayFixture.h"

namespace {

class AutoPlayerTest : public PlayFixture {};

TEST_F(AutoPlayerTest, ClearsTheColumnReadingEachTargetWithItsReactionTime)
{
    for (double reaction : {0.12, 0.25}) {
        SCOPED_TRACE(reaction);
        desktop::AutoPlayer::Options options;
        options.reaction = reaction;
        desktop::AutoPlayer player(options, harness->platform());
        player.start();
        startGame();
        ASSERT_TRUE(harness->runUntil([] { return play()->getState() >= PlayLayer::STATE_MISS; }, 60.0));
        EXPECT_EQ(play()->getHitCount(), 100) << "no target missed";
        int state = play()->getState();
        EXPECT_TRUE(state == PlayLayer::STATE_CLEARED || state == PlayLayer::STATE_RESULT_WAIT ||
                    state == PlayLayer::STATE_RESULT)
            << "cleared, not missed or out of time: " << state;
        // One shot every reaction time, rounded up to whole frames.
        const double dt = harness->platform().getDt();
        // The first shot need not wait, so 100 hits hold at least 99 waits; at 0.25 s and a frame
        // of 1/60 s the time must lie between 24.75 s and about 26.7 s.
        EXPECT_GE(play()->getElapsed(), 99 * reaction);
        EXPECT_LE(play()->getElapsed(), 100 * (reaction + dt) + dt);
        EXPECT_EQ(player.gamesPlayed(), 1);
        harness->runSeconds(1.0);
        GameScene::m_g_GameSceneInstance = nullptr;
        zen::Stage::instance().replaceScene(zen::Scene::create());
        harness->runFrames(2);
    }
}

} // namespace
