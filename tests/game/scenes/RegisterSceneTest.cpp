// The register scene: the name field, the entry and privacy buttons, the registration with its
// minimum display, and what it looks like.
#include "SceneTestSupport.h"

#include "platform/CommonDispatcher.h"
#include "scenes/RegisterScene.h"
#include "support/NetworkWait.h"
#include "support/RenderCheck.h"

#include "engine/Label.h"
#include "engine/Transition.h"

#include <zindrel/Settings.h>

namespace {

// The list belongs to the fixture, and only a reference is held here, so this recorder must not be
// called once the fixture is gone. TearDown uninstalls it in time.
class RecordingCommon : public CommonInterface {
public:
    explicit RecordingCommon(std::vector<std::string>& opened) : m_opened(opened) {}
    void UrlOpen(const char* url) override { m_opened.emplace_back(url); }
    void Review() override {}

private:
    std::vector<std::string>& m_opened;
};

class RegisterSceneTest : public scenetest::SceneTest {
protected:
    // One id serves both ends: SetUp gives it to the client's login, and nameAtTheService looks
    // the player up under it at the ranking server.
    static constexpr const char* kUuid = "register-device-01";

    void SetUp() override
    {
        // The base must go first. It boots the game and resets DB_Login to a blank one, which
        // would wipe an id set earlier.
        SceneTest::SetUp();
        DB_Login::getInstance()->SetUUID(kUuid);
        CommonDispatcher::getInstance()->SetInterface(new RecordingCommon(opened));
    }
    void TearDown() override
    {
        // The base ends the game first, so the link recorder stays installed until nothing runs
        // that could open a link.
        SceneTest::TearDown();
        CommonDispatcher::getInstance()->SetInterface(nullptr);
    }

    // Brought in as the logo scene does, through a fade; returns once the keyboard is open.
    RegisterScene* open()
    {
        // show() steps one frame, which leaves the fade as the running scene. The register layer
        // is then the first child of the fade's incoming scene.
        show(zen::FadeTransition::create(0.5, RegisterScene::scene()));
        auto* fade = dynamic_cast<zen::TransitionScene*>(game->runningScene());
        EXPECT_NE(fade, nullptr);
        RegisterScene* scene =
            fade ? dynamic_cast<RegisterScene*>(fade->getIncomingScene()->getChildren()[0].get()) : nullptr;
        EXPECT_NE(scene, nullptr);
        if (scene == nullptr) {
            return nullptr;
        }
        // One frame plus 0.4 s is still inside the 0.5 s fade, so the step must be STEP_ENTER. The
        // wait that follows allows another 0.5 s for the fade to end and the field to start
        // editing.
        game->runSeconds(0.4);
        EXPECT_EQ(scene->getStep(), RegisterScene::STEP_ENTER) << "waits for the fade to end";
        EXPECT_TRUE(game->runUntil([&] { return scene->getStep() == RegisterScene::STEP_INPUT; }, 0.5));
        EXPECT_TRUE(scene->getNameField()->isEditing());
        return scene;
    }
    static zen::Node* child(RegisterScene* scene, int tag) { return scene->getChildByTag(tag); }
    static bool statusShown(RegisterScene* scene)
    {
        return child(scene, RegisterScene::TAG_STATUS)->isVisible() &&
               child(scene, RegisterScene::TAG_LOADING)->isVisible() &&
               child(scene, RegisterScene::TAG_DIM)->isVisible();
    }
    // Reads the service's own store rather than the scene's word for it. The result is empty when
    // the client holds no password, which is the case before a registration, and otherwise
    // whatever the store answers for the id and password.
    std::optional<std::string> nameAtTheService()
    {
        std::string password;
        if (!DB_Login::getInstance()->GetPassword(password)) {
            return std::nullopt;
        }
        return game->rankingServer()->store().authenticate(kUuid, password);
    }

    std::vector<std::string> opened;
};

TEST_F(RegisterSceneTest, TypedNameIsRegisteredAsItStands)
{
    // These are names that careless encoding would change: '&' and '=' separate form fields, '+'
    // can be read as a space, and "%26" turns into '&' if it is decoded once too often. The
    // Japanese name takes several bytes a character.
    for (const char* name : {"A&B C", "日本語の名前", "%26=+"}) {
        SCOPED_TRACE(name);
        *DB_Login::getInstance() = DB_Login();
        // The fresh login above drops the id along with the password of the round before, so the
        // id has to be set again for each name.
        DB_Login::getInstance()->SetUUID(kUuid);
        RegisterScene* scene = open();
        ASSERT_NE(scene, nullptr);
        game->platform().typeText(name);
        game->runFrames(1);
        EXPECT_EQ(scene->getNameField()->getText(), name);

        game->tapNode(child(scene, RegisterScene::TAG_ENTRY));
        EXPECT_EQ(scene->getName(), name);
        EXPECT_FALSE(child(scene, RegisterScene::TAG_ENTRY)->isVisible());
        EXPECT_FALSE(scene->getNameField()->isTouchEnabled());
        EXPECT_EQ(played("Sound/hit.wav"), 1);
        // Emptied so that the next round again expects exactly one hit sound.
        recorder()->clearCalls();
        EXPECT_TRUE(game->log().contains(name));

        // The service answers at once on the loopback; the status stays up for 1.2 s all the same.
        double shown = game->platform().getDt(); // the tap's frame began the request
        ASSERT_TRUE(statusShown(scene));
        // Each pass checks the status before it steps a frame, so a status hidden too early fails
        // on the very next pass. Only frame time is added to `shown`; the 5 s bound ends the loop
        // if the scene never leaves these two steps.
        while (scene->getStep() == RegisterScene::STEP_REQUEST ||
               scene->getStep() == RegisterScene::STEP_WAIT) {
            ASSERT_TRUE(statusShown(scene));
            ASSERT_LT(shown, 5.0);
            testsupport::awaitPendingReply();
            game->runFrames(1);
            shown += game->platform().getDt();
        }
        // With the minimum at 1.2 s, the scene has to leave between 1.2 and 1.3 s: not cut short
        // by a quick reply, nor held noticeably longer.
        EXPECT_GT(shown, RegisterScene::kMinimumDisplay);
        EXPECT_LT(shown, RegisterScene::kMinimumDisplay + 0.1);
        EXPECT_EQ(scene->getStep(), RegisterScene::STEP_LEAVING);
        EXPECT_EQ(nameAtTheService(), std::optional<std::string>(name));
        EXPECT_EQ(DataDravikManager::getInstance()->getData().name, name) << "saved";
        EXPECT_EQ(BaseWebAPI::m_status_str, "");
        EXPECT_EQ(static_cast<zen::SystemLabel*>(child(scene, RegisterScene::TAG_STATUS))->getString(),
                  "Completed");
    }
}

TEST_F(RegisterSceneTest, EmptyNamesAndANinthCharacterAreRefused)
{
    RegisterScene* scene = open();
    ASSERT_NE(scene, nullptr);
    zen::Node* entry = child(scene, RegisterScene::TAG_ENTRY);
    game->tapNode(entry);
    EXPECT_EQ(scene->getStep(), RegisterScene::STEP_INPUT) << "an empty name does nothing";
    EXPECT_TRUE(entry->isVisible());
    // What an input method is still composing is not typed yet.
    game->platform().composeText("にほ");
    // The composition is present during this tap, yet the step must not change, just as with an
    // empty field. It is cleared afterwards so that it does not mix with the typed name.
    game->runFrames(1);
    game->tapNode(entry);
    EXPECT_EQ(scene->getStep(), RegisterScene::STEP_INPUT);
    game->platform().composeText("");

    // Nine characters, 27 bytes in UTF-8, go in and eight remain, so the limit counts characters
    // and cuts the surplus instead of refusing the whole input. The single "x" then shows that a
    // full field takes nothing more.
    game->platform().typeText("一二三四五六七八九");
    game->runFrames(1);
    EXPECT_EQ(scene->getNameField()->getText(), "一二三四五六七八");
    game->platform().typeText("x");
    game->runFrames(1);
    EXPECT_EQ(scene->getNameField()->getText(), "一二三四五六七八");

    game->tapNode(entry);
    EXPECT_EQ(scene->getName(), "一二三四五六七八");
    EXPECT_EQ(scene->getStep(), RegisterScene::STEP_WAIT);
    // Touches after the entry are not taken: the hidden button, the privacy button.
    game->tapNode(entry);
    game->tapNode(child(scene, RegisterScene::TAG_PRIVACY));
    EXPECT_TRUE(opened.empty());
    // The count runs from SetUp, so the one sound belongs to the accepted entry; the refused taps
    // before it and the ignored ones after it were silent.
    EXPECT_EQ(played("Sound/hit.wav"), 1);
}

// A name that would show nothing in the ranking, or would turn other rows around, is refused as
// an empty one is: nothing is sent and the player stays at the field.
TEST_F(RegisterSceneTest, NamesWithNothingToSeeAreRefused)
{
    // In order: plain spaces, a letter with the control character U+0085, the right-to-left
    // override U+202E before "ab", a zero-width space, and an ideographic space with U+FEFF. The
    // second and third do have visible letters and are refused for the other character. The
    // literal is split before "ab" because those letters are hex digits and would be read as part
    // of the escape.
    for (const char* name : {"   ", "a\xc2\x85", "\xe2\x80\xae" "ab", "\xe2\x80\x8b", "\xe3\x80\x80\xef\xbb\xbf"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        // Every round opens a new scene, so the field starts empty and no refused name carries
        // over.
        RegisterScene* scene = open();
        ASSERT_NE(scene, nullptr);
        game->platform().typeText(name);
        game->runFrames(1);
        game->tapNode(child(scene, RegisterScene::TAG_ENTRY));
        EXPECT_EQ(scene->getStep(), RegisterScene::STEP_INPUT);
        EXPECT_TRUE(child(scene, RegisterScene::TAG_ENTRY)->isVisible());
        EXPECT_EQ(nameAtTheService(), std::nullopt);
    }
}

TEST_F(RegisterSceneTest, TouchesBeforeTheKeyboardOpensAreIgnored)
{
    // open() is no use here, since it returns only once the keyboard is up. This test has to act
    // while the fade still runs.
    show(zen::FadeTransition::create(0.5, RegisterScene::scene()));
    auto* fade = dynamic_cast<zen::TransitionScene*>(game->runningScene());
    ASSERT_NE(fade, nullptr);
    auto* scene = dynamic_cast<RegisterScene*>(fade->getIncomingScene()->getChildren()[0].get());
    ASSERT_NE(scene, nullptr);
    // Set directly, without the keyboard, so that an acceptable name is in place. The tap 0.2 s
    // into the fade can then be refused only because of the step, not because the field is empty.
    scene->getNameField()->setText("Ann");
    game->runSeconds(0.2);
    game->tapNode(child(scene, RegisterScene::TAG_ENTRY));
    game->tapNode(child(scene, RegisterScene::TAG_PRIVACY));
    EXPECT_EQ(scene->getStep(), RegisterScene::STEP_ENTER);
    EXPECT_TRUE(opened.empty());
}

TEST_F(RegisterSceneTest, PrivacyButtonOpensThePolicyAndBackAsksForTheExitAd)
{
    RegisterScene* scene = open();
    ASSERT_NE(scene, nullptr);
    game->tapNode(child(scene, RegisterScene::TAG_PRIVACY));
    EXPECT_EQ(opened, std::vector<std::string>{settings::kPrivacyUrl});
    EXPECT_EQ(scene->getStep(), RegisterScene::STEP_INPUT);

    // With the keyboard open the back key still means back.
    game->platform().pressKey(zen::KeyCode::Back);
    game->runFrames(1);
    EXPECT_EQ(exitAds, 1);
}

TEST_F(RegisterSceneTest, FieldAndButtonsStandWhereTheyShould)
{
    RegisterScene* scene = open();
    ASSERT_NE(scene, nullptr);
    game->platform().typeText("ジン&Bo");
    game->platform().composeText("たろ"); // an input method at work
    game->runFrames(1);
    const zen::Size win = zen::Stage::instance().getDesignAreaSize();
    // Heights are measured from the middle of the design area, so the expected places hold
    // whatever its height; the x values are fixed, with 160 as the field's centre.
    const float midY = win.height / 2;
    zen::TextField* field = scene->getNameField();
    EXPECT_EQ(field->getPosition(), (zen::Vec2{160, midY + 36}));
    EXPECT_EQ(field->getContentSize(), (zen::Size{268, 63}));
    EXPECT_EQ(field->getMaxLength(), RegisterScene::kNameLength);
    EXPECT_EQ(field->getPlaceholder(), "Touch Input");
    EXPECT_EQ(field->getReturnType(), zen::ReturnKeyType::Done);

    zen::Image shot = frame("register");
    using testsupport::colorNear;
    using testsupport::pixelAtDesign;
    // The entry button (green) and the privacy button (grey) at their places, over the background.
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {160 - 60, midY - 96}), {0x27, 0xae, 0x60, 255}, 40));
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {232 - 50, midY - 165}), {0x6c, 0x75, 0x7d, 255}, 40));
    // The field: its white frame, and the typed text drawn in white on the field's face.
    EXPECT_TRUE(colorNear(pixelAtDesign(shot, {160 + 133, midY + 36}), {0xff, 0xff, 0xff, 255}, 10));
    // The field is 268 wide, so its right edge lies at 160 + 134 = 294. The sample at 293 hits the
    // frame, and this one at 280 is far enough in to hit the face.
    EXPECT_TRUE(
        colorNear(pixelAtDesign(shot, {160 + 120, midY + 36}), {0x1f, 0x2a, 0x44, 255}, 20)); // 16-bit sheets
    const zen::Rect text = field->getDisplayLabel()->getWorldBoundingBox();
    EXPECT_GT(text.size.width, 40.0f) << "the name is drawn";
    // Half a unit of slack allows for rounding where the two labels meet; the right limit is the
    // field's own edge at 294.
    const zen::Rect composing = field->getCompositionLabel()->getWorldBoundingBox();
    EXPECT_GE(composing.getMinX(), text.getMaxX() - 0.5f) << "the composition follows the name";
    EXPECT_LT(composing.getMaxX(), 160 + 134.0f) << "and both fit in the field";
}

} // namespace
