/*
 * Drives the desktop host's panels and banner with simulated taps, keys and frames, and checks
 * what is drawn, what the game underneath receives and which answer comes back. The panels live in
 * one shared instance, which the fixture empties before and after each test. A scene with a touch
 * and a key listener plays the part of the game, so its counters show whether input got past a
 * panel. Answers come through a callback a frame after the input, so two frames are stepped before
 * one is expected.
 */
#include "HostPanels.h"

#include "app/ApplicationConfig.h"

#include "engine/Label.h"

#include "engine/backends/sdl/SdlRenderer.h"
#include "support/RenderCheck.h"
#include "support/StageFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using desktop::HostPanels;
using desktop::PanelSpec;

class HostPanelsTest : public testsupport::StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        HostPanels::instance().clear();
        scene = runScene();
        auto touches = zen::TouchListener::create();
        touches->onTouchStart = [this](const std::vector<zen::Touch*>&, zen::InputEvent&) { ++sceneTouches; };
        zen::Stage::instance().getInputDispatcher().addTouchListener(touches, scene);
        auto keys = zen::KeyListener::create();
        keys->onKeyPressed = [this](zen::KeyCode, zen::InputEvent&) { ++sceneKeys; };
        zen::Stage::instance().getInputDispatcher().addKeyListener(keys, scene);
    }
    void TearDown() override
    {
        // The shared instance outlives this fixture and its panels hold callbacks that capture the
        // fixture, so they are dropped before it goes away.
        HostPanels::instance().clear();
        scene = nullptr;
        StageFixture::TearDown();
    }

    // Answers from all panels of a test land in one list in the order reported: the button's
    // index, or -1 for a panel closed without a choice.
    int show(PanelSpec spec)
    {
        return HostPanels::instance().show(std::move(spec), [this](int choice) { answers.push_back(choice); });
    }
    // Choice 0 is Yes and 1 is No. Enter and back are both bound to 0; a test that needs other key
    // behaviour overwrites those two fields.
    static PanelSpec quitQuestion()
    {
        PanelSpec spec;
        spec.title = "Quit zindrel?";
        spec.message = "Thanks for playing.";
        spec.buttons = {"Yes", "No"};
        spec.enterChoice = 0;
        spec.backChoice = 0;
        return spec;
    }
    // Taps the centre of a button of the panel now showing. A negative index fails the bounds
    // check too, since the cast makes it huge. A failed ASSERT leaves just this helper, and the
    // calling test runs on.
    void tapButton(int index)
    {
        auto shown = HostPanels::instance().current();
        ASSERT_TRUE(shown.has_value());
        ASSERT_LT(static_cast<size_t>(index), shown->buttons.size());
        zen::Rect box = shown->buttons[static_cast<size_t>(index)];
        platform().tap({box.getMidX(), box.getMidY()});
        step(2); // the tap, then the frame in which the host hears the answer
    }

    zen::Ptr<zen::Scene> scene;
    int sceneTouches = 0;
    int sceneKeys = 0;
    std::vector<int> answers;
};

TEST_F(HostPanelsTest, APanelTakesAllInputUntilAnsweredAndReportsTheButton)
{
    show(quitQuestion());
    platform().tap({10, 10});
    platform().pressKey(zen::KeyCode::Left);
    step();
    EXPECT_EQ(sceneTouches, 0) << "the game under a panel hears nothing";
    EXPECT_EQ(sceneKeys, 0);
    EXPECT_TRUE(answers.empty()) << "a tap beside the buttons chooses nothing";

    tapButton(1);
    EXPECT_EQ(answers, (std::vector<int>{1}));
    EXPECT_FALSE(HostPanels::instance().current().has_value());
    platform().tap({10, 10});
    step();
    EXPECT_EQ(sceneTouches, 1) << "the game has the input back";
}

TEST_F(HostPanelsTest, EnterAndTheBackKeyPressTheirButtonsOrCloseWithoutAChoice)
{
    // A choice of -1 binds the key to no button, and the two keys then differ: back still closes
    // the panel and reports -1, while Enter causes no callback, hence the empty list.
    struct Case {
        zen::KeyCode key;
        int enterChoice, backChoice;
        std::vector<int> answers;
    } cases[] = {
        {zen::KeyCode::Back, 0, 0, {0}},   // back again quits
        {zen::KeyCode::Enter, 0, 0, {0}},  // so does Enter
        {zen::KeyCode::Back, -1, -1, {-1}}, // a form closed without a choice
        {zen::KeyCode::Enter, -1, -1, {}},  // Enter means nothing there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        answers.clear();
        PanelSpec spec = quitQuestion();
        spec.enterChoice = c.enterChoice;
        spec.backChoice = c.backChoice;
        show(spec);
        platform().pressKey(c.key);
        step(2);
        EXPECT_EQ(answers, c.answers);
        // Enter with -1 leaves its panel unanswered, so the panel, its nodes in the top layer and
        // that layer's hold on the input are cleared by hand, and each case starts from the same
        // state.
        HostPanels::instance().clear();
        zen::Stage::instance().getTopLayer()->removeAllChildren();
        zen::Stage::instance().setTopLayerTakesInput(false);
    }
}

TEST_F(HostPanelsTest, AnAdCardCanBeClosedOnlyAfterItsDelayAndPanelsWaitTheirTurn)
{
    PanelSpec ad;
    ad.style = PanelSpec::Style::Ad;
    ad.title = "zindrel";
    ad.message = "The maker's reflex game.";
    ad.buttons = {"Close"};
    ad.buttonDelay = 2.5;
    ad.backChoice = 0;
    show(ad);
    show(quitQuestion());

    // At 60 frames a second, 2.0 seconds plus the two frames stepped below make about 2.03, still
    // under the 2.5 delay; the later 0.5 brings it to about 2.53.
    platform().stepSeconds(2.0);
    auto shown = HostPanels::instance().current();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->spec.title, "zindrel") << "one at a time, in order";
    EXPECT_FALSE(shown->buttonsShown);
    zen::Rect close = shown->buttons[0];
    platform().tap({close.getMidX(), close.getMidY()});
    platform().pressKey(zen::KeyCode::Back);
    step(2);
    EXPECT_TRUE(answers.empty()) << "no closing before the delay";

    platform().stepSeconds(0.5);
    EXPECT_TRUE(HostPanels::instance().current()->buttonsShown);
    tapButton(0);
    EXPECT_EQ(answers, (std::vector<int>{0}));
    ASSERT_TRUE(HostPanels::instance().current().has_value());
    EXPECT_EQ(HostPanels::instance().current()->spec.title, "Quit zindrel?") << "the next panel follows";
}

TEST_F(HostPanelsTest, PanelAndBannerAreDrawnOverTheGame)
{
    // 0.6 of 255 is 153, the green expected wherever the game shows undimmed.
    zen::Stage::instance().setClearColor({0, 0.6f, 0, 1}); // the "game": green
    HostPanels::instance().setBanner(true, "More reflex games from the maker");
    zen::Image frame = zen::renderStage(zen::Stage::instance());
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixelAtDesign(frame, {160, 300}), {0, 153, 0, 255}));
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixelAtDesign(frame, {300, 563}), {236, 236, 236, 255}))
        << "the banner strip along the top";
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixelAtDesign(frame, {300, 5}), {0, 153, 0, 255}))
        << "the game's bottom left free";

    show(quitQuestion());
    frame = zen::renderStage(zen::Stage::instance());
    testsupport::TempDir dir;
    ASSERT_TRUE(frame.savePng(dir.str() + "panel.png"));
    // Dimming takes the green from 153 to about 63, some 41 percent of it; the tolerance of 6
    // leaves room for rounding in the blend.
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixelAtDesign(frame, {160, 500}), {0, 63, 0, 255}, 6))
        << "the game dimmed behind the panel";
    auto shown = HostPanels::instance().current();
    zen::Rect yes = shown->buttons[0];
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixelAtDesign(frame, {yes.getMinX() + 3, yes.getMinY() + 3}),
                                       {40, 120, 220, 255}));
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixelAtDesign(frame, {160, yes.getMaxY() + 4}),
                                       {255, 255, 255, 255}))
        << "the card above the buttons";
}

// Japanese and Chinese are written without spaces: their lines still break inside the card.
TEST_F(HostPanelsTest, TextWithoutSpacesWrapsInsideTheCard)
{
    PanelSpec spec = quitQuestion();
    spec.title = "ジンドレルを終了しますか？";
    spec.message = "遊んでくれてありがとう。ベストタイムは次回まで保存されます。Zindrel は無料です。";
    spec.buttons = {"はい", "いいえ"};
    show(spec);
    step(1);
    // The root is found by its tag and the card is taken as its first child, so changing either in
    // the panel's node tree breaks this test.
    zen::Node* root = zen::Stage::instance().getTopLayer()->getChildByTag(9101);
    ASSERT_NE(root, nullptr);
    zen::Node* card = root->getChildren().front().get();
    int lines = 0;
    for (const auto& child : card->getChildren()) {
        if (auto* text = dynamic_cast<zen::SystemLabel*>(child.get())) {
            const zen::Rect box = text->getBoundingBox();
            EXPECT_GE(box.getMinX(), 0.0f) << text->getString();
            EXPECT_LE(box.getMaxX(), card->getContentSize().width) << text->getString();
            // A label adds at most 1, even when it holds both fragments. They come from different
            // sentences, so a message left as one unbroken label would count 1, while a wrapped
            // one can reach 2.
            lines += text->getString().find("ありがとう") != std::string::npos ||
                     text->getString().find("保存") != std::string::npos;
        }
    }
    EXPECT_GE(lines, 2) << "the message takes more than one line";
    auto shown = HostPanels::instance().current();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->buttons.size(), 2u);
    EXPECT_FLOAT_EQ(shown->buttons[0].getMidY(), shown->buttons[1].getMidY()) << "short labels share a row";
}

// In a window taller than the game's layout the banner stands on the layout's top edge, not in
// the empty band above it.
TEST_F(HostPanelsTest, InATallWindowTheBannerStandsOnTheLayout)
{
    // 1100 / 450 * 320 is about 782, so the stage has the window's proportions and is taller than
    // the layout.
    resetStage({450, 1100}, {320, 782});
    HostPanels::instance().setBanner(true, "More reflex games from the maker");
    const zen::Rect banner = HostPanels::instance().bannerRect();
    const float layoutTop = ApplicationConfig::getInstance()->LayoutY(0.0f);
    EXPECT_FLOAT_EQ(banner.getMaxY(), layoutTop);
    EXPECT_FLOAT_EQ(banner.getMinY(), layoutTop - 50.0f);
    HostPanels::instance().setBanner(false, "");
}

} // namespace
