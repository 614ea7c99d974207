// The request machines over the frame loop, against the reference service.
#include "RankingFixture.h"

#include "ranking/CompositeWebAPI.h"

#include "engine/DeviceLanguage.h"

namespace {

class WebAPITest : public RankingFixture {
protected:
    static int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

    // A player on the service with a best time already there, so that lists have a row.
    std::string playerWithScore(int score)
    {
        std::string pw = signIn();
        EXPECT_TRUE(m_server->store().submit({"Zindrel", 0, false}, kUuid, score));
        return pw;
    }
};

TEST_F(WebAPITest, LoginStoresTheNameOrReportsTheRefusal)
{
    std::string pw = signIn("Ann");
    DB_Player::getInstance()->SetPlayerName("old");
    LoginWebAPI ok;
    run(ok);
    EXPECT_EQ(ok.m_code, 1);
    EXPECT_EQ(ok.m_result, 1);
    std::string name;
    ASSERT_TRUE(DB_Player::getInstance()->GetPlayerName(name));
    EXPECT_EQ(name, "Ann");
    EXPECT_EQ(DataDravikManager::getInstance()->getData().name, "Ann"); // saved

    DB_Login::getInstance()->SetPassword("stale");
    LoginWebAPI rejected;
    run(rejected);
    EXPECT_EQ(rejected.m_code, 1);
    EXPECT_EQ(rejected.m_result, 3);
}

TEST_F(WebAPITest, NothingIsSentWithoutCredentials)
{
    // No name and no password: no registration, and the requests end at once.
    LoginWebAPI login;
    EXPECT_LE(run(login), 3);
    EXPECT_EQ(login.m_code, 2);
    RankingWebAPI ranking(kMain, true);
    EXPECT_LE(run(ranking), 3);
    EXPECT_EQ(ranking.m_code, 0);
    EXPECT_EQ(ranking.m_result, 0);

    // With a name the helper answers 3 (and the request would register first).
    DB_Player::getInstance()->SetPlayerName("Ann");
    EXPECT_EQ(VeskoNetHelper::getInstance()->Login(), 3);
    EXPECT_TRUE(seen().empty());
}

TEST_F(WebAPITest, RegistersByItselfBeforeTheRequest)
{
    ASSERT_TRUE(m_server->store().seed({"Zindrel", 0, false}, 3, [](int i) { return int64_t(100 * (i + 1)); }));
    storeBest(5000);
    DB_Player::getInstance()->SetPlayerName("Ann");

    RankingWebAPI ranking(kMain, false);
    run(ranking);
    EXPECT_EQ(ranking.m_code, 1);
    EXPECT_EQ(ranking.m_result, 1);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].path, zsrv::kRegisterPath);
    EXPECT_EQ(seen()[1].path, zsrv::kTop100Path);
    EXPECT_EQ(DB_Ranking::getInstance()->GetRankingNr(kMain), 3);

    // The issued password was saved, and the stored best's key remade with it.
    std::string password;
    ASSERT_TRUE(DB_Login::getInstance()->GetPassword(password));
    EXPECT_EQ(DataDravikManager::getInstance()->getData().password, password);
    EXPECT_EQ(DataDravikManager::getInstance()->getData().uuid, kUuid);
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).submitKey,
              zsrv::expectedSubmitKey(kUuid, password, 5000, settings::kSubmitKeyAddend));
}

TEST_F(WebAPITest, AFailedRegistrationEndsTheRequestWithItsNumbers)
{
    DB_Player::getInstance()->SetPlayerName("Ann");
    m_server->setFault({zsrv::kRegisterPath, 1, 0, false, 500, ""});
    RankingWebAPI ranking(kMain, false);
    run(ranking);
    EXPECT_EQ(ranking.m_code, 1);
    EXPECT_EQ(ranking.m_result, 2);
    EXPECT_EQ(seenCount(zsrv::kTop100Path), 0);
    // The typed name stays, so that the next request tries again.
    EXPECT_EQ(DataDravikManager::getInstance()->getData().name, "Ann");
}

TEST_F(WebAPITest, FreshCachesAreNotFetchedAgain)
{
    playerWithScore(3000);
    RankingWebAPI first(kMain, false);
    run(first);
    ASSERT_EQ(first.m_result, 1);
    EXPECT_LE(std::abs(DataRankingManager::getInstance()->getData(kMain).loadTime - now()), 5);

    struct Case {
        const char* what;
        int64_t age;
        bool force;
        bool needLoad;
        bool sends;
    } cases[] = {
        {"1000 s old", 1000, false, false, false},
        {"1800 s old", 1800, false, false, false},
        {"1801 s old", 1801, false, false, true},
        {"in the future", -5000, false, false, false},
        {"marked for reload", 10, false, true, true},
        {"forced", 10, true, false, true},
    };
    for (const Case& c : cases) {
        DataRankingManager::getInstance()->getData(kMain).loadTime = now() - c.age;
        DB_Ranking::getInstance()->SetNeedLoadRanking(c.needLoad, kMain);
        forget();
        RankingWebAPI again(kMain, c.force);
        run(again);
        EXPECT_EQ(seenCount(zsrv::kTop100Path), c.sends ? 1 : 0) << c.what;
        EXPECT_EQ(again.m_result, c.sends ? 1 : 3) << c.what;
    }

    // The neighbourhood has no age limit: loaded and not marked means fresh.
    MyRankingWebAPI mine(kMain, false);
    run(mine);
    EXPECT_EQ(mine.m_result, 1);
    MyRankingWebAPI mineAgain(kMain, false);
    run(mineAgain);
    EXPECT_EQ(mineAgain.m_result, 3);
    EXPECT_EQ(seenCount(zsrv::kMyTop100Path), 1);
}

TEST_F(WebAPITest, ASubmissionClearsTheFlagAndStalesBothLists)
{
    signIn();
    storeBest(4321);
    DB_Ranking::getInstance()->SetNeedLoadRanking(false, kMain);
    DB_MyRanking::getInstance()->SetNeedLoadRanking(false, kMain);

    SubmitScoreWebAPI submit(kMain, true);
    run(submit);
    EXPECT_EQ(submit.m_code, 1);
    EXPECT_EQ(submit.m_result, 1);
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).needSubmit, 0);
    EXPECT_TRUE(DB_Ranking::getInstance()->GetNeedLoadRanking(kMain));
    EXPECT_TRUE(DB_MyRanking::getInstance()->GetNeedLoadRanking(kMain));
    int64_t rank = 0, score = 0, entries = 0;
    ASSERT_TRUE(DB_Player::getInstance()->GetPlayerRanking(rank, score, entries, kMain));
    EXPECT_EQ(rank, 1);
    EXPECT_EQ(score, 4321);
    EXPECT_EQ(entries, 1);
    DataRanking saved;
    ASSERT_TRUE(MessagepackUtil<DataRanking>::Load(SaveDirectory::Writable() + DataRankingManager::FileName(kMain), saved));
    EXPECT_EQ(saved.needSubmit, 0);

    // Nothing left to send, and the rank is known: both steps are skipped.
    AllNeedScoreWebAPI all(false);
    forget();
    run(all);
    EXPECT_EQ(all.m_result, 3);
    EXPECT_TRUE(seen().empty());
}

// The accepted reply answers for the time it carried: a better time stored while that one was
// on its way stays pending, and the next request sends it.
TEST_F(WebAPITest, ABestStoredDuringASubmissionIsStillSentAfterIt)
{
    signIn();
    storeBest(4321);
    m_server->setFault({zsrv::kScorePath, 1, 300, false, 0, ""}); // answered normally, late
    SubmitScoreWebAPI first(kMain, true);
    first.Begin();
    ASSERT_FALSE(frame(first, 1.0f / 60.0f));
    storeBest(3999);
    for (int i = 0; i < 600 && !frame(first, 1.0f / 60.0f); ++i) {
    }
    EXPECT_EQ(first.m_result, 1);
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).needSubmit, 1);
    DataRanking saved;
    ASSERT_TRUE(MessagepackUtil<DataRanking>::Load(SaveDirectory::Writable() + DataRankingManager::FileName(kMain), saved));
    EXPECT_EQ(saved.needSubmit, 1);

    forget();
    SubmitScoreWebAPI second(kMain, false);
    run(second);
    EXPECT_EQ(second.m_result, 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_NE(seen()[0].body.find("&score=3999&"), std::string::npos) << seen()[0].body;
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).needSubmit, 0);
}

// A reply that trickles in after the watchdog ended its request says so in the log.
TEST_F(WebAPITest, AReplyAfterTheWatchdogIsLoggedAsLate)
{
    signIn();
    storeBest(4321);
    m_server->setFault({zsrv::kScorePath, 1, 2000, false, 0, ""}); // well past 21 frames of waiting
    zen::LogCapture log;
    SubmitScoreWebAPI submit(kMain, true);
    submit.Begin();
    for (int i = 0; i < 30 && !frame(submit, 1.0f); ++i) {
    }
    EXPECT_EQ(submit.m_result, 0);
    EXPECT_TRUE(log.contains("time out SubmitScoreWebAPI(0)"));
    zen::HttpClient& client = zen::HttpClient::shared();
    for (int i = 0; i < 1000 && VeskoNetHelper::getInstance()->m_score_info.state != 2; ++i) {
        client.waitForReplies(20);
        zen::Stage::instance().runFrame(1.0f / 60.0f);
    }
    EXPECT_TRUE(log.contains("WEB API : SUBMIT SCORE(0) : LATE SUCCESS")) << "the late reply is told apart";
    EXPECT_FALSE(log.contains("WEB API : SUBMIT SCORE(0) : SUCCESS"));
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).needSubmit, 1) << "the request that gave up clears nothing";

    // The next submission on that record logs plainly again.
    SubmitScoreWebAPI again(kMain, true);
    run(again);
    EXPECT_TRUE(log.contains("WEB API : SUBMIT SCORE(0) : SUCCESS"));
}

TEST_F(WebAPITest, AllNeedScoreAsksForTheRankWhenNothingIsPending)
{
    playerWithScore(2500);
    DataRankingManager::getInstance()->getData(kMain).needSubmit = 0;
    AllNeedScoreWebAPI all(std::vector<DataRankingManager::Kind>{kMain}, false);
    run(all);
    EXPECT_EQ(all.m_code, 1);
    EXPECT_EQ(all.m_result, 1);
    EXPECT_EQ(seen(), (std::vector<Seen>{{zsrv::kOnlyRankPath, seen().at(0).body}}));
    int64_t rank = 0, score = 0;
    ASSERT_TRUE(DB_Player::getInstance()->GetPlayerRanking(rank, score, kMain));
    EXPECT_EQ(score, 2500);

    // A wrong key is refused: a failure, and no own-rank request after it.
    storeBest(2000);
    DataRankingManager::getInstance()->getData(kMain).submitKey = "bogus";
    forget();
    AllNeedScoreWebAPI refused(false);
    run(refused);
    EXPECT_EQ(refused.m_result, 2);
    EXPECT_EQ(seenCount(zsrv::kOnlyRankPath), 0);
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).needSubmit, 1);
}

// A player who registered but never finished a game holds the "no result yet" score: it is
// never sent, whatever the flags say, so the service does not list a time nobody played.
TEST_F(WebAPITest, TheNoResultYetScoreIsNeverSent)
{
    signIn();
    DataRanking& record = DataRankingManager::getInstance()->getData(kMain);
    ASSERT_EQ(record.score, DataRankingManager::GetDefaultScore(kMain));
    ASSERT_EQ(record.needSubmit, 1); // as a fresh record has it

    AllNeedScoreWebAPI all(false); // a first ranking visit, and a start after an offline first start
    run(all);
    SubmitScoreWebAPI forced(kMain, true); // even when asked outright
    run(forced);
    EXPECT_EQ(seenCount(zsrv::kScorePath), 0);
    EXPECT_EQ(seenCount(zsrv::kOnlyRankPath), 1);
    // Nor does the own-rank answer "no score of yours" ask for the default to be sent again.
    record.needSubmit = 0;
    OnlyRankWebAPI rank(kMain, true);
    run(rank);
    EXPECT_EQ(record.needSubmit, 0);
    EXPECT_EQ(seenCount(zsrv::kScorePath), 0);
    EXPECT_TRUE(m_server->store().top({"Zindrel", 0, false}, "", 100).empty());

    // A registration under a new password sends every best score, but not this one.
    *DB_Login::getInstance() = DB_Login();
    DB_Login::getInstance()->SetUUID("device-7654321");
    RegisterSetWebAPI set("Bea");
    run(set);
    EXPECT_EQ(seenCount(zsrv::kRegisterPath), 1);
    EXPECT_EQ(seenCount(zsrv::kScorePath), 0);
    EXPECT_TRUE(m_server->store().top({"Zindrel", 0, false}, "", 100).empty());
}

TEST_F(WebAPITest, CompositesRunTheirChildrenInTurn)
{
    signIn();
    storeBest(3100);
    NeedScoreMyRankingWebAPI need(kMain, false);
    run(need);
    EXPECT_EQ(need.m_result, 1);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].path, zsrv::kScorePath);
    EXPECT_EQ(seen()[1].path, zsrv::kMyTop100Path);
    DB_Ranking::_tDB_Ranking row;
    ASSERT_TRUE(DB_MyRanking::getInstance()->GetRanking(0, row, kMain));
    EXPECT_EQ(row.score, 3100);
    int64_t mine = 0;
    EXPECT_TRUE(DB_MyRanking::getInstance()->GetMyScore(mine, kMain));

    forget();
    AllNeedRankingWebAPI top(false);
    run(top);
    EXPECT_EQ(top.m_result, 1);
    EXPECT_EQ(seenCount(zsrv::kTop100Path), 1);

    // The neighbourhood follows a submission only when it went through or was not needed.
    storeBest(3000);
    m_server->setFault({zsrv::kScorePath, 1, 0, false, 500, ""});
    forget();
    AllNeedScoreMyRankingWebAPI failing(true);
    run(failing);
    EXPECT_EQ(failing.m_result, 2);
    EXPECT_EQ(seenCount(zsrv::kMyTop100Path), 0);

    // Register, then every best score under the new password.
    *DB_Login::getInstance() = DB_Login();
    DB_Login::getInstance()->SetUUID("device-7654321");
    forget();
    RegisterSetWebAPI set("Bea");
    run(set);
    EXPECT_EQ(set.m_result, 1);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].path, zsrv::kRegisterPath);
    EXPECT_EQ(seen()[1].path, zsrv::kScorePath);
    EXPECT_TRUE(m_server->store().ownRank({"Zindrel", 0, false}, "device-7654321"));
    // The rank the scores brought back is the first one ever: recorded as told, silently.
    int64_t rank = 0, score = 0;
    ASSERT_TRUE(DB_Player::getInstance()->GetPlayerRanking(rank, score, kMain));
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).lastInformedRank, rank);
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).lastInformedScore, score);
}

TEST_F(WebAPITest, OneRequestPerOperationAtATime)
{
    m_server->setFault({zsrv::kRegisterPath, 1, 3000, false, 0, ""});
    RegisterWebAPI first("Ann"), second("Bob");
    first.Begin();
    second.Begin();
    frame(first, 1.0f / 60.0f);
    frame(second, 1.0f / 60.0f);
    EXPECT_TRUE(frame(second, 1.0f / 60.0f));
    EXPECT_EQ(second.m_code, 0);
    EXPECT_EQ(second.m_result, 0);
    // The first still gets its answer.
    for (int i = 0; i < 3000 && !frame(first, 1.0f / 60.0f); ++i) {
    }
    EXPECT_EQ(first.m_result, 1);
    EXPECT_EQ(BaseWebAPI::m_status_str, "Registering");
}

TEST_F(WebAPITest, TheWatchdogCountsFrameTime)
{
    playerWithScore(2000);
    // The service sits on the reply for a while (cut short when it stops).
    m_server->setFault({zsrv::kTop100Path, 1, 10000, false, 0, ""});
    zen::LogCapture log;
    RankingWebAPI ranking(kMain, true);
    ranking.Begin();
    EXPECT_EQ(BaseWebAPI::m_status_str, "待機中");
    int frames = 0;
    while (frames < 20) {
        ASSERT_FALSE(frame(ranking, 1.0f)) << frames;
        ++frames;
    }
    EXPECT_EQ(BaseWebAPI::m_status_str, "Receiving top100 ranking(1)");
    EXPECT_FLOAT_EQ(ranking.m_elapsed, 20.0f); // exactly 20 s is not yet too long
    EXPECT_FALSE(log.contains("time out RankingWebAPI(0)"));
    EXPECT_FALSE(frame(ranking, 1.0f));
    EXPECT_TRUE(log.contains("time out RankingWebAPI(0)"));
    EXPECT_TRUE(frame(ranking, 1.0f) || frame(ranking, 1.0f));
    EXPECT_EQ(ranking.m_code, 1);
    EXPECT_EQ(ranking.m_result, 0);

    // The operation is still out: another request of it ends at once.
    EXPECT_EQ(VeskoNetHelper::getInstance()->m_ranking_info.state, 1);
    RankingWebAPI again(kMain, true);
    run(again);
    EXPECT_EQ(again.m_code, 0);

    // When the late reply comes it is still stored.
    m_server->stop();
    zen::HttpClient& client = zen::HttpClient::shared();
    for (int i = 0; i < 1000 && VeskoNetHelper::getInstance()->m_ranking_info.state != 2; ++i) {
        client.waitForReplies(20);
        zen::Stage::instance().runFrame(1.0f / 60.0f);
    }
    EXPECT_EQ(VeskoNetHelper::getInstance()->m_ranking_info.state, 2);
    EXPECT_EQ(DB_Ranking::getInstance()->GetRankingNr(kMain), 1);
}

TEST_F(WebAPITest, StatusTextsFollowTheLanguage)
{
    ASSERT_TRUE(zen::setDeviceLanguage("ja"));
    // The system record takes the device's language when it is made, as on a first launch.
    DataSystemManager::getInstance()->getData() = DataSystem();
    LoginWebAPI login;
    login.Begin();
    login.Update(0.0f);
    EXPECT_EQ(BaseWebAPI::m_status_str, "認証しています");
    OnlyRankWebAPI only(kMain, true);
    only.Begin();
    only.Update(0.0f);
    EXPECT_EQ(BaseWebAPI::m_status_str, "順位(1)を受信しています");
}

} // namespace
