/*
 * A single-line text field built from child nodes: a label for the text or placeholder, a second
 * label for an input method's composition, an underline and an optional background. A tap opens
 * the keyboard by making the field the input dispatcher's text target; typed text, deletions and
 * compositions then change m_text and m_composition. Changes to these, the fonts or the colours
 * end in refreshLabel(), which brings the child nodes in line. The delegate hears of begin,
 * change, return and end.
 */
#include "engine/TextField.h"

#include "engine/Stage.h"
#include "engine/Utf8.h"

#include <climits>

namespace zen {

namespace {
constexpr float kPadding = 8; // between the field's left edge and its text
}

// Both labels are anchored at the middle of their left edge, so text grows to the right from a
// fixed start.
TextField::TextField() : m_listener(TouchListener::create())
{
    setAnchorPoint({0.5f, 0.5f});
    m_label = SystemLabel::create("", m_fontName, m_fontSize);
    m_label->setAnchorPoint({0, 0.5f});
    addChild(m_label, 1);
    m_compositionLabel = SystemLabel::create("", m_fontName, m_fontSize);
    m_compositionLabel->setAnchorPoint({0, 0.5f});
    addChild(m_compositionLabel, 1);
    m_underline = ColorLayer::create({255, 255, 255, 255}, 0, 2);
    m_underline->setVisible(false);
    addChild(m_underline, 1);
    m_listener->onTouchEnd = [this](const std::vector<Touch*>& touches, InputEvent&) {
        if (!m_touchEnabled || !isVisibleInTree()) {
            return;
        }
        Rect box = getWorldBoundingBox();
        for (Touch* t : touches) {
            // The touch must have started and ended on the field; a finger that slides onto it
            // from elsewhere does not open the keyboard.
            if (box.containsPoint(t->getLocation()) && box.containsPoint(t->getStartLocation())) {
                openKeyboard();
                return;
            }
        }
    };
    addTouchListener(m_listener);
}

TextField::~TextField() = default;

Ptr<TextField> TextField::create(Size size, Ptr<NineSliceSprite> background)
{
    Ptr<TextField> field = make<TextField>();
    field->setContentSize(size);
    // The background is optional. It lies at order 0, below the labels and the underline at order
    // 1.
    if (background) {
        field->m_background = std::move(background);
        field->m_background->setAnchorPoint({0, 0});
        field->m_background->setPosition(0, 0);
        field->m_background->setContentSize(size);
        field->addChild(field->m_background, 0);
    }
    // The position must be set before refreshLabel(), which places the composition and the
    // underline relative to this label.
    field->m_label->setPosition(kPadding, size.height / 2);
    field->refreshLabel();
    return field;
}

// A limit of zero or less means no limit. The delegate is not told, as this path bypasses
// textChanged().
void TextField::setText(const std::string& text)
{
    std::string cut = sanitizeUtf8(text, m_maxLength > 0 ? static_cast<size_t>(m_maxLength) : SIZE_MAX);
    if (cut != m_text) {
        m_text = std::move(cut);
        refreshLabel();
    }
}

void TextField::setFont(const std::string& fontName, float fontSize)
{
    m_fontName = fontName;
    m_fontSize = fontSize;
    refreshLabel();
}

void TextField::setFontColor(Color3B color)
{
    m_fontColor = color;
    refreshLabel();
}

void TextField::setPlaceholder(const std::string& text)
{
    m_placeholder = text;
    refreshLabel();
}

void TextField::setPlaceholderFontColor(Color3B color)
{
    m_placeholderColor = color;
    refreshLabel();
}

void TextField::setPlaceholderFontSize(float fontSize)
{
    m_placeholderFontSize = fontSize;
    refreshLabel();
}

void TextField::setMaxLength(int characters)
{
    m_maxLength = characters;
    // setText() cuts the text to the new limit; a text that already fits is left alone.
    if (m_maxLength > 0 && utf8Length(m_text) > static_cast<size_t>(m_maxLength)) {
        setText(m_text);
    }
}

// The placeholder shows only while text and composition are both empty. During a composition in an
// empty field the main label is blank, and the composition starts at its left edge.
void TextField::refreshLabel()
{
    bool placeholder = m_text.empty() && m_composition.empty();
    m_label->setFontName(m_fontName);
    m_label->setFontSize(placeholder ? m_placeholderFontSize : m_fontSize);
    m_label->setString(placeholder ? m_placeholder : m_text);
    m_label->setColor(placeholder ? m_placeholderColor : m_fontColor);

    // An input method's composition follows the text, underlined, until its result is typed.
    m_compositionLabel->setFontName(m_fontName);
    m_compositionLabel->setFontSize(m_fontSize);
    m_compositionLabel->setColor(m_fontColor);
    m_compositionLabel->setString(m_composition);
    // With the label at 8 and a text 50 wide, the composition begins at 58. The width is ignored
    // for empty text, since the label may then hold the placeholder.
    const float x = m_label->getPositionX() + (m_text.empty() ? 0.0f : m_label->getContentSize().width);
    const float y = m_label->getPositionY();
    m_compositionLabel->setPosition(x, y);
    m_underline->setVisible(!m_composition.empty());
    m_underline->setColor(m_fontColor);
    m_underline->setContentSize({m_compositionLabel->getContentSize().width, 2});
    // The line sits half a font size below the middle of the text, 12 units for size 24.
    m_underline->setPosition(x, y - m_fontSize / 2);
}

void TextField::openKeyboard()
{
    if (m_editing) {
        return;
    }
    // Set before the dispatcher and the delegate are called, so a nested call to openKeyboard()
    // returns at once.
    m_editing = true;
    if (Stage* stage = getStage()) {
        stage->getInputDispatcher().setTextTarget(this);
    }
    if (m_delegate) {
        m_delegate->editBoxEditingDidBegin(this);
    }
}

// If the field is the text target, giving up that role ends the input; otherwise it is ended
// directly. On either way m_editing makes sure the delegate hears of one end per editing session.
void TextField::closeKeyboard()
{
    Stage* stage = getStage();
    if (stage != nullptr && stage->getInputDispatcher().getTextTarget() == this) {
        stage->getInputDispatcher().setTextTarget(nullptr); // calls endTextInput
    } else {
        endTextInput();
    }
}

void TextField::endTextInput()
{
    if (!m_editing) {
        return;
    }
    // Cleared before the delegate is called, so a delegate that closes the keyboard again does not
    // cause a second end.
    m_editing = false;
    // A composition the input method did not finish is dropped with the focus.
    if (!m_composition.empty()) {
        m_composition.clear();
        refreshLabel();
    }
    if (m_delegate) {
        m_delegate->editBoxEditingDidEnd(this);
    }
}

size_t TextField::roomLeft() const
{
    if (m_maxLength <= 0) {
        return SIZE_MAX;
    }
    size_t have = utf8Length(m_text);
    // With a limit of 10 and a length of 7 there is room for 3. A text at or over the limit gives
    // 0, as the unsigned subtraction would otherwise wrap to a huge number.
    return have >= static_cast<size_t>(m_maxLength) ? 0 : static_cast<size_t>(m_maxLength) - have;
}

void TextField::setComposition(std::string_view utf8)
{
    // Shown after the text, cut to the room left: the field never shows more than it can take.
    std::string shown = sanitizeUtf8(utf8, roomLeft());
    if (shown != m_composition) {
        m_composition = std::move(shown);
        refreshLabel();
    }
}

Rect TextField::getTextInputArea() const
{
    return getWorldBoundingBox();
}

// For "ab\ncd" the field takes "ab", tells the delegate of the return key and closes the keyboard;
// "cd" is dropped. Without a line break the whole input is taken.
void TextField::insertText(std::string_view utf8)
{
    // A line break is the return key of a single-line field.
    size_t newline = utf8.find_first_of("\r\n");
    std::string_view typed = utf8.substr(0, newline);
    // Typed text ends any composition (it is usually the composition's result).
    const bool composed = !m_composition.empty();
    m_composition.clear();
    std::string accepted = sanitizeUtf8(typed, roomLeft());
    if (!accepted.empty()) {
        m_text += accepted;
        textChanged();
    } else if (composed) {
        refreshLabel();
    }
    if (newline != std::string_view::npos) {
        // The return is reported before the keyboard closes, so the delegate gets it ahead of the
        // end of editing.
        if (m_delegate) {
            m_delegate->editBoxReturn(this);
        }
        closeKeyboard();
    }
}

void TextField::deleteBackward()
{
    // If nothing was removed, the delegate is not told of a change.
    if (utf8PopBack(m_text) > 0) {
        textChanged();
    }
}

void TextField::textChanged()
{
    // The labels are refreshed first, so the delegate finds the field already showing the new
    // text.
    refreshLabel();
    if (m_delegate) {
        m_delegate->editBoxTextChanged(this, m_text);
    }
}

void TextField::onExit()
{
    // Done on the way out so that the dispatcher does not keep a field that has left the stage as
    // its text target.
    closeKeyboard();
    Node::onExit();
}

} // namespace zen
