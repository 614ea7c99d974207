// The result overlay: the ordinary result, the new record sent to the ranking service with the rank
// reached, the send-again offer when that fails, the review prompt and the interstitial on retry.
#include "ResultFixture.h"

#include "engine/Label.h"

#include <string>

namespace {

// A null or unlabelled node gives "<no label>", since the casts of a null pointer yield null too.
// A missing label therefore shows up as a failed text comparison instead of a crash.
std::string labelText(const zen::Node* node)
{
    if (const auto* bitmap = dynamic_cast<const zen::BitmapLabel*>(node)) {
        return bitmap->getString();
    }
    if (const auto* system = dynamic_cast<const zen::SystemLabel*>(node)) {
        return system->getString();
    }
    return "<no label>";
}

class ResultLayerTest : public ResultFixture {};

// Type 1 shows thousandths as a number with three decimals, type 0 shows the plain number, and
// type 2 gives an empty text.
TEST(ResultLayerFormat, ScoresAreShownByTheScoreTypeOfTheirRanking)
{
    struct Case {
        int value;
        int scoreType;
        const char* shown;
    };
    // With type 1, 12345 splits into 12 and 345 and becomes "12.345". 999 has no whole part and
    // still gets its leading zero, and 0 keeps all three decimals. Only type 0 is tried with a
    // negative value.
    const Case cases[] = {
        {999, 1, "0.999"},  {12345, 1, "12.345"}, {0, 1, "0.000"}, {99999, 1, "99.999"},
        {1000, 1, "1.000"}, {12345, 0, "12345"},  {-3, 0, "-3"},   {12345, 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultLayer::FormatScore(c.value, c.scoreType), c.shown)
            << c.value << " type " << c.scoreType;
    }
}

// Follows a result that is no new record from STATE_RESULT_BEGIN to STATE_PANEL_WAIT, checking
// that the sound waits for setReady and that nothing is sent.
TEST_F(ResultLayerTest, AnOrdinaryResultWaitsForTheSlideInThenPlaysTheClearSound)
{
    ResultLayer* layer = play()->showResult(31250, 28004, false);
    EXPECT_EQ(layer->getState(), ResultLayer::STATE_RESULT_BEGIN);
    // Without a new record these nodes are not created at all, rather than created and hidden.
    for (int tag :
         {ResultLayer::TAG_NEWRECORD_PANEL, ResultLayer::TAG_LOADING, ResultLayer::TAG_RANKUP_PANEL}) {
        EXPECT_EQ(child(tag), nullptr) << tag;
    }
    zen::Node* panel = child(ResultLayer::TAG_RESULT_PANEL);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getOpacity(), 255);
    EXPECT_EQ(labelText(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_RESULT_TIME)), "31.250");
    EXPECT_EQ(labelText(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_RESULT_BEST)), "28.004");

    // Five frames are about 0.08 s, a little over half of the 0.15 s slide, so the layer must
    // still be waiting and silent.
    harness->runFrames(5);
    EXPECT_FALSE(layer->isReady());
    EXPECT_EQ(layer->getState(), ResultLayer::STATE_RESULT_WAIT_READY);
    EXPECT_EQ(played("Sound/clear.mp3"), 0);

    ASSERT_TRUE(harness->runUntil([layer] { return layer->isReady(); }, 1.0));
    // Once ready, the layer gets two frames to play the sound and reach the waiting panel.
    harness->runFrames(2);
    EXPECT_EQ(layer->getState(), ResultLayer::STATE_PANEL_WAIT);
    EXPECT_EQ(played("Sound/clear.mp3"), 1);
    EXPECT_EQ(layer->getPositionY(), 0.0f);
    EXPECT_FALSE(layer->isSubmitting());
    EXPECT_TRUE(scoreBodies().empty());
    // SetUp put back a fresh DataSystem, so this single result is the only one counted.
    EXPECT_EQ(DataSystemManager::getInstance()->getData().playCount, 1);
}

// The service answers a rank among `others` players of whom every second one is better.
struct RankCase {
    // The expected texts follow from others: entries is others + 1, for the player, and rank is
    // the number of better players + 1. memberX moves 12 to the left for each further digit of
    // entries: 259 for one digit, 235 for three, 211 for five.
    int others;
    const char* entries;
    const char* rank;
    float memberX;
};

class NewRecordRank : public ResultFixture, public ::testing::WithParamInterface<RankCase> {};

// Seeds the board before the score goes out, so the rank on the panel can only come from the
// service's answer, and then cuts the celebration short with a touch.
TEST_P(NewRecordRank, TheRankAndEntriesAreThoseTheServiceAnsweredAndATouchSkipsTheCelebration)
{
    const RankCase& c = GetParam();
    signIn();
    zsrv::Board board = zsrv::gameBoards()[0];
    // A lower score is better. Even players get 20000 and up, ahead of the 50000 sent below, and
    // odd ones get 90000 and up, behind it. With 120 others, 60 are ahead, which gives rank 61 of
    // 121.
    ASSERT_TRUE(harness->rankingServer()->store().seed(
        board, c.others, [](int i) -> int64_t { return i % 2 == 0 ? 20000 + i : 90000 + i % 10000; }));
    storeBest(50000);
    play()->showResult(50000, 50000, true);
    ASSERT_TRUE(runToState(ResultLayer::STATE_CELEBRATION_WAIT));

    zen::Node* rankUp = child(ResultLayer::TAG_RANKUP_PANEL);
    EXPECT_EQ(labelText(rankUp->getChildByTag(ResultLayer::TAG_NEW_RANK)), c.rank);
    zen::Node* entries = rankUp->getChildByTag(ResultLayer::TAG_ENTRIES);
    EXPECT_EQ(labelText(entries), c.entries);
    EXPECT_TRUE(entries->isVisible());
    zen::Node* member = rankUp->getChildByTag(ResultLayer::TAG_MEMBER_ICON);
    EXPECT_TRUE(member->isVisible());
    EXPECT_EQ(member->getPositionX(), c.memberX);
    EXPECT_EQ(member->getPositionY(), layoutY(601.0f));
    EXPECT_TRUE(rankUp->getChildByTag(ResultLayer::TAG_MEMBER_BAR)->isVisible());
    EXPECT_EQ(rankUp->getChildByTag(ResultLayer::TAG_PREVIOUS_RANK), nullptr) << "no rank was known before";

    // The touch lands in a corner, away from the buttons, since a touch on the screen is enough to
    // end the celebration.
    harness->tap({10.0f, 10.0f});
    EXPECT_EQ(result()->getState(), ResultLayer::STATE_CELEBRATION_ENDING);
    // The celebration has to be over and its nodes gone within this time, well short of the 3.5 s
    // it lasts when left alone.
    harness->runSeconds(0.35);
    EXPECT_EQ(result()->getState(), ResultLayer::STATE_RANKUP_NEXT_WAIT);
    for (int tag = ResultLayer::TAG_CELEBRATION_FIRST; tag <= ResultLayer::TAG_CELEBRATION_LAST; ++tag) {
        EXPECT_EQ(child(tag), nullptr) << tag;
    }
}

// The entries text makes each test name, such as Entries121; gtest needs these names to be unique
// and free of punctuation.
INSTANTIATE_TEST_SUITE_P(ByDigitsOfTheEntries, NewRecordRank,
                         ::testing::Values(RankCase{0, "1", "1", 259.0f}, RankCase{120, "121", "61", 235.0f},
                                           RankCase{10000, "10001", "5001", 211.0f}),
                         [](const auto& info) { return std::string("Entries") + info.param.entries; });

// Goes through the whole path of a new record: sending during the slide, the rank, the untouched
// celebration, the save of the rank on the next button, and the ordinary panel at the end.
TEST_F(ResultLayerTest, ANewRecordIsSentDuringTheSlideInAndItsRankIsCelebratedAndRemembered)
{
    signIn();
    storeBest(41230);
    // A known earlier rank is what makes the previous-rank label appear; without one the label is
    // not created.
    DataRankingManager::getInstance()->getData(kMain).lastInformedRank = 57;
    // Copied before the score is sent, so the comparison below does not depend on what the
    // submission does to the record.
    const std::string key = DataRankingManager::getInstance()->getData(kMain).submitKey;

    ResultLayer* layer = play()->showResult(41230, 41230, true);
    EXPECT_EQ(layer->getState(), ResultLayer::STATE_SUBMIT_BEGIN);
    EXPECT_EQ(labelText(panelChild(ResultLayer::TAG_NEWRECORD_PANEL, ResultLayer::TAG_NEWRECORD_TIME)),
              "41.230");
    EXPECT_EQ(labelText(panelChild(ResultLayer::TAG_RANKUP_PANEL, ResultLayer::TAG_PREVIOUS_RANK)), "57");
    // The ordinary panel exists from the start but stays hidden until the rank has been shown.
    EXPECT_FALSE(child(ResultLayer::TAG_RESULT_PANEL)->isVisible());
    harness->runFrames(1);
    // One frame in, the layer is still sliding while the request is already out, so sending does
    // not wait for setReady.
    EXPECT_FALSE(layer->isReady());
    EXPECT_TRUE(layer->isSubmitting());
    EXPECT_EQ(played("Sound/update_score_2.mp3"), 1);

    ASSERT_TRUE(runToState(ResultLayer::STATE_RANKUP_SLIDE));
    const std::vector<std::string> bodies = scoreBodies();
    ASSERT_EQ(bodies.size(), 1U);
    // The ampersands on both sides pin the whole value: a body with 412300 would not match.
    EXPECT_NE(bodies[0].find("&score=41230&"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[0].find("&point=" + key), std::string::npos) << bodies[0];
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).needSubmit, 0);
    // Nobody else was seeded on the board, so the player comes first.
    EXPECT_EQ(labelText(panelChild(ResultLayer::TAG_RANKUP_PANEL, ResultLayer::TAG_NEW_RANK)), "1");

    // Untouched, the celebration lasts its rise and 3.5 s.
    ASSERT_TRUE(runToState(ResultLayer::STATE_CELEBRATION_START));
    EXPECT_EQ(child(ResultLayer::TAG_RANKUP_PANEL)->getPositionX(), 0.0f);
    // The cap of 600 frames, ten seconds, ends the loop if the state never comes, and the check
    // after it then fails.
    int frames = 0;
    while (result()->getState() != ResultLayer::STATE_CELEBRATION_ENDING && frames < 600) {
        harness->runFrames(1);
        ++frames;
    }
    // 0.1 s of rise and 3.5 s of celebration make 3.6 s, or 216 frames. The tolerance of one and a
    // half frames accepts 215 to 217.
    EXPECT_NEAR(frames / 60.0, 3.6, 1.5 / 60.0);

    ASSERT_TRUE(runToState(ResultLayer::STATE_RANKUP_NEXT_WAIT, 1.0));
    // The rank is remembered on this tap. The checks that follow expect rank 1 and score 41230 in
    // place of the old 57.
    tapNode(child(ResultLayer::TAG_RANKUP_NEXT));
    const DataRanking& record = DataRankingManager::getInstance()->getData(kMain);
    EXPECT_EQ(record.lastInformedRank, 1);
    EXPECT_EQ(record.lastInformedScore, 41230);
    // A second manager starts from what was stored, so matching values show that they were saved
    // and not just changed in memory.
    DataRankingManager reloaded;
    EXPECT_EQ(reloaded.getData(kMain).lastInformedRank, 1);
    EXPECT_EQ(reloaded.getData(kMain).lastInformedScore, 41230);

    ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
    zen::Node* panel = child(ResultLayer::TAG_RESULT_PANEL);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getOpacity(), 255);
    // By the time the panel waits, the new record's nodes have been removed, not just hidden.
    for (int tag :
         {ResultLayer::TAG_NEWRECORD_PANEL, ResultLayer::TAG_RANKUP_PANEL, ResultLayer::TAG_RANKUP_NEXT}) {
        EXPECT_EQ(child(tag), nullptr) << tag;
    }
}

// Three ways for a submission to fail: no server to connect to, an answer with an error status,
// and an answer that stays out until the game's own watchdog gives up.
enum class Outage { Down, Refusing, Silent };

class FailedSubmission : public ResultFixture, public ::testing::WithParamInterface<Outage> {
protected:
    // Runs until the choices are up; the silent service has to outlast the 20-second watchdog,
    // stepped without waiting on the wall clock.
    void awaitChoices()
    {
        if (GetParam() == Outage::Silent) {
            harness->platform().stepSeconds(20.5);
        }
        ASSERT_TRUE(runToState(ResultLayer::STATE_ERROR_WAIT));
        if (GetParam() == Outage::Silent) {
            // The log line shows that the watchdog ended the request, not some other error.
            EXPECT_TRUE(harness->log().contains("time out SubmitScoreWebAPI(0)"));
        }
    }
};

// Each outage must lead to the same choices. The first failure and the first send-again still
// offer another try; after the second send-again only going on is left, and the score stays stored
// as unsent.
TEST_P(FailedSubmission, OffersSendAgainTwiceThenOnlyGoOnAndKeepsTheScoreForLater)
{
    signIn();
    storeBest(45000);
    zsrv::RankingServer* server = harness->rankingServer();
    // The outage is set up before showResult, which starts the submission during the slide. It has
    // to last through the first try and both repeats.
    switch (GetParam()) {
    case Outage::Down:
        server->stop();
        break;
    case Outage::Refusing:
        server->setFault({zsrv::kScorePath, -1, 0, false, 500, "busy"});
        break;
    case Outage::Silent:
        server->setFault({zsrv::kScorePath, -1, 60000, false, 0, ""});
        break;
    }
    play()->showResult(45000, 45000, true);
    awaitChoices();

    // On each pass the choices are up when it starts, the tap sends again, and awaitChoices brings
    // them back for the next pass or for the checks after the loop.
    for (int retries = 0; retries < 2; ++retries) {
        EXPECT_TRUE(child(ResultLayer::TAG_LOAD_ERROR)->isVisible());
        EXPECT_EQ(child(ResultLayer::TAG_LOAD_ERROR)->getOpacity(), 255);
        EXPECT_EQ(child(ResultLayer::TAG_ERROR_NEXT)->getPositionX(), 240.0f);
        EXPECT_TRUE(child(ResultLayer::TAG_SEND_AGAIN)->isVisible());
        tapNode(child(ResultLayer::TAG_SEND_AGAIN));
        EXPECT_EQ(result()->getSubmitRetries(), retries + 1);
        // In the frame of the tap the error gives way to the loading sign, so the choice cannot be
        // made twice.
        EXPECT_FALSE(child(ResultLayer::TAG_LOAD_ERROR)->isVisible());
        EXPECT_EQ(child(ResultLayer::TAG_LOADING)->getOpacity(), 255);
        awaitChoices();
    }
    EXPECT_FALSE(child(ResultLayer::TAG_SEND_AGAIN)->isVisible());
    zen::Node* next = child(ResultLayer::TAG_ERROR_NEXT);
    EXPECT_TRUE(next->isVisible());
    // With the send-again button gone, the next button moves from 240 to 160.
    EXPECT_EQ(next->getPositionX(), 160.0f);
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).score, 45000);
    // The record keeps its score and its mark, so it can still be sent later, and no rank is
    // remembered because none was answered.
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).needSubmit, 1);
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).lastInformedRank, -1);

    tapNode(next);
    // With no rank to celebrate, the next button leads straight to the ordinary panel.
    ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
    EXPECT_TRUE(child(ResultLayer::TAG_RESULT_PANEL)->isVisible());
    EXPECT_EQ(played("Sound/update_score.mp3"), 0) << "no rank to show";
}

INSTANTIATE_TEST_SUITE_P(Outages, FailedSubmission,
                         ::testing::Values(Outage::Down, Outage::Refusing, Outage::Silent),
                         [](const auto& info) {
                             switch (info.param) {
                             case Outage::Down:
                                 return "ServiceDown";
                             case Outage::Refusing:
                                 return "ServiceRefusing";
                             default:
                                 return "NoAnswerWithinTheWatchdog";
                             }
                         });

// Each case sets the counts as they stood before a result, shows one, and retries from it. A
// result that asks for a review holds back the interstitial that its retry would otherwise show.
TEST_F(ResultLayerTest, TheReviewIsAskedForAtThirdAndSixteenthResultsAndNoInterstitialFollows)
{
    struct Case {
        int playCount;
        int reviewCount;
        bool asks;
    };
    // The count includes the result being shown. With no review yet, 2 before makes this the third
    // and it asks; after one review, 15 before makes it the sixteenth. After two reviews even 40
    // results do not ask.
    const Case cases[] = {{1, 0, false}, {2, 0, true}, {14, 1, false}, {15, 1, true}, {40, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "results before " << c.playCount << ", reviews " << c.reviewCount);
        DataSystem& system = DataSystemManager::getInstance()->getData();
        system.playCount = c.playCount;
        system.reviewCount = c.reviewCount;
        reviews = 0;
        ad.loaded = true;
        // Put back to 1 for each case, so that a missing ad can only be due to the review.
        CommonGlobal::getInstance()->m_interstitial_count = 1;
        ResultLayer* layer = play()->showResult(30000, 30000, false);
        EXPECT_EQ(layer->isAskReview(), c.asks);
        ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
        EXPECT_EQ(reviews, c.asks ? 1 : 0);
        DataSystemManager reloaded;
        // Asking starts the count again at 0 and adds one review; otherwise just the result is
        // counted. Read through a new manager, this also covers the saving.
        EXPECT_EQ(reloaded.getData().playCount, c.asks ? 0 : c.playCount + 1);
        EXPECT_EQ(reloaded.getData().reviewCount, c.asks ? c.reviewCount + 1 : c.reviewCount);

        // m_retries runs on through the cases, as they share one play layer, so each is measured
        // from its own start.
        const int retries = play()->m_retries;
        tapNode(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_RETRY));
        harness->runFrames(2);
        EXPECT_EQ(ad.displays, c.asks ? 0 : 1);
        if (!c.asks) {
            // Without a review the retry is held until the ad reports itself closed; with one it
            // has already gone through.
            ad.closed = true;
            harness->runFrames(1);
        }
        EXPECT_EQ(play()->m_retries, retries + 1);
        // The play layer removes its children on the next frame, which leaves the field empty for
        // the next case.
        harness->runFrames(1);
        ASSERT_EQ(result(), nullptr) << "the retry takes the layer away";
        ad.displays = 0;
    }
}

// Starts from a counter of 1: the first retry shows the ad and takes it to 0, the second only
// brings it back to 1.
TEST_F(ResultLayerTest, EverySecondRetryShowsALoadedInterstitialWithTheMusicPausedAroundIt)
{
    // Music has to be playing, or there would be nothing to pause and resume around the ad.
    AudioHelper::getInstance()->PreloadBGM("Sound/bgm.wav");
    AudioHelper::getInstance()->PlayBGM(true);
    ad.loaded = true;
    ResultLayer* layer = play()->showResult(30000, 30000, false);
    // Showing the result already asks for an ad, ahead of the retry that may need it.
    EXPECT_EQ(ad.loads, 1);
    ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
    // Clears the calls so far, so the count of stopAllEffects below belongs to the tap alone.
    recorder().clearCalls();

    tapNode(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_RETRY));
    EXPECT_EQ(recorder().count("stopAllEffects"), 1);
    harness->runFrames(1);
    EXPECT_EQ(layer->getState(), ResultLayer::STATE_INTERSTITIAL_WAIT);
    EXPECT_EQ(CommonGlobal::getInstance()->m_interstitial_count, 0);
    EXPECT_EQ(ad.displays, 1);
    EXPECT_TRUE(recorder().musicPaused());
    harness->runSeconds(1.0);
    EXPECT_EQ(play()->m_retries, 0) << "the game waits for the ad to close";

    recorder().clearCalls();
    // Closing the ad lets the next frame resume the music, play the hit sound and call RetryGame.
    ad.closed = true;
    harness->runFrames(1);
    EXPECT_EQ(play()->m_retries, 1);
    EXPECT_FALSE(recorder().musicPaused());
    EXPECT_TRUE(recorder().isMusicPlaying());
    EXPECT_EQ(played("Sound/hit.wav"), 1);
    harness->runFrames(1);
    ASSERT_EQ(result(), nullptr);

    // The next result's retry only counts.
    play()->showResult(30000, 30000, false);
    ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
    tapNode(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_RETRY));
    harness->runFrames(1);
    EXPECT_EQ(CommonGlobal::getInstance()->m_interstitial_count, 1);
    // Still the one display from the first retry, although an ad is loaded.
    EXPECT_EQ(ad.displays, 1);
    EXPECT_EQ(play()->m_retries, 2);
}

// With both services gone, a retry leaves in the frame of the tap instead of waiting for an ad to
// close.
TEST_F(ResultLayerTest, WithoutAnAdServiceEveryRetryGoesStraightToTheNextGame)
{
    InterstitialDispatcher::getInstance()->SetInterface(nullptr);
    CommonDispatcher::getInstance()->SetInterface(nullptr);
    // Makes the first result the third one, so that it also reaches the review request while no
    // service is there to take it.
    DataSystemManager::getInstance()->getData().playCount = 2;
    // The counter goes from 1 to 2 on the first retry and stays at 2 on the second, as no ad is
    // shown to bring it down.
    for (int expectedCount : {2, 2}) {
        play()->showResult(30000, 30000, false);
        ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
        tapNode(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_RETRY));
        EXPECT_EQ(result()->getState(), ResultLayer::STATE_LEFT);
        EXPECT_EQ(CommonGlobal::getInstance()->m_interstitial_count, expectedCount);
        harness->runFrames(1);
        ASSERT_EQ(result(), nullptr);
    }
    EXPECT_EQ(play()->m_retries, 2);
    // The review is counted even without a service. It reset the play count, so the second result
    // did not ask again.
    EXPECT_EQ(DataSystemManager::getInstance()->getData().reviewCount, 1);
}

// Leaving for the title happens in the frame of the tap, and the layer then ignores its other
// buttons.
TEST_F(ResultLayerTest, TitleStopsTheSoundAndLeavesTheGame)
{
    AudioHelper::getInstance()->PreloadBGM("Sound/bgm.wav");
    AudioHelper::getInstance()->PlayBGM(true);
    play()->showResult(30000, 30000, false);
    ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
    recorder().clearCalls();
    tapNode(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_TITLE));
    EXPECT_EQ(result()->getState(), ResultLayer::STATE_LEFT);
    EXPECT_EQ(play()->m_titles, 1);
    EXPECT_FALSE(recorder().isMusicPlaying());
    EXPECT_EQ(recorder().count("stopAllEffects"), 1);
    EXPECT_EQ(played("Sound/hit.wav"), 1);
    // The layer is still on the field after the title tap, so the retry button can be tapped but
    // must do nothing.
    tapNode(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_RETRY));
    EXPECT_EQ(play()->m_retries, 0) << "one way out per result";
}

// The request helper is a singleton and outlives the layer, so a reply that comes after the layer
// has gone is still taken in and stored with the player.
TEST_F(ResultLayerTest, ALayerTakenAwayWithItsSubmissionOutLeavesTheReplyToTheRequestHelper)
{
    signIn();
    storeBest(47000);
    // Holds the reply back long enough for the layer to be removed while its request is still out.
    harness->rankingServer()->setFault({zsrv::kScorePath, 1, 300, false, 0, ""});
    play()->showResult(47000, 47000, true);
    harness->runFrames(2);
    ASSERT_TRUE(result()->isSubmitting());
    // Called directly, past the layer's buttons, to take the layer away in the middle of its
    // submission.
    play()->RetryGame(0.0f);
    harness->runFrames(1);
    ASSERT_EQ(result(), nullptr);

    ASSERT_TRUE(
        harness->runUntil([] { return VeskoNetHelper::getInstance()->m_score_info.state == 2; }, 30.0));
    harness->runSeconds(0.5);
    int64_t rank = 0;
    int64_t score = 0;
    EXPECT_TRUE(DB_Player::getInstance()->GetPlayerRanking(rank, score, kMain))
        << "the reply was still handled";
    // The score reached DB_Player through the reply, with no result layer left to pass it on.
    EXPECT_EQ(score, 47000);
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).needSubmit, 1)
        << "the deleted request marks nothing; the title sends the score again";
}

// Follows the frame and the strip separately: the frame slides from 689 to 599 before the strip
// shows inside it, and on leaving the strip goes at once while the frame slides on to 719.
TEST_F(ResultLayerTest, TheIconStripComesInOnceItsPageHasLoadedAndTitleTakesItAway)
{
    ASSERT_TRUE(loadIconStrip());
    htmlIcon* icon = htmlIcon::getInstance();
    ASSERT_TRUE(icon->isLoadSuccess());
    ResultLayer* layer = play()->showResult(30000, 30000, false);
    zen::Node* frame = panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_HOUSEAD_FRAME);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->getPositionY(), layoutY(689.0f));
    ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
    harness->runFrames(1);
    EXPECT_TRUE(layer->isShowIconAd()) << "the frame is on its way in";
    // The strip waits until its frame has arrived.
    EXPECT_FALSE(icon->isVisible());
    harness->runSeconds(0.2);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->getPositionY(), layoutY(599.0f));
    EXPECT_TRUE(icon->isVisible());
    // The single load is the one made by loadIconStrip before the result was shown.
    EXPECT_EQ(iconPageLoads(), 1) << "a loaded page is not asked for again";

    tapNode(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_TITLE));
    // Hidden in the frame of the tap, while the frame around it still needs time to slide out.
    EXPECT_FALSE(icon->isVisible());
    harness->runSeconds(0.25);
    EXPECT_EQ(frame->getPositionY(), layoutY(719.0f));
}

// The loaded ad is needed here: it holds the retry back, so the layer stays long enough to see the
// frame slide out.
TEST_F(ResultLayerTest, RetryTakesTheIconStripAwayWhileTheInterstitialShows)
{
    ASSERT_TRUE(loadIconStrip());
    ad.loaded = true;
    play()->showResult(30000, 30000, false);
    ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
    // Gives the frame time to arrive, as the strip becomes visible only after that.
    harness->runSeconds(0.3);
    ASSERT_TRUE(htmlIcon::getInstance()->isVisible());
    tapNode(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_RETRY));
    EXPECT_FALSE(htmlIcon::getInstance()->isVisible());
    harness->runSeconds(0.25);
    ASSERT_EQ(result()->getState(), ResultLayer::STATE_INTERSTITIAL_WAIT);
    EXPECT_EQ(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_HOUSEAD_FRAME)->getPositionY(),
              layoutY(719.0f));
}

TEST_F(ResultLayerTest, AFailedIconPageIsAskedForAgainAtMostOnceASecond)
{
    harness->rankingServer()->setFault({zsrv::kHouseAdIconPath, -1, 0, false, 500, ""});
    // Still true with a failing page, because the load has ended; the next line checks that it did
    // not succeed.
    ASSERT_TRUE(loadIconStrip());
    ASSERT_FALSE(htmlIcon::getInstance()->isLoadSuccess());
    // Leaves out the load made by loadIconStrip, so only the result layer's own requests are
    // counted.
    const int before = iconPageLoads();
    play()->showResult(30000, 30000, false);
    ASSERT_TRUE(runToState(ResultLayer::STATE_PANEL_WAIT, 1.0));
    // Replies are awaited frame by frame, so every reload has ended before the next second.
    harness->runUntil([] { return false; }, 3.5);
    // The wait of 3.5 s ends midway between the fourth request, at 3 s, and a fifth at 4 s, so a
    // few frames of drift do not change the count.
    EXPECT_EQ(iconPageLoads() - before, 4) << "at once, then after 1, 2 and 3 seconds";
    EXPECT_FALSE(htmlIcon::getInstance()->isVisible());
    // Without a loaded page the frame stays hidden too, so no empty frame is shown.
    EXPECT_FALSE(panelChild(ResultLayer::TAG_RESULT_PANEL, ResultLayer::TAG_HOUSEAD_FRAME)->isVisible());
}

} // namespace
