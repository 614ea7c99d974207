// The title: its layout, the arrival decisions, the touch rules, the menu, the panels and the
// ways out.
#include "TitleFixture.h"

#include "support/RenderCheck.h"

#include "app/ApplicationConfig.h"
#include "play/GameScene.h"
#include "ranking/RankingScene.h"
#include "scenes/DevelopLayer.h"
#include "scenes/HowtoScene.h"
#include "scenes/InformationScene.h"
#include "scenes/ProductionLayer.h"
#include "scenes/SoundLayer.h"

#include "engine/Label.h"
#include "engine/Sprite.h"

#include <zindrel/Settings.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace {

using titletest::kSheetTolerance;
using titletest::TitleTest;

// Expected heights are kept in the tables as a design distance d and converted here, so they
// follow the layout of the configured screen and not a fixed y.
float layoutY(float d)
{
    return ApplicationConfig::getInstance()->LayoutY(d);
}

// A point of a flat button's face clear of its caption: below the caption, above the shadow.
zen::Vec2 faceOf(const zen::Node* button)
{
    // World y grows upwards: 0.32 of the height below the middle is 0.18 above the bottom edge. On
    // a button 50 high the point lies 16 under the middle and 9 over the bottom.
    const zen::Rect box = button->getWorldBoundingBox();
    return {box.getMidX(), box.getMidY() - 0.32f * box.size.height};
}

TEST_F(TitleTest, SettledTitleStandsAtItsLayout)
{
    TitleScene* title = settle();
    ASSERT_NE(title, nullptr);
    struct Case {
        int tag;
        float x, d;
        bool visible;
    };
    // The four menu buttons already stand at their open slots, hidden, before the menu has been
    // used. After a close they lie at the menu button instead, so these positions hold for a fresh
    // title and not for one whose menu has been shut.
    const Case cases[] = {
        {TitleScene::TAG_BG_UPPER, 160, 78, true},    {TitleScene::TAG_BG_LOWER, 160, 407, true},
        {TitleScene::TAG_SOUND, 182, 474, false},     {TitleScene::TAG_TUTORIAL, 132, 474, false},
        {TitleScene::TAG_REVIEW, 82, 474, false},     {TitleScene::TAG_SHARE, 32, 474, false},
        {TitleScene::TAG_GAME_START, 160, 353, true}, {TitleScene::TAG_RANKING, 160, 421, true},
        {TitleScene::TAG_DEVELOP, 276, 524, true},    {TitleScene::TAG_MENU, 51, 521, true},
        {TitleScene::TAG_LOADING, 160, 383, false},   {TitleScene::TAG_STATUS, 160, 383, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        zen::Node* node = title->getChildByTag(c.tag);
        ASSERT_NE(node, nullptr);
        // A node's tag doubles as its z-order, so renumbering the tags also changes what is drawn
        // in front.
        EXPECT_EQ(node->getZOrder(), c.tag);
        EXPECT_FLOAT_EQ(node->getPositionX(), c.x);
        EXPECT_FLOAT_EQ(node->getPositionY(), layoutY(c.d));
        EXPECT_EQ(node->isVisible(), c.visible);
    }
    EXPECT_FALSE(title->getChildByTag(TitleScene::TAG_DIM)->isVisible());
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_CONSENT), nullptr) << "not in the European Economic Area";
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_PROGRESS), nullptr);
    EXPECT_FLOAT_EQ(title->getChildByTag(TitleScene::TAG_BG_UPPER)->getScale(), 1.2515f);
    // TitleScene::scene() gives back a scene that holds the title as a child, and the tests fetch
    // the title from it by this tag.
    EXPECT_EQ(title->getTag(), TitleScene::kSceneTag);
    EXPECT_EQ(title->getZOrder(), TitleScene::kSceneTag);
    EXPECT_EQ(host.interstitialLoads, 1) << "every title asks for an interstitial";
    EXPECT_EQ(recorder()->musicPath(), "Sound/title_bgm.mp3");
    EXPECT_TRUE(recorder()->musicLoops());

    const zen::Image image = frame("title_settled");
    struct Colour {
        int tag;
        zen::Color4B colour;
    };
    const Colour colours[] = {
        {TitleScene::TAG_GAME_START, {0x27, 0xae, 0x60, 255}},
        {TitleScene::TAG_RANKING, {0xf2, 0x99, 0x4a, 255}},
        {TitleScene::TAG_DEVELOP, {0x6c, 0x75, 0x7d, 255}},
        {TitleScene::TAG_MENU, {0x2d, 0x9c, 0xdb, 255}},
    };
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.tag);
        EXPECT_TRUE(
            testsupport::colorNear(testsupport::pixelAtDesign(image, faceOf(title->getChildByTag(c.tag))),
                                   c.colour, kSheetTolerance));
    }
    // The menu is closed: nothing of the sound button at its slot.
    EXPECT_FALSE(testsupport::colorNear(testsupport::pixelAtDesign(image, {182, layoutY(474)}),
                                        {0x2d, 0x9c, 0xdb, 255}, 40));
}

// The expected counts follow one rule: an arrival raises the counter by one, up to 3, and at 3 a
// loaded interstitial is shown and puts it back to 0. From 1 that gives 2, then 3 and at once 0;
// three arrivals with nothing loaded give 1, 2, 3, a fourth stays at 3, and the next loaded one is
// shown and ends at 0.
TEST_F(TitleTest, ArrivalsAdvanceTheInterstitialCounter)
{
    struct Arrival {
        bool loaded;
        int countAfter;
        bool shown;
    };
    // From the counter's start value 1: shown on the second arrival when one is loaded; with
    // none loaded the counter waits at 3 for the next arrival that has one.
    const Arrival arrivals[] = {
        {true, 2, false},  {true, 0, true},   {false, 1, false}, {false, 2, false},
        {false, 3, false}, {false, 3, false}, {true, 0, true},   {true, 1, false},
    };
    int shown = 0;
    int n = 0;
    for (const Arrival& a : arrivals) {
        SCOPED_TRACE(++n);
        host.interstitialLoaded = a.loaded;
        // Cleared before each arrival: a close left over from the ad before would let the title
        // out of its wait at once, and the checks for STEP_INTERSTITIAL_WAIT would fail.
        host.interstitialClosed = false;
        const zen::Ptr<zen::Scene> before(game->runningScene());
        TitleScene* title = arrive();
        ASSERT_NE(title, nullptr);
        game->runFrames(3);
        EXPECT_EQ(CommonGlobal::getInstance()->m_interstitial_count, a.countAfter);
        shown += a.shown ? 1 : 0;
        EXPECT_EQ(host.interstitialShown, shown);
        if (a.shown) {
            EXPECT_EQ(title->getStep(), TitleScene::STEP_INTERSTITIAL_WAIT);
            EXPECT_FALSE(before->isVisible()) << "the screen behind the ad stays hidden";
            // A full second with the ad still open shows that the wait ends by the close and not
            // by a timer.
            game->runSeconds(1.0);
            EXPECT_EQ(title->getStep(), TitleScene::STEP_INTERSTITIAL_WAIT) << "until the ad is closed";
            host.interstitialClosed = true;
        }
        EXPECT_TRUE(game->runUntil([&] { return title->getStep() == TitleScene::STEP_IDLE; }, 1.0));
        EXPECT_EQ(host.bannerVisible.back(), 1);
    }
}

// Whether a due interstitial is shown depends on what is on screen when the title decides. Its
// turn is used up in all four cases, so an arrival that shows nothing still puts the counter back
// to 0, and the next ad comes with the third arrival after it at the earliest.
TEST_F(TitleTest, InterstitialDependsOnHowTheTitleCameIn)
{
    struct Case {
        const char* what;
        std::function<zen::Ptr<zen::Scene>(zen::Ptr<zen::Scene>)> bring;
        bool shown;
        bool outgoingHidden;
    };
    const Case cases[] = {
        {"fade: the title is not yet visible", [](auto s) { return zen::FadeTransition::create(0.5, s); },
         true, true},
        {"slide in from the left", [](auto s) { return zen::SlideInLeftTransition::create(0.5, s); }, true,
         false},
        {"tile fade: the title already shows",
         [](auto s) { return zen::TileFadeTransition::createDown(0.5, s); }, false, false},
        {"no transition: the title itself runs", [](auto s) { return s; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zen::Ptr<zen::Scene> before = zen::Scene::create(); // held: without a transition it goes at once
        show(before);
        // At 2 this arrival is the one whose turn has come: the counter reaches 3 and goes back to
        // 0. With a lower value no case would show an ad and the way in would make no difference.
        CommonGlobal::getInstance()->m_interstitial_count = 2;
        host.interstitialLoaded = true;
        host.interstitialShown = 0;
        zen::Ptr<zen::Scene> scene = TitleScene::scene();
        // The title is fetched before the replacement, because with a transition the running scene
        // is the transition and not the title's own scene.
        auto* title = scene->getChildByTag<TitleScene>(TitleScene::kSceneTag);
        zen::Stage::instance().replaceScene(c.bring(scene));
        game->runFrames(4);
        EXPECT_EQ(host.interstitialShown, c.shown ? 1 : 0);
        EXPECT_EQ(CommonGlobal::getInstance()->m_interstitial_count, 0) << "taken either way";
        EXPECT_EQ(title->getStep() == TitleScene::STEP_INTERSTITIAL_WAIT, c.shown);
        // An ad does not always hide the old screen: the fade does, while the slide shows the ad
        // with the old screen still visible.
        EXPECT_EQ(before->isVisible(), !c.outgoingHidden);
        // Longer than the 0.5 s transitions, so the next case begins with none still running.
        game->runSeconds(0.6);
    }
}

// One title is taken through its busy states in order: the ad, the open panel, the sliding panel,
// the departure. The title must be idle again before the panel is opened and before it leaves, so
// the parts cannot be reordered freely.
TEST_F(TitleTest, TouchesCountOnlyWhileTheTitleWaits)
{
    // With 0 the tutorial counts as done, so the game start at the end leads straight to a game.
    DataSystemManager::getInstance()->getData().howtoFlag = 0;
    // While an interstitial covers the title that has come in.
    CommonGlobal::getInstance()->m_interstitial_count = 2;
    host.interstitialLoaded = true;
    TitleScene* title = arrive();
    ASSERT_TRUE(game->runUntil([&] { return !game->runningScene()->isTransition(); }, 1.0));
    ASSERT_EQ(title->getStep(), TitleScene::STEP_INTERSTITIAL_WAIT);
    tapTag(title, TitleScene::TAG_GAME_START);
    tapTag(title, TitleScene::TAG_MENU);
    EXPECT_FALSE(title->isLeaving());
    EXPECT_FALSE(title->isMenuOpen());
    host.interstitialClosed = true;
    ASSERT_TRUE(game->runUntil([&] { return title->getStep() == TitleScene::STEP_IDLE; }, 2.0));

    // While the sound panel is open, nothing under it answers.
    tapTag(title, TitleScene::TAG_MENU);
    game->runSeconds(0.3);
    tapTag(title, TitleScene::TAG_SOUND);
    ASSERT_NE(title->getChildByTag(TitleScene::TAG_SOUND_PANEL), nullptr);
    EXPECT_FALSE(title->isTouchEnabled());
    game->runSeconds(0.5);
    tapTag(title, TitleScene::TAG_RANKING);
    tapTag(title, TitleScene::TAG_DEVELOP);
    EXPECT_EQ(title->getStep(), TitleScene::STEP_SOUND_WAIT);
    EXPECT_FALSE(title->isSubmitting());
    EXPECT_FALSE(title->isLeaving());

    // Back on the panel: the title answers only once the panel has slid away.
    auto* panel = title->getChildByTag<SoundLayer>(TitleScene::TAG_SOUND_PANEL);
    tapTag(panel, SoundLayer::TAG_BACK);
    game->runFrames(2);
    EXPECT_EQ(title->getStep(), TitleScene::STEP_SOUND_CLOSING);
    tapTag(title, TitleScene::TAG_RANKING);
    EXPECT_FALSE(title->isSubmitting());
    ASSERT_TRUE(game->runUntil([&] { return title->getStep() == TitleScene::STEP_IDLE; }, 0.5));
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_SOUND_PANEL), nullptr) << "removed";
    EXPECT_TRUE(title->isTouchEnabled());

    // Leaving: a second game start starts nothing more.
    recorder()->clearCalls();
    tapTag(title, TitleScene::TAG_GAME_START);
    ASSERT_TRUE(title->isLeaving());
    EXPECT_EQ(title->getStep(), TitleScene::STEP_LEAVING);
    zen::Scene* leaving = game->runningScene();
    tapTag(title, TitleScene::TAG_GAME_START);
    tapTag(title, TitleScene::TAG_RANKING);
    EXPECT_EQ(played("Sound/miss.wav"), 1);
    EXPECT_EQ(host.rewardLoads, 1);
    EXPECT_EQ(game->runningScene(), leaving);
    EXPECT_FALSE(title->isSubmitting());
}

// A howtoFlag of 1 means the tutorial is still due, 0 that it is done. The flag steers game start,
// which opens the tutorial as KIND_BEFORE_GAME or goes to the game; the tutorial button opens
// KIND_FROM_TITLE whatever the flag says.
TEST_F(TitleTest, GameStartOpensTheTutorialOnlyBeforeTheFirstGame)
{
    struct Case {
        const char* what;
        int howtoFlag;
        int buttonTag;
        bool tutorial;
        HowtoScene::Kind kind;
    };
    const Case cases[] = {
        {"first game", 1, TitleScene::TAG_GAME_START, true, HowtoScene::KIND_BEFORE_GAME},
        {"tutorial finished", 0, TitleScene::TAG_GAME_START, false, HowtoScene::KIND_FROM_TITLE},
        {"tutorial button before the first game", 1, TitleScene::TAG_TUTORIAL, true,
         HowtoScene::KIND_FROM_TITLE},
        {"tutorial button afterwards", 0, TitleScene::TAG_TUTORIAL, true, HowtoScene::KIND_FROM_TITLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataSystemManager::getInstance()->getData().howtoFlag = c.howtoFlag;
        TitleScene* title = settle();
        ASSERT_NE(title, nullptr);
        // The tutorial button sits in the menu, so the menu has to be out and its buttons at rest
        // before the tap.
        if (c.buttonTag == TitleScene::TAG_TUTORIAL) {
            tapTag(title, TitleScene::TAG_MENU);
            game->runSeconds(0.3);
        }
        // The log grows over all cases. Searching from this count on keeps a dump written by an
        // earlier case from passing for this one's.
        const size_t logged = game->log().lines().size();
        tapTag(title, c.buttonTag);
        ASSERT_TRUE(title->isLeaving());
        ASSERT_TRUE(game->runUntil([&] { return !game->runningScene()->isTransition(); }, 1.0));
        if (c.tutorial) {
            auto* howto = game->runningLayer<HowtoScene>();
            ASSERT_NE(howto, nullptr);
            EXPECT_EQ(howto->getKind(), c.kind);
        } else {
            EXPECT_NE(game->runningLayer<GameScene>(), nullptr);
        }
        EXPECT_EQ(DataSystemManager::getInstance()->getData().howtoFlag, c.howtoFlag)
            << "the title leaves it";
        EXPECT_EQ(recorder()->isMusicPlaying(), c.buttonTag == TitleScene::TAG_TUTORIAL)
            << "the music stops only on the way to a game";
        // The title went with the transition, telling what every screen held at that point.
        const std::vector<std::string> lines = game->log().lines();
        const auto start = std::find(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end(),
                                     "TLHelperLoader DebugPrint START++++++");
        ASSERT_NE(start, lines.end());
        // Looking for the end mark from the start mark on makes the two frame a single dump. The
        // image is then sought between them, where a miss returns end and not lines.end().
        const auto end = std::find(start, lines.end(), "TLHelperLoader DebugPrint END++++++");
        ASSERT_NE(end, lines.end());
        EXPECT_NE(std::find(start, end, "Image/title/title1@2x => 1"), end);
        recorder()->stopMusic(false);
    }
}

// No howtoFlag is set here: the test counts on the fixture to start with the tutorial still due.
TEST_F(TitleTest, FirstGameGoesThroughTheTutorialOnceAndBackToTheTitle)
{
    // Null while another screen runs and also while the title is still coming in, so waiting for a
    // non-null result waits for a title that answers touches.
    auto settled = [&] {
        TitleScene* title = titleOf(game->runningScene());
        return title != nullptr && title->getStep() == TitleScene::STEP_IDLE ? title : nullptr;
    };
    TitleScene* title = settle();
    tapTag(title, TitleScene::TAG_GAME_START);
    ASSERT_TRUE(game->runUntil([&] { return !game->runningScene()->isTransition(); }, 1.0));
    auto* howto = game->runningLayer<HowtoScene>();
    ASSERT_NE(howto, nullptr);
    game->runSeconds(0.2);
    game->tap({160, 300});
    ASSERT_TRUE(game->runUntil([&] { return !game->runningScene()->isTransition(); }, 1.0));
    ASSERT_NE(game->runningLayer<GameScene>(), nullptr);
    // By the time the game runs the flag is cleared; this 0 is what sends the second game start
    // past the tutorial.
    EXPECT_EQ(DataSystemManager::getInstance()->getData().howtoFlag, 0);

    // The game gives up; the title comes back, and game start now goes straight into a game.
    ASSERT_NE(GameScene::m_g_GameSceneInstance, nullptr);
    GameScene::m_g_GameSceneInstance->getPlayLayer()->ReturnTitle();
    ASSERT_TRUE(game->runUntil([&] { return settled() != nullptr; }, 3.0));
    tapTag(settled(), TitleScene::TAG_GAME_START);
    ASSERT_TRUE(game->runUntil([&] { return !game->runningScene()->isTransition(); }, 1.0));
    EXPECT_NE(game->runningLayer<GameScene>(), nullptr);
    EXPECT_EQ(game->runningLayer<HowtoScene>(), nullptr);
}

TEST_F(TitleTest, MenuOpensToItsSlotsAndCloses)
{
    TitleScene* title = settle();
    zen::Node* menu = title->getChildByTag(TitleScene::TAG_MENU);
    recorder()->clearCalls();
    // Opening is done by a call and closing by a tap, so the one click counted at the end comes
    // from the tap.
    title->openMenu();
    game->runFrames(3);
    title->openMenu(); // already open: the buttons fly on undisturbed
    game->runSeconds(0.3);
    EXPECT_TRUE(title->isMenuOpen());
    EXPECT_EQ(menu->getColor(), (zen::Color3B{150, 150, 150}));
    // The loop counts on four consecutive tags from TAG_SOUND on, in the order of kMenuSlotX:
    // sound, tutorial, review, share. A tag put between them would make it look at the wrong node.
    for (int i = 0; i < 4; ++i) {
        zen::Node* button = title->getChildByTag(TitleScene::TAG_SOUND + i);
        SCOPED_TRACE(i);
        EXPECT_TRUE(button->isVisible());
        EXPECT_FLOAT_EQ(button->getPositionX(), TitleScene::kMenuSlotX[i]);
        EXPECT_FLOAT_EQ(button->getPositionY(), layoutY(TitleScene::kMenuSlotD));
        EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
    }
    const zen::Image open = frame("title_menu_open");
    EXPECT_TRUE(testsupport::colorNear(
        testsupport::pixelAtDesign(open, {TitleScene::kMenuSlotX[0], layoutY(TitleScene::kMenuSlotD) + 12}),
        {0x2d, 0x9c, 0xdb, 255}, kSheetTolerance))
        << "the sound button's face above its caption";

    tapTag(title, TitleScene::TAG_MENU);
    EXPECT_FALSE(title->isMenuOpen());
    game->runSeconds(0.3);
    EXPECT_EQ(menu->getColor(), zen::Color3B::WHITE);
    for (int i = 0; i < 4; ++i) {
        zen::Node* button = title->getChildByTag(TitleScene::TAG_SOUND + i);
        EXPECT_FALSE(button->isVisible());
        EXPECT_EQ(button->getPosition(), menu->getPosition());
    }
    EXPECT_EQ(played("Sound/kachi.mp3"), 1) << "closing clicks";
    title->closeMenu(); // already closed
    EXPECT_FALSE(title->isMenuOpen());
    EXPECT_EQ(host.shares.size() + host.opened.size(), 0u);
}

TEST_F(TitleTest, MenuButtonsShareReviewAndConsent)
{
    // Set before the title comes in, as the consent button depends on it:
    // SettledTitleStandsAtItsLayout finds none on a title outside the area.
    host.eeArea = true;
    TitleScene* title = settle();
    // Closed: the slots answer nothing.
    game->tapAt(TitleScene::kMenuSlotX[3], TitleScene::kMenuSlotD);
    game->tapAt(TitleScene::kMenuSlotX[2], TitleScene::kMenuSlotD);
    EXPECT_TRUE(host.shares.empty());
    EXPECT_TRUE(host.opened.empty());

    tapTag(title, TitleScene::TAG_MENU);
    game->runSeconds(0.3);
    tapTag(title, TitleScene::TAG_SHARE);
    tapTag(title, TitleScene::TAG_REVIEW);
    ASSERT_EQ(host.shares.size(), 1u);
    EXPECT_EQ(host.shares[0], std::string("ジンドレル ") + settings::kStoreUrl);
    EXPECT_EQ(host.shares[0], TitleScene::getMessage());
    EXPECT_EQ(std::string(TitleScene::getMessageTwitter()), host.shares[0] + " #ジンドレル");
    EXPECT_EQ(host.opened, std::vector<std::string>{settings::kStoreUrl});
    EXPECT_TRUE(title->isMenuOpen()) << "the menu stays out";

    zen::Node* consent = title->getChildByTag(TitleScene::TAG_CONSENT);
    ASSERT_NE(consent, nullptr);
    EXPECT_FLOAT_EQ(consent->getPositionX(), 27);
    EXPECT_FLOAT_EQ(consent->getPositionY(), layoutY(304));
    game->tapNode(consent);
    EXPECT_EQ(host.consentForms, 1);
    EXPECT_FALSE(title->isLeaving());
}

TEST_F(TitleTest, BackKeyAsksForTheExitAdInEveryStep)
{
    DataSystemManager::getInstance()->getData().howtoFlag = 0;
    TitleScene* title = arrive();
    // press compares the title just before and one frame after the key. The exit ad count must go
    // up by exactly one, and menu, touch state and departure must be as they were, in whichever
    // step the title is.
    auto press = [&](const char* when) {
        SCOPED_TRACE(when);
        const int step = title->getStep();
        const bool menu = title->isMenuOpen();
        const bool touch = title->isTouchEnabled();
        const int ads = exitAds;
        game->platform().pressKey(zen::KeyCode::Back);
        game->runFrames(1);
        EXPECT_EQ(exitAds, ads + 1);
        // The exact step is not compared, because the title may move on by itself in that frame,
        // such as from coming in to idle. What the key must not do is start or end a departure.
        EXPECT_EQ(title->getStep() == TitleScene::STEP_LEAVING, step == TitleScene::STEP_LEAVING);
        EXPECT_EQ(title->isMenuOpen(), menu);
        EXPECT_EQ(title->isTouchEnabled(), touch);
        EXPECT_FALSE(title->isLeaving() && step != TitleScene::STEP_LEAVING);
    };
    press("coming in");
    ASSERT_TRUE(game->runUntil([&] { return title->getStep() == TitleScene::STEP_IDLE; }, 2.0));
    press("idle");
    title->openMenu();
    press("menu open");
    title->startSoundSelect();
    press("sound panel");
    auto* panel = title->getChildByTag<SoundLayer>(TitleScene::TAG_SOUND_PANEL);
    game->runSeconds(0.3);
    EXPECT_EQ(panel->getStep(), SoundLayer::STEP_OPEN) << "the key does not close the panel";
    tapTag(panel, SoundLayer::TAG_BACK);
    ASSERT_TRUE(game->runUntil([&] { return title->getStep() == TitleScene::STEP_IDLE; }, 1.0));
    // During the departure both the title and the next screen exist; one more ad, not two, shows
    // that they do not both answer the key.
    title->replaceGameScene();
    press("leaving: one exit ad, from the screen coming in");
}

TEST_F(TitleTest, HouseAdComesOnceARunAndTakesNoInterstitialTurn)
{
    CommonGlobal& global = *CommonGlobal::getInstance();
    // The page has to be there before the title arrives, since the title picks the house ad in its
    // first frames.
    ASSERT_TRUE(loadPage(*htmlProduction::getInstance(), global.m_production_url));
    ASSERT_TRUE(ProductionLayer::isReady());
    host.interstitialLoaded = true;

    TitleScene* title = arrive();
    game->runFrames(2);
    ASSERT_EQ(title->getStep(), TitleScene::STEP_PRODUCTION_WAIT);
    auto* production = title->getChildByTag<ProductionLayer>(TitleScene::TAG_PRODUCTION);
    ASSERT_NE(production, nullptr);
    EXPECT_EQ(TitleScene::m_production_count, 1);
    // The counter still has its start value 1, so the two arrivals tried at the end go to 2
    // without an ad and then over 3 to 0 with one.
    EXPECT_EQ(global.m_interstitial_count, 1) << "the house ad is this arrival's advert";
    EXPECT_EQ(host.bannerVisible, std::vector<int>{0});
    // The click is played as music and so takes the place of the title tune, which is why it must
    // not loop and why the tune has to be back after closing.
    EXPECT_EQ(recorder()->musicPath(), "Sound/kachi.mp3");
    EXPECT_FALSE(recorder()->musicLoops());
    EXPECT_FALSE(title->isTouchEnabled());
    ASSERT_TRUE(game->runUntil([&] { return !game->runningScene()->isTransition(); }, 1.0));
    tapTag(title, TitleScene::TAG_GAME_START);
    EXPECT_FALSE(title->isLeaving());

    tapTag(production, ProductionLayer::TAG_CLOSE);
    ASSERT_TRUE(game->runUntil([&] { return title->getStep() == TitleScene::STEP_IDLE; }, 1.0));
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_PRODUCTION), nullptr);
    EXPECT_EQ(host.bannerVisible.back(), 1);
    EXPECT_EQ(host.bannerLoads, 1);
    EXPECT_EQ(recorder()->musicPath(), "Sound/title_bgm.mp3");
    EXPECT_TRUE(title->isTouchEnabled());
    EXPECT_EQ(host.interstitialShown, 0);

    // A page ready again later is not shown again in this run; the interstitial turns resume.
    ASSERT_TRUE(loadPage(*htmlProduction::getInstance(), global.m_production_url));
    struct Arrival {
        int countAfter;
        int shown;
    };
    for (const Arrival& a : {Arrival{2, 0}, Arrival{0, 1}}) {
        title = arrive();
        game->runFrames(3);
        EXPECT_EQ(title->getChildByTag(TitleScene::TAG_PRODUCTION), nullptr);
        EXPECT_EQ(global.m_interstitial_count, a.countAfter);
        EXPECT_EQ(host.interstitialShown, a.shown);
        game->runSeconds(0.6);
    }
    EXPECT_EQ(TitleScene::m_production_count, 1);
}

TEST_F(TitleTest, IconStripShowsOnceItsPageHasLoadedAndIsRetriedOnceASecond)
{
    const std::string iconPath = "/api/production/icon/icon_index.php";
    std::atomic<int> asked{0};
    game->rankingServer()->setRequestObserver(
        [&](const std::string& path, const std::string&) { asked += path == iconPath ? 1 : 0; });
    zsrv::Fault broken;
    broken.path = iconPath;
    broken.status = 500;
    broken.body = "down";
    game->rankingServer()->setFault(broken);
    htmlIcon& icon = *htmlIcon::getInstance();
    // loadPage returning true says that the request has ended, not that it worked; the answer is a
    // 500 here and isLoadSuccess() is false.
    ASSERT_TRUE(loadPage(icon, CommonGlobal::getInstance()->m_icon_url));
    ASSERT_FALSE(icon.isLoadSuccess());
    ASSERT_EQ(asked.load(), 1);

    TitleScene* title = settle();
    ASSERT_NE(title->getChildByTag(TitleScene::TAG_AD_PLACEHOLDER), nullptr);
    EXPECT_FLOAT_EQ(title->getChildByTag(TitleScene::TAG_AD_PLACEHOLDER)->getPositionY(), layoutY(606));
    // Frames that wait for each transfer, as a device's would go on while it is out.
    (void)game->runUntil([] { return false; }, 3.5);
    // The request made before the title counts as well. One retry a second over 3.5 s adds three
    // or four, which gives at most 5; the lower bound of 3 leaves room for slow transfers.
    EXPECT_GE(asked.load(), 3);
    EXPECT_LE(asked.load(), 5) << "at most once a second";
    EXPECT_FALSE(icon.isVisible());
    EXPECT_NE(title->getChildByTag(TitleScene::TAG_AD_PLACEHOLDER), nullptr) << "stays while the page fails";

    game->rankingServer()->clearFaults();
    ASSERT_TRUE(game->runUntil([&] { return icon.isVisible(); }, 3.0));
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_AD_PLACEHOLDER), nullptr);
    game->runSeconds(0.5);
    (void)frame("title_with_icons");

    // Every way off the title takes the strip away.
    tapTag(title, TitleScene::TAG_RANKING);
    EXPECT_FALSE(icon.isVisible());
    // The observer refers to asked and iconPath, locals of this test, so it is taken off before
    // they go.
    game->rankingServer()->setRequestObserver(nullptr);
}

TEST_F(TitleTest, MakersPanelSlidesInWithItsMusicAndOutAgain)
{
    htmlIcon& icon = *htmlIcon::getInstance();
    ASSERT_TRUE(loadPage(icon, CommonGlobal::getInstance()->m_icon_url));
    TitleScene* title = settle();
    ASSERT_TRUE(icon.isVisible());
    const float height = zen::Stage::instance().getDesignAreaSize().height;

    tapTag(title, TitleScene::TAG_DEVELOP);
    EXPECT_EQ(title->getStep(), TitleScene::STEP_DEVELOP_WAIT);
    auto* panel = title->getChildByTag<DevelopLayer>(TitleScene::TAG_DEVELOP_PANEL);
    ASSERT_NE(panel, nullptr);
    // The panel starts one whole design height under its place: with a height of 568 it moves from
    // y -568 to 0.
    EXPECT_EQ(panel->getPosition(), (zen::Vec2{0, -height}));
    EXPECT_FALSE(icon.isVisible());
    EXPECT_FALSE(title->isTouchEnabled());
    EXPECT_EQ(recorder()->musicPath(), "Sound/bgm_develop.mp3");
    EXPECT_TRUE(recorder()->musicLoops());
    // The panel refuses touches until it has arrived, so its own touch flag also tells when the
    // slide is over.
    EXPECT_FALSE(panel->isTouchEnabled());
    ASSERT_TRUE(game->runUntil([&] { return panel->isTouchEnabled(); }, 0.5));
    EXPECT_EQ(panel->getPosition(), (zen::Vec2{0, 0}));
    tapTag(title, TitleScene::TAG_GAME_START);
    EXPECT_FALSE(title->isLeaving());

    tapTag(panel, DevelopLayer::TAG_CLOSE);
    game->runFrames(2);
    EXPECT_EQ(title->getStep(), TitleScene::STEP_DEVELOP_CLOSING);
    EXPECT_FALSE(panel->isTouchEnabled());
    EXPECT_EQ(recorder()->musicPath(), "Sound/title_bgm.mp3");
    ASSERT_TRUE(game->runUntil([&] { return title->getStep() == TitleScene::STEP_IDLE; }, 0.5));
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_DEVELOP_PANEL), nullptr);
    EXPECT_TRUE(title->isTouchEnabled());
    game->runFrames(1);
    EXPECT_TRUE(icon.isVisible()) << "the strip comes back with the idle title";
}

// Adds to the title fixture a player known on both sides, in the local login data and in the
// service's store, which a submission needs to go through.
class TitleRankingTest : public TitleTest {
protected:
    static constexpr const char* kUuid = "device-title-1";
    inline static const zsrv::Board kBoard{"Zindrel", 0, false};

    // A registered player with a best time the service has not yet had.
    void pendingBest(int score)
    {
        DB_Login::getInstance()->SetUUID(kUuid);
        // Registering first is what yields the password; stored with the same uuid it lets the
        // client log in as this player.
        auto password = game->rankingServer()->store().registerPlayer(kUuid, "Ann");
        // A failed ASSERT returns from this helper only, which has to be void for that; the
        // calling test goes on with the failure recorded.
        ASSERT_TRUE(password);
        DB_Login::getInstance()->SetPassword(*password);
        DB_Player::getInstance()->SetPlayerName("Ann");
        DataRanking& record = DataRankingManager::getInstance()->getData(scenetest::kMain);
        record.score = score;
        record.needSubmit = 1;
        ASSERT_TRUE(DataRankingManager::CreateSubmitKey(scenetest::kMain, score, record.submitKey));
    }
};

TEST_F(TitleRankingTest, RankingSubmitsThePendingBestWithItsProgressTexts)
{
    pendingBest(23456);
    // Slow enough to see the progress texts go round.
    zsrv::Fault slow;
    // One request is held back for 2 s, longer than the 1.75 s watched below, so the submission is
    // still going when the last text is checked.
    slow.times = 1;
    slow.delayMs = 2000;
    game->rankingServer()->setFault(slow);
    TitleScene* title = settle();
    tapTag(title, TitleScene::TAG_RANKING);
    ASSERT_TRUE(title->isSubmitting());
    EXPECT_EQ(title->getStep(), TitleScene::STEP_SUBMIT_WAIT);
    for (int tag : {TitleScene::TAG_DIM, TitleScene::TAG_LOADING, TitleScene::TAG_STATUS}) {
        EXPECT_TRUE(title->getChildByTag(tag)->isVisible()) << tag;
    }
    auto* progress = title->getChildByTag<zen::SystemLabel>(TitleScene::TAG_PROGRESS);
    auto* status = title->getChildByTag<zen::SystemLabel>(TitleScene::TAG_STATUS);
    ASSERT_NE(progress, nullptr);
    // Anchored at its left edge, the label grows to the right, so the word stays in place while
    // the dots come and go.
    EXPECT_EQ(progress->getAnchorPoint(), (zen::Vec2{0, 0.5f}));

    // One cycle: "..", "..." (0.2 s in), "" (0.7 s), "." (1.1 s), and again from 1.3 s.
    std::vector<std::pair<double, std::string>> changes;
    // A value no progress text has, so the first text is recorded as a change too.
    std::string last = "-";
    const double start = zen::Stage::instance().getTotalTime();
    // 1.75 s takes in the first cycle of 1.3 s and the second one up to its change at 1.5 s; the
    // next would come at 2.0 s. Hence six entries and no seventh.
    while (zen::Stage::instance().getTotalTime() - start < 1.75 && title->isSubmitting()) {
        game->runFrames(1);
        if (progress->getString() != last) {
            last = progress->getString();
            changes.emplace_back(zen::Stage::instance().getTotalTime() - start, last);
        }
    }
    const std::vector<std::string> texts = {"Connecting..", "Connecting...", "Connecting",
                                            "Connecting.",  "Connecting..",  "Connecting..."};
    ASSERT_EQ(changes.size(), texts.size());
    const double at[] = {0.0, 0.2, 0.7, 1.1, 1.3, 1.5};
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(changes[i].second, texts[i]) << i;
        // Times are taken from the first change, so a frame spent before the first text appears
        // does not count. The margin of 0.02 s is a little over one frame at 60 a second, 0.0167
        // s.
        EXPECT_NEAR(changes[i].first - changes[0].first, at[i], 0.02) << i;
    }
    EXPECT_EQ(status->getString(), BaseWebAPI::m_status_str);
    EXPECT_FALSE(status->getString().empty());

    ASSERT_TRUE(game->runUntil([&] { return !title->isSubmitting(); }, 5.0));
    auto own = game->rankingServer()->store().ownRank(kBoard, kUuid);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->score, 23456) << "the service has the best time";
    EXPECT_EQ(DataRankingManager::getInstance()->getData(scenetest::kMain).needSubmit, 0);
    EXPECT_EQ(title->getChildByTag(TitleScene::TAG_PROGRESS), nullptr);
    EXPECT_EQ(status->getString(), "Completed");
    EXPECT_TRUE(BaseWebAPI::m_status_str.empty());
    EXPECT_TRUE(title->isLeaving());
    // First rank ever: nothing to tell, on to the ranking.
    ASSERT_TRUE(game->runUntil([&] { return !game->runningScene()->isTransition(); }, 1.0));
    EXPECT_NE(game->runningLayer<RankingScene>(), nullptr);
}

// The player is alone on the board and so ranks 1, and the cases vary the rank told last: 1 is
// better than 40, equal to 1, and worse than 0. A better rank goes through the information screen,
// the others straight to the ranking.
TEST_F(TitleRankingTest, RankingGoesThroughTheInformationSceneWhenTheRankImproved)
{
    struct Case {
        const char* what;
        bool pending;
        int64_t lastTold; // negative: never told
        bool information;
    };
    const Case cases[] = {
        {"a better rank than last told", true, 40, true},
        {"nothing pending, rank as last told", false, 1, false},
        {"a worse rank than last told", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Record and player are replaced by fresh ones, or the rank told and the login of the case
        // before would carry over.
        DataRankingManager::getInstance()->getData(scenetest::kMain) = DataRanking();
        *DB_Player::getInstance() = DB_Player();
        pendingBest(20000);
        if (!c.pending) {
            // With nothing pending the score goes into the store directly; the service then has a
            // rank to give although the client submits nothing.
            ASSERT_TRUE(game->rankingServer()->store().submit(kBoard, kUuid, 20000));
            DataRankingManager::getInstance()->getData(scenetest::kMain).needSubmit = 0;
        }
        DataRankingManager::getInstance()->getData(scenetest::kMain).lastInformedRank = c.lastTold;
        // Set to 1 for each case, since the information screen leaves it at 0.
        CommonGlobal::getInstance()->m_information_check = 1;
        TitleScene* title = settle();
        tapTag(title, TitleScene::TAG_RANKING);
        ASSERT_TRUE(game->runUntil([&] { return title->isLeaving(); }, 5.0));
        EXPECT_EQ(game->rankingServer()->store().ownRank(kBoard, kUuid)->score, 20000);
        ASSERT_TRUE(game->runUntil([&] { return !game->runningScene()->isTransition(); }, 1.0));
        EXPECT_EQ(game->runningLayer<InformationScene>() != nullptr, c.information);
        EXPECT_EQ(game->runningLayer<RankingScene>() != nullptr, !c.information);
        if (c.information) {
            EXPECT_EQ(CommonGlobal::getInstance()->m_information_check, 0);
        }
    }
}

} // namespace
