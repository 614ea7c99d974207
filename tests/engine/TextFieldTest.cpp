/*
 * Drives an editable text field through a running scene the way a user would: keyboard input,
 * input method compositions and taps go in at the platform, a step runs, and then the field's
 * text, its labels and the delegate's calls are checked. The field takes typed text only while it
 * is the dispatcher's text target, so the tests open the keyboard before typing. Two labels carry
 * what is shown, one for the text or placeholder and one for the composition, and both share the
 * room that the maximum length leaves.
 */
#include "engine/TextField.h"
#include "engine/Scene.h"
#include "support/StageFixture.h"

#include <gtest/gtest.h>

namespace {

// Turns each callback into a string in one list, so a single comparison checks the order of the
// calls as well as the text they carried.
struct Recorder : zen::TextFieldDelegate {
    std::vector<std::string> calls;
    void editBoxEditingDidBegin(zen::TextField*) override { calls.push_back("begin"); }
    void editBoxEditingDidEnd(zen::TextField*) override { calls.push_back("end"); }
    void editBoxTextChanged(zen::TextField*, const std::string& text) override
    {
        calls.push_back("changed:" + text);
    }
    void editBoxReturn(zen::TextField*) override { calls.push_back("return"); }
};

class TextFieldTest : public testsupport::StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        scene = runScene();
        field = zen::TextField::create({268, 63}, nullptr);
        field->setPosition(160, 300);
        // The limit counts for the composition test too: with four characters typed, four more can
        // show.
        field->setMaxLength(8);
        field->setDelegate(&recorder);
        scene->addChild(field);
        step();
    }
    void type(const std::string& text)
    {
        platform().typeText(text);
        step();
    }
    Recorder recorder;
    zen::Ptr<zen::Scene> scene;
    zen::Ptr<zen::TextField> field;
};

TEST_F(TextFieldTest, MaximumLengthCountsCharactersNotBytes)
{
    field->openKeyboard();
    EXPECT_EQ(zen::Stage::instance().getInputDispatcher().getTextTarget(), field.get());
    EXPECT_TRUE(platform().isTextInputActive());
    struct Case {
        const char* typed;
        const char* text;
    };
    // The rows build on each other, since the field is not cleared between them. It holds 3
    // characters, then 6, then takes only two of the five typed to reach 8, and the last row finds
    // no room.
    const Case cases[] = {
        {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"}, // あいう: 3 of 8
        {"ab\xF0\x9F\x98\x80", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"
                               "ab\xF0\x9F\x98\x80"},
        {"xyz\xE6\x97\xA5\xE6\x9C\xAC", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"
                                        "ab\xF0\x9F\x98\x80"
                                        "xy"}, // cut at 8
        {"q", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"
              "ab\xF0\x9F\x98\x80"
              "xy"}, // full
    };
    for (const Case& c : cases) {
        type(c.typed);
        EXPECT_EQ(field->getText(), c.text) << c.typed;
    }
    // Three deletions take y, x and the emoji, whose four bytes go in one step, so 8 characters
    // become 5.
    platform().deleteBackward();
    platform().deleteBackward();
    platform().deleteBackward();
    step();
    EXPECT_EQ(field->getText(), "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"
                                "ab")
        << "whole characters go";
    // There is room for three more characters here, so it is not the limit that keeps these bytes
    // out. FF starts no character, and E6 97 lacks its third byte.
    type("\xFF\xE6\x97");
    EXPECT_EQ(field->getText(), "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"
                                "ab")
        << "broken bytes are not text";

    // A lower limit cuts the text already in the field at once, from five characters to two, and
    // setText() is held to the same limit.
    field->setMaxLength(2);
    EXPECT_EQ(field->getText(), "\xE3\x81\x82\xE3\x81\x84");
    field->setText("12345");
    EXPECT_EQ(field->getText(), "12");
}

TEST_F(TextFieldTest, AnInputMethodsCompositionShowsUntilItsResultIsTyped)
{
    field->setPlaceholder("Touch Input");
    field->openKeyboard();
    type("Zi");
    auto compose = [&](const std::string& text) {
        platform().composeText(text);
        step();
    };
    zen::SystemLabel* text = field->getDisplayLabel();
    zen::SystemLabel* composing = field->getCompositionLabel();
    // Joins both labels as "text|composition", so one comparison shows what each holds and that
    // nothing appears twice.
    auto shown = [&] { return text->getString() + "|" + composing->getString(); };
    compose("に");
    compose("にほ");
    EXPECT_EQ(field->getText(), "Zi") << "not typed yet";
    EXPECT_EQ(shown(), "Zi|にほ");
    EXPECT_FLOAT_EQ(composing->getPositionX(), text->getPositionX() + text->getContentSize().width)
        << "right after the text";
    EXPECT_EQ(recorder.calls.back(), "changed:Zi") << "a composition is no change of the text";

    // The result ends the composition; a composition longer than the room left shows cut.
    type("日本");
    EXPECT_EQ(field->getText(), "Zi日本");
    EXPECT_EQ(shown(), "Zi日本|");
    // Four of the 8 characters are taken, so only the first four of these seven are shown.
    compose("ごはんをたべる");
    EXPECT_EQ(shown(), "Zi日本|ごはんを");

    // Given up: the field shows its text alone again; so it does when the keyboard closes mid-way.
    compose("");
    EXPECT_EQ(shown(), "Zi日本|");
    compose("ご");
    // Closing the keyboard drops the unfinished composition; it is not typed into the text.
    field->closeKeyboard();
    EXPECT_EQ(field->getComposition(), "");
    EXPECT_EQ(shown(), "Zi日本|");

    // Over an empty field a composition hides the placeholder and starts where text would.
    field->setText("");
    field->openKeyboard();
    compose("か");
    EXPECT_EQ(shown(), "|か");
    EXPECT_FLOAT_EQ(composing->getPositionX(), text->getPositionX());
    compose("");
    EXPECT_EQ(shown(), "Touch Input|");
    EXPECT_EQ(field->getTextInputArea(), field->getWorldBoundingBox());
}

TEST_F(TextFieldTest, DelegateHearsBeginChangesReturnAndEnd)
{
    field->openKeyboard();
    type("ab");
    type("\n");
    // The newline is not added to the text, so no change is reported for it. It is heard as a
    // return, which then ends the editing, and "ab" arrives as one change, not one per character.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin", "changed:ab", "return", "end"}));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(zen::Stage::instance().getInputDispatcher().getTextTarget(), nullptr);
    EXPECT_FALSE(platform().isTextInputActive());
    type("c");
    EXPECT_EQ(field->getText(), "ab") << "no focus, no text";
}

TEST_F(TextFieldTest, PlaceholderShowsWithItsOwnColourAndSizeWhileEmpty)
{
    field->setFont("Arial-BoldMT", 30);
    field->setFontColor({255, 255, 255});
    field->setPlaceholder("name");
    field->setPlaceholderFontColor({204, 204, 204});
    field->setPlaceholderFontSize(27);
    // The same label shows the placeholder and the text, so this pointer is fetched once and must
    // stay valid while its string, colour and size switch with the first typed characters.
    zen::SystemLabel* shown = field->getDisplayLabel();
    EXPECT_EQ(shown->getString(), "name");
    EXPECT_EQ(shown->getColor(), (zen::Color3B{204, 204, 204}));
    EXPECT_EQ(shown->getFontSize(), 27);
    field->openKeyboard();
    type("Jo");
    EXPECT_EQ(shown->getString(), "Jo");
    EXPECT_EQ(shown->getColor(), (zen::Color3B{255, 255, 255}));
    EXPECT_EQ(shown->getFontSize(), 30);
}

TEST_F(TextFieldTest, ATapOpensTheKeyboardOnlyWhileTouchIsEnabled)
{
    field->setTouchEnabled(false);
    platform().tap({160, 300});
    step();
    EXPECT_FALSE(field->isEditing());
    field->setTouchEnabled(true);
    // Touch is enabled again before this tap, so only its position can keep the field closed.
    platform().tap({20, 20});
    step();
    EXPECT_FALSE(field->isEditing()) << "outside the field";
    platform().tap({160, 300});
    step();
    EXPECT_TRUE(field->isEditing());
}

} // namespace
