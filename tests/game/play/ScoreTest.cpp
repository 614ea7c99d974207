// The score of a cleared game, the new best time and what it leaves on disk.
#include "PlayFixture.h"

#include "data/DB_Login.h"
#include "data/DB_Ranking.h"
#include "play/ResultLayer.h"

#include <cmath>
#include <filesystem>

namespace {

// Plays whole games through the play fixture and checks what a cleared game leaves behind: the
// score, the record flag, the player and ranking records in memory, and their save files. A test
// calls startGame and then clearGame; a further round needs retry before the next clearGame.
// Because the shots have the same timing in each game, the second test can take one score and
// place the stored best exactly at it or one above it. The credentials and both records sit in
// singletons shared with the code under test, so the tests set them before they rely on them.
class Score : public PlayFixture {
protected:
    // A registered player, so that a new best time can be signed.
    void SetUp() override
    {
        PlayFixture::SetUp();
        DB_Login::getInstance()->SetUUID("device-7654321");
        DB_Login::getInstance()->SetPassword("pw-of-the-service");
    }
    void TearDown() override
    {
        // The login object outlives the test, so the credentials are blanked before the base class
        // tears the game down.
        DB_Login::getInstance()->SetUUID("");
        DB_Login::getInstance()->SetPassword("");
        PlayFixture::TearDown();
    }

    // Clears a game with one shot per frame from the first frame of play; the same timing
    // every time, so every such game has the same score.
    void clearGame()
    {
        runToPlay();
        // Hits are counted here, not shots, so the loop ends when the target count is reached.
        while (play()->getHitCount() < play()->getTargetCount()) {
            shootRight();
        }
        // The last hit does not have to switch the state at once; one more frame lets the layer
        // reach STATE_RESULT.
        harness->runFrames(1);
        ASSERT_EQ(play()->getState(), PlayLayer::STATE_RESULT);
    }
    void retry()
    {
        // Calls the retry directly instead of tapping a button, then runs a frame so that
        // clearGame can start over.
        play()->RetryGame(0.0f);
        harness->runFrames(1);
    }
    [[nodiscard]] std::filesystem::path file(const std::string& name) const
    {
        return harness->dataDir().path() / name;
    }
    static DataPlayer& player() { return DataPlayerManager::getInstance()->getData(DataPlayer::DATA_KIND_MAIN); }
    static DataRanking& ranking()
    {
        return DataRankingManager::getInstance()->getData(DataRankingManager::RANKING_KIND_MAIN);
    }
};

TEST_F(Score, ANewBestTimeIsStoredSignedAndSavedAndTheTop100MarkedStale)
{
    // Both flags start at the opposite of the expected outcome, so the values seen later must come
    // from this game.
    ranking().needSubmit = 0;
    DB_Ranking::getInstance()->SetNeedLoadRanking(false, DataRankingManager::RANKING_KIND_MAIN);
    startGame();
    clearGame();

    const int score = play()->getScore();
    // The score is elapsed time in whole milliseconds, cut off and not rounded: 1.2349 s gives
    // 1234.
    EXPECT_EQ(score, static_cast<int>(std::floor(play()->getElapsed() * 1000.0)));
    EXPECT_GT(score, 1000);
    EXPECT_TRUE(play()->isNewRecord());
    EXPECT_EQ(player().bestTime, score);
    EXPECT_EQ(ranking().score, score);
    EXPECT_EQ(ranking().needSubmit, 1);
    std::string key;
    // The key is computed again from the same kind and score; the stored one must match it.
    ASSERT_TRUE(DataRankingManager::CreateSubmitKey(DataRankingManager::RANKING_KIND_MAIN, score, key));
    EXPECT_EQ(ranking().submitKey, key);
    EXPECT_FALSE(key.empty());
    EXPECT_TRUE(DB_Ranking::getInstance()->GetNeedLoadRanking(DataRankingManager::RANKING_KIND_MAIN));

    // The result slides in from above the window with what the game set.
    auto* result = play()->getChildByTag<ResultLayer>(PlayLayer::TAG_RESULT);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getScore(), score);
    EXPECT_EQ(result->getBest(), score);
    EXPECT_TRUE(result->isNewRecord());
    // Right after the clear the result is still above the window (y above 0) and not ready; 0.15 s
    // later it rests at the origin.
    EXPECT_FALSE(result->isReady());
    EXPECT_GT(result->getPositionY(), 0.0f);
    harness->runSeconds(0.15);
    EXPECT_TRUE(result->isReady());
    EXPECT_EQ(result->getPosition(), zen::Vec2(0.0f, 0.0f));
    EXPECT_FALSE(play()->isPaused()) << "the field is not paused under the result";

    // What a new process would read.
    DataPlayerManager players;
    // A newly built manager instead of the singleton, so the value has to come from the save file.
    EXPECT_EQ(players.getData(DataPlayer::DATA_KIND_MAIN).bestTime, score);
    DataRankingManager rankings;
    EXPECT_EQ(rankings.getData(DataRankingManager::RANKING_KIND_MAIN).score, score);
    EXPECT_EQ(rankings.getData(DataRankingManager::RANKING_KIND_MAIN).submitKey, key);
    EXPECT_EQ(rankings.getData(DataRankingManager::RANKING_KIND_MAIN).needSubmit, 1);
}

TEST_F(Score, OnlyATimeBelowTheBestIsANewRecordAndThePlayerRecordIsSavedEitherWay)
{
    startGame();
    clearGame();
    const int score = play()->getScore();
    // The two sides of the comparison: with a score of 1500, a best of 1500 is no record, while a
    // best of 1501 is beaten.
    struct Case {
        const char* what;
        int best;
        bool record;
    } cases[] = {
        {"exactly the best time", score, false},
        {"a millisecond below the best time", score + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player().bestTime = c.best;
        ranking().score = c.best;
        // The game before may have left this at 1, which would hide a missing or a wrong mark.
        ranking().needSubmit = 0;
        // Both files go before the round, so a file that exists afterwards was written by this
        // game.
        std::filesystem::remove(file(DataPlayerManager::FileName(DataPlayer::DATA_KIND_MAIN)));
        std::filesystem::remove(file(DataRankingManager::FileName(DataRankingManager::RANKING_KIND_MAIN)));
        retry();
        clearGame();
        // The cases are built around this score, so they mean something only if the replay repeats
        // it.
        EXPECT_EQ(play()->getScore(), score);
        EXPECT_EQ(play()->isNewRecord(), c.record);
        EXPECT_EQ(player().bestTime, c.record ? score : c.best);
        EXPECT_EQ(ranking().needSubmit, c.record ? 1 : 0);
        EXPECT_TRUE(std::filesystem::exists(file(DataPlayerManager::FileName(DataPlayer::DATA_KIND_MAIN))));
        // The ranking file is written with a record alone, whereas the player file above comes
        // back in both cases.
        EXPECT_EQ(std::filesystem::exists(file(DataRankingManager::FileName(DataRankingManager::RANKING_KIND_MAIN))),
                  c.record);
    }
}

} // namespace
