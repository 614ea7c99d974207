// The start-up sequence: the logo's step machine against the reference ranking service, and
// where it leads.
#include "game/scenes/SceneTestSupport.h"

#include "app/CommonGlobal.h"
#include "app/LogoScene.h"
#include "platform/GDPRDispatcher.h"
#include "scenes/InformationScene.h"
#include "scenes/RegisterScene.h"
#include "scenes/TitleScene.h"
#include "scenes/htmlIcon.h"
#include "scenes/htmlProduction.h"
#include "server/RankingServer.h"
#include "support/NetworkWait.h"

#include "engine/Label.h"
#include "engine/Transition.h"

namespace {

using scenetest::kMain;

// Answers the consent question from a variable of the test, held by reference, so that a test can
// change the answer while the logo is already waiting. That variable has to live as long as the
// logo may ask.
class SettableConsent : public GDPRInterface {
public:
    explicit SettableConsent(int& state) : m_state(state) {}
    void InitPersonalizedAdsSetting() override {}
    int GetPersonalizedAds() override { return m_state; }
    void ShowConsentForm() override {}
    bool IsEEArea() override { return false; }

private:
    int& m_state;
};

// Starts each test with a logo that has just become the running scene, on a device with an id but
// no password. The helpers then put a known player or an unsent score in place before the next
// frame starts the steps.
class LogoSceneTest : public scenetest::SceneTest {
protected:
    static constexpr const char* kUuid = "logo-device-0042";
    const zsrv::Board kBoard{"Zindrel", 0, false};

    void SetUp() override
    {
        SceneTest::SetUp();
        DB_Login::getInstance()->SetUUID(kUuid);
        // The frame that makes the logo the running scene; its steps begin in the next one.
        game->runFrames(1);
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        // Takes out the interface a test may have installed, so that the next test does not ask an
        // object bound to a variable that is gone.
        GDPRDispatcher::getInstance()->SetInterface(nullptr);
    }

    // Null as soon as the fade is the running scene, so tests that look at the logo beyond that
    // point keep their own pointer. status() needs the logo to be running.
    LogoScene* logo() const { return game->runningLayer<LogoScene>(); }
    zen::SystemLabel* status() const { return logo()->getChildByTag<zen::SystemLabel>(LogoScene::TAG_STATUS); }

    // A player the service knows, with the credentials stored on the device.
    void registered(const std::string& name = "Ann")
    {
        auto password = game->rankingServer()->store().registerPlayer(kUuid, name);
        ASSERT_TRUE(password);
        DataDravik& identity = DataDravikManager::getInstance()->getData();
        identity.uuid = kUuid;
        identity.password = *password;
        identity.name = name;
        *DB_Login::getInstance() = DB_Login();
        *DB_Player::getInstance() = DB_Player();
    }
    // A best time the service has not accepted yet, with the rank last told.
    static void unsentBest(int ms, int64_t lastTold)
    {
        DataRanking& record = DataRankingManager::getInstance()->getData(kMain);
        record.score = ms;
        record.needSubmit = 1;
        record.lastInformedRank = lastTold;
        ASSERT_TRUE(DataRankingManager::CreateSubmitKey(kMain, ms, record.submitKey));
    }

    // Frames until the logo has handed over to the scene it chose (the fade has begun).
    zen::TransitionScene* runToTheChange(double maxSeconds = 30)
    {
        EXPECT_TRUE(game->runUntil([] { return zen::Stage::instance().getRunningScene()->isTransition(); },
                                   maxSeconds));
        return dynamic_cast<zen::TransitionScene*>(game->runningScene());
    }
    // The layer is taken to be the first child of the incoming scene. A null fade, an empty scene
    // and a layer of another type all give null, so one check for null covers every wrong turn.
    template <typename T> static T* incoming(zen::TransitionScene* fade)
    {
        if (fade == nullptr || fade->getIncomingScene()->getChildren().empty()) {
            return nullptr;
        }
        return dynamic_cast<T*>(fade->getIncomingScene()->getChildren()[0].get());
    }
};

// Neither registered() nor a name is set up here, so the service does not know the device and the
// logo cannot get past the login.
TEST_F(LogoSceneTest, FirstStartLogsInThenTheTypedNameIsRegistered)
{
    ASSERT_NE(logo(), nullptr) << "launch runs the logo";
    EXPECT_FALSE(game->runningScene()->isTransition()) << "without a transition";
    zen::TransitionScene* fade = runToTheChange();
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->getDuration(), 0.5);
    RegisterScene* reg = incoming<RegisterScene>(fade);
    ASSERT_NE(reg, nullptr) << "no identity and no name: the register scene";

    ASSERT_TRUE(game->runUntil([&] { return reg->getStep() == RegisterScene::STEP_INPUT; }, 1.0));
    // Accents, an ampersand and Japanese characters show whether the name survives the encoding on
    // its way to the service.
    game->platform().typeText("Zé & 名前");
    game->runFrames(1);
    game->tapNode(reg->getChildByTag(RegisterScene::TAG_ENTRY));
    ASSERT_TRUE(game->runUntil([&] { return reg->getStep() == RegisterScene::STEP_LEAVING; }, 5.0));
    EXPECT_NE(incoming<TitleScene>(dynamic_cast<zen::TransitionScene*>(game->runningScene())), nullptr)
        << "then the title";
    std::string password;
    ASSERT_TRUE(DB_Login::getInstance()->GetPassword(password));
    // Logs in at the service's own store with the password the game saved, which proves both that
    // it was stored and that the name arrived unchanged.
    EXPECT_EQ(game->rankingServer()->store().authenticate(kUuid, password), std::optional<std::string>("Zé & 名前"));
}

TEST_F(LogoSceneTest, TheUnsentBestReachesTheServiceAndAChangedRankIsTold)
{
    // The scores are 1000 to 10000 in steps of 1000. A time of 2500 comes after 1000 and 2000, so
    // its rank is 3.
    ASSERT_TRUE(game->rankingServer()->store().seed(kBoard, 10, [](int i) { return int64_t(1000 * (i + 1)); }));
    registered();
    unsentBest(2500, 10);

    zen::TransitionScene* fade = runToTheChange();
    auto own = game->rankingServer()->store().ownRank(kBoard, kUuid);
    ASSERT_TRUE(own) << "sent before the logo left";
    EXPECT_EQ(own->score, 2500);
    EXPECT_EQ(own->rank, 3);
    EXPECT_EQ(DataRankingManager::getInstance()->getData(kMain).needSubmit, 0);

    InformationScene* info = incoming<InformationScene>(fade);
    ASSERT_NE(info, nullptr) << "rank 10 last told, now 3";
    EXPECT_EQ(CommonGlobal::getInstance()->m_information_check, 1);
    EXPECT_TRUE(info->getEntry().up);
    EXPECT_EQ(info->getEntry().rank, 3);
    EXPECT_EQ(BaseWebAPI::m_status_str, "");
}

TEST_F(LogoSceneTest, AnUnchangedRankLeadsOnWithoutTheInformation)
{
    ASSERT_TRUE(game->rankingServer()->store().seed(kBoard, 10, [](int i) { return int64_t(1000 * (i + 1)); }));
    registered();
    // The same time again gives rank 3, which is also the rank last told, so there is no news to
    // show.
    unsentBest(2500, 3);
    ASSERT_TRUE(game->runUntil([&] { return logo()->getStep() >= LogoScene::STEP_CONSENT_WAIT; }, 30));
    EXPECT_TRUE(game->rankingServer()->store().ownRank(kBoard, kUuid));
    // The next scene is already chosen when the consent wait begins. It is looked at here, and
    // once more when the fade really brings it in.
    EXPECT_NE(incoming<TitleScene>(dynamic_cast<zen::TransitionScene*>(logo()->getNextScene())), nullptr);
    EXPECT_NE(incoming<TitleScene>(runToTheChange()), nullptr);
}

TEST_F(LogoSceneTest, WithoutAnAnswerTheTitleFollows)
{
    registered();
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "the service never answers" : "no service");
        if (silent) {
            // The reply is held for 60 s, far beyond the 20 s watchdog, so only the watchdog can
            // end the wait.
            game->rankingServer()->setFault({zsrv::kLoginPath, 1, 60000, false, 0, ""});
        } else {
            game->rankingServer()->stop();
        }
        // The first round has left the logo behind, so each round starts one of its own.
        show(LogoScene::scene());
        LogoScene* scene = logo();
        ASSERT_NE(scene, nullptr);
        // Long frames, so that the 20 s watchdog comes round quickly.
        double t = 0;
        while (scene->getStep() <= LogoScene::STEP_LOGIN_WAIT && t < 30) {
            if (!silent) {
                // Only when the server is stopped, because then the failure comes at once. With
                // the silent service this would wait for the very reply that is being held.
                testsupport::awaitPendingReply();
            }
            // At 0.25 s a frame the 20 s pass in about 80 frames; the limit of 30 s leaves room
            // for 40 more.
            zen::Stage::instance().runFrame(0.25f);
            t += 0.25;
        }
        EXPECT_EQ(scene->getStep(), LogoScene::STEP_CONSENT_BEGIN) << "the score request is skipped";
        if (silent) {
            EXPECT_GT(t, 20.0);
            EXPECT_TRUE(game->log().contains("time out LoginWebAPI"));
        } else {
            EXPECT_LT(t, 20.0);
        }
        EXPECT_NE(incoming<TitleScene>(dynamic_cast<zen::TransitionScene*>(scene->getNextScene())), nullptr);
        runToTheChange();
        // Outlasts the fade of 0.5 s, so the next round does not begin in the middle of it.
        game->runSeconds(0.6);
    }
}

TEST_F(LogoSceneTest, ARefusedLoginLeadsToTheRegisterScene)
{
    registered();
    // The stored password is valid, so only the 401 can send the player to the register scene. A
    // login without any answer leads to the title instead, as the test before shows.
    game->rankingServer()->setFault({zsrv::kLoginPath, 1, 0, false, 401, ""});
    RegisterScene* reg = incoming<RegisterScene>(runToTheChange());
    EXPECT_NE(reg, nullptr);
}

TEST_F(LogoSceneTest, ConnectingTextsCycleAndCompletedStaysBeforeTheChange)
{
    registered();
    // The login's reply is held back while the texts go round.
    game->rankingServer()->setFault({zsrv::kLoginPath, 1, 20000, false, 0, ""});
    std::vector<std::pair<double, std::string>> changes;
    double t = 0;
    std::string last;
    for (int f = 0; f < 200; ++f) {
        game->runFrames(1);
        t += game->platform().getDt();
        // Hidden frames and repeated texts are left out, so each entry is the moment at which a
        // new text first appeared.
        if (status()->isVisible() && status()->getString() != last) {
            last = status()->getString();
            changes.emplace_back(t, last);
        }
    }
    // Six, although five are compared: the sixth proves that the fifth text gave way too.
    ASSERT_GE(changes.size(), 6u);
    const char* texts[] = {"Connecting..", "Connecting...", "Connecting", "Connecting.", "Connecting.."};
    const double at[] = {0, 0.2, 0.7, 1.1, 1.3};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(changes[i].second, texts[i]) << i;
        // Times count from the first text, since the frame in which it appears is not fixed. The
        // tolerance of 0.02 s is a little more than one frame of 1/60 s.
        EXPECT_NEAR(changes[i].first - changes[0].first, at[i], 0.02) << i;
    }
    EXPECT_EQ(logo()->getStep(), LogoScene::STEP_LOGIN_WAIT);

    // The held reply is cut short: the login fails and the sequence goes on to its end.
    game->rankingServer()->stop();
    ASSERT_TRUE(game->runUntil([&] { return logo()->getStep() == LogoScene::STEP_COMPLETED_WAIT; }, 5));
    EXPECT_EQ(status()->getString(), "Completed");
    EXPECT_EQ(status()->getAnchorPoint(), (zen::Vec2{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(status()->getPositionX(), 160);
    // Kept because logo() would return null once the fade has begun, while the loop still has to
    // read the step.
    LogoScene* scene = logo();
    double shown = 0;
    while (scene->getStep() == LogoScene::STEP_COMPLETED_WAIT) {
        game->runFrames(1);
        shown += game->platform().getDt();
        ASSERT_LT(shown, 1.0);
    }
    EXPECT_NEAR(shown, LogoScene::kCompletedShown, 0.02);
}

TEST_F(LogoSceneTest, UnknownConsentHoldsTheLogoUntilTheHostReportsIt)
{
    int consent = -1;
    // Starts at -1, the answer that keeps the logo waiting; the object follows the variable, so
    // setting it to 1 later is all the host's report takes.
    GDPRDispatcher::getInstance()->SetInterface(new SettableConsent(consent));
    ASSERT_TRUE(game->runUntil([&] { return logo()->getStep() == LogoScene::STEP_CONSENT_WAIT; }, 5));
    game->runSeconds(3);
    EXPECT_EQ(logo()->getStep(), LogoScene::STEP_CONSENT_WAIT);
    EXPECT_TRUE(game->log().contains("GetPersonalizedAds -1 "));
    consent = 1;
    // One frame is enough, since the answer is asked for again in each frame of the wait.
    game->runFrames(1);
    EXPECT_TRUE(game->log().contains("GetPersonalizedAds 1 "));
    EXPECT_NE(logo()->getStep(), LogoScene::STEP_CONSENT_WAIT);
}

TEST_F(LogoSceneTest, TheHouseAdWaitIsShortAndSkippedWhileTheTutorialIsDue)
{
    struct Case {
        const char* what;
        int howto;
        bool pageLoads;
        double minWait, maxWait; // from the end of the consent wait to "completed"
    };
    // Two frames of the steps themselves come on top of any wait.
    const Case cases[] = {
        {"tutorial due, page never loads", 1, false, 0.0, 0.06},
        {"after the first game, page never loads", 0, false, 1.0, 1.06},
        {"after the first game, page loaded", 0, true, 0.0, 0.9},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the logo reaches the step that reads it. The first row uses the logo from
        // SetUp, which has run one frame only; the later rows start a new one after the flag and
        // the fault are in place.
        DataSystemManager::getInstance()->getData().howtoFlag = c.howto;
        game->rankingServer()->clearFaults();
        if (!c.pageLoads) {
            game->rankingServer()->setFault({zsrv::kHouseAdScreenPath, -1, 60000, false, 0, ""});
        }
        if (!first) {
            // Once the last logo has handed over, another from the start.
            runToTheChange();
            game->runSeconds(0.6);
            show(LogoScene::scene());
        }
        first = false;
        LogoScene* scene = logo();
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(game->runUntil([&] { return scene->getStep() > LogoScene::STEP_CONSENT_WAIT; }, 5));
        double waited = 0;
        while (scene->getStep() < LogoScene::STEP_COMPLETED_WAIT) {
            if (c.pageLoads) {
                // Lets the real reply catch up with the simulated frames. In the other rows the
                // reply is held for 60 s, and waiting for it would stall the test.
                testsupport::awaitPendingReply();
            }
            game->runFrames(1);
            waited += game->platform().getDt();
            // Stops a logo that never gets on, well above the longest wait allowed.
            ASSERT_LT(waited, 2.0);
        }
        EXPECT_GE(waited, c.minWait);
        EXPECT_LE(waited, c.maxWait);
    }
}

TEST_F(LogoSceneTest, BackKeyAsksForTheExitAd)
{
    game->runFrames(2);
    game->platform().pressKey(zen::KeyCode::Back);
    game->runFrames(1);
    // The key press is handled in the frame after it, and the fixture's counter shows one request,
    // not one for each frame.
    EXPECT_EQ(exitAds, 1);
}

TEST_F(LogoSceneTest, LogoAndStatusPicture)
{
    game->runFrames(3);
    zen::Node* picture = logo()->getChildByTag(LogoScene::TAG_LOGO);
    ASSERT_NE(picture, nullptr);
    const zen::Size win = zen::Stage::instance().getDesignAreaSize();
    EXPECT_EQ(picture->getPosition(), (zen::Vec2{win.width / 2, win.height / 2}));
    // While connecting, the label sits at 120, apparently left of the middle; "Completed" is later
    // centred at 160.
    EXPECT_FLOAT_EQ(status()->getPositionX(), 120);
    // The same 190 that LayoutY(450) gives without a notch.
    EXPECT_FLOAT_EQ(status()->getPositionY(), 640 - 450);
    EXPECT_EQ(zen::Stage::instance().getDefaultPixelFormat(), zen::PixelFormat::RGBA4444);
    // Both house-ad pages are on their way, out of sight.
    for (BasehtmlHelper* page : {static_cast<BasehtmlHelper*>(htmlProduction::getInstance()),
                                 static_cast<BasehtmlHelper*>(htmlIcon::getInstance())}) {
        // The view must already exist while the page is hidden, so that the page can load before
        // it is shown.
        ASSERT_NE(page->GetView(), nullptr);
        EXPECT_FALSE(page->isVisible());
    }
    (void)frame("logo");
}

} // namespace
