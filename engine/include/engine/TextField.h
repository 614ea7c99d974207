// A single-line text field on a nine-slice background: placeholder, maximum length in
// characters, and a delegate told when editing begins and ends, when the text changes and when
// the return key is pressed. Typed text arrives through the stage's text input: SDL text events
// on the desktop, injected text when headless. While an input method composes (Japanese, say),
// the composition shows underlined after the text until the method types its result.
#pragma once

#include "engine/Input.h"
#include "engine/Label.h"
#include "engine/NineSliceSprite.h"
#include "engine/Node.h"
#include "engine/Scene.h"

#include <string>

namespace zen {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual void editBoxEditingDidBegin(TextField* field) {}
    virtual void editBoxEditingDidEnd(TextField* field) {}
    virtual void editBoxTextChanged(TextField* field, const std::string& text) {}
    virtual void editBoxReturn(TextField* field) {}
};

enum class ReturnKeyType { Default, Done, Send, Search, Go, Next };
enum class TextInputMode { Any, EmailAddress, Numeric, PhoneNumber, Url, Decimal, SingleLine };

class TextField : public Node, public TextInputTarget {
public:
    TextField();
    ~TextField() override;
    // `background` may be null; it is stretched to the field's size.
    [[nodiscard]] static Ptr<TextField> create(Size size, Ptr<NineSliceSprite> background);

    void setText(const std::string& text); // cut to the maximum length
    [[nodiscard]] const std::string& getText() const { return m_text; }
    void setFont(const std::string& fontName, float fontSize);
    void setFontColor(Color3B color);
    void setPlaceholder(const std::string& text);
    [[nodiscard]] const std::string& getPlaceholder() const { return m_placeholder; }
    void setPlaceholderFontColor(Color3B color);
    void setPlaceholderFontSize(float fontSize);
    // In characters of UTF-8 text; 0 or less means no limit.
    void setMaxLength(int characters);
    [[nodiscard]] int getMaxLength() const { return m_maxLength; }
    void setReturnType(ReturnKeyType type) { m_returnType = type; }
    [[nodiscard]] ReturnKeyType getReturnType() const { return m_returnType; }
    void setInputMode(TextInputMode mode) { m_inputMode = mode; }
    [[nodiscard]] TextInputMode getInputMode() const { return m_inputMode; }
    // Not owned; must outlive the field or be reset to null.
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }
    // A tap on the field opens the keyboard while touches are enabled.
    void setTouchEnabled(bool enabled) { m_touchEnabled = enabled; }
    [[nodiscard]] bool isTouchEnabled() const { return m_touchEnabled; }

    // Takes the text focus (the keyboard opens) or gives it up.
    void openKeyboard();
    void closeKeyboard();
    [[nodiscard]] bool isEditing() const { return m_editing; }

    // What is shown: the text, or the placeholder while the text and any composition are empty.
    [[nodiscard]] SystemLabel* getDisplayLabel() const { return m_label.get(); }
    // The composition, drawn underlined after the text.
    [[nodiscard]] SystemLabel* getCompositionLabel() const { return m_compositionLabel.get(); }

    // TextInputTarget
    void insertText(std::string_view utf8) override;
    void deleteBackward() override;
    void endTextInput() override;
    void setComposition(std::string_view utf8) override;
    [[nodiscard]] Rect getTextInputArea() const override;
    // What an input method is composing, shown after the text; empty when nothing is.
    [[nodiscard]] const std::string& getComposition() const { return m_composition; }

    void onExit() override;

private:
    void refreshLabel();
    void textChanged();
    // Characters the maximum length still allows.
    [[nodiscard]] size_t roomLeft() const;

    Ptr<NineSliceSprite> m_background;
    Ptr<SystemLabel> m_label;
    Ptr<SystemLabel> m_compositionLabel;
    Ptr<ColorLayer> m_underline;
    Ptr<TouchListener> m_listener;
    TextFieldDelegate* m_delegate = nullptr;
    std::string m_text;
    std::string m_composition;
    std::string m_placeholder;
    std::string m_fontName = "Arial-BoldMT";
    float m_fontSize = 20;
    float m_placeholderFontSize = 20;
    Color3B m_fontColor = Color3B::WHITE;
    Color3B m_placeholderColor{204, 204, 204};
    int m_maxLength = 0;
    ReturnKeyType m_returnType = ReturnKeyType::Default;
    TextInputMode m_inputMode = TextInputMode::Any;
    bool m_touchEnabled = true;
    bool m_editing = false;
};

} // namespace zen
