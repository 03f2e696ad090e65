#pragma once
// A one-line text input, in place of the phone's text field: text and placeholder (with
// its own colour), font, secure entry, keyboard and return-key types, a clear button and
// left and right views shown by mode, and a delegate asked before and told after editing.
// It becomes the first responder when tapped, with its insertion point where the tap fell;
// the window's typed text and keys reach it then: text goes in at the insertion point, which
// blinks while the field is the first responder, Backspace and Delete remove the character
// before and after it, the arrows, Home and End move it, and the text scrolls sideways to
// keep it in view; out of editing, a text wider than the field ends in an ellipsis. Each
// change by typing posts "TextFieldTextDidChangeNotification" with the field as the object.

#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/TextCaret.h"

#include <optional>
#include <string>

namespace kit {

class TextField;

inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";

enum class KeyboardType {
    Default,
    AsciiCapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& textField)
    {
        (void)textField;
        return true;
    }
    virtual void textFieldDidBeginEditing(TextField& textField) { (void)textField; }
    virtual bool textFieldShouldEndEditing(TextField& textField)
    {
        (void)textField;
        return true;
    }
    virtual void textFieldDidEndEditing(TextField& textField) { (void)textField; }
    // The range is in UTF-16 units of the current text, as the phone counts.
    virtual bool shouldChangeCharactersInRange(TextField& textField, TextRange range, const std::string& replacement)
    {
        (void)textField;
        (void)range;
        (void)replacement;
        return true;
    }
    virtual bool textFieldShouldClear(TextField& textField)
    {
        (void)textField;
        return true;
    }
    virtual bool textFieldShouldReturn(TextField& textField)
    {
        (void)textField;
        return true;
    }
};

class TextField : public Control {
public:
    [[nodiscard]] static std::shared_ptr<TextField> create(Rect frame = {});

    [[nodiscard]] const std::string& text() const { return m_text; }
    // Setting the text in code posts no notification, as on the phone, and puts the
    // insertion point at its end.
    void setText(std::string text);
    [[nodiscard]] const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    [[nodiscard]] const Color& placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(Color color);
    [[nodiscard]] const Font& font() const { return m_font; }
    void setFont(Font font);
    [[nodiscard]] const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    [[nodiscard]] TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    [[nodiscard]] TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle style);
    [[nodiscard]] bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    [[nodiscard]] KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    [[nodiscard]] ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    [[nodiscard]] TextFieldViewMode clearButtonMode() const { return m_clearButtonMode; }
    void setClearButtonMode(TextFieldViewMode mode);
    [[nodiscard]] const std::shared_ptr<View>& leftView() const { return m_leftView; }
    void setLeftView(std::shared_ptr<View> view);
    [[nodiscard]] TextFieldViewMode leftViewMode() const { return m_leftViewMode; }
    void setLeftViewMode(TextFieldViewMode mode);
    [[nodiscard]] const std::shared_ptr<View>& rightView() const { return m_rightView; }
    void setRightView(std::shared_ptr<View> view);
    [[nodiscard]] TextFieldViewMode rightViewMode() const { return m_rightViewMode; }
    void setRightViewMode(TextFieldViewMode mode);
    // The clear button while its mode shows it, none otherwise.
    [[nodiscard]] std::shared_ptr<Button> clearButton() const;

    [[nodiscard]] std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

    [[nodiscard]] bool isEditing() const { return m_editing; }
    [[nodiscard]] bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void insertReturn() override;
    void pressEditingKey(EditingKey key) override;

    // The insertion point: a byte offset of the text, between two characters.
    [[nodiscard]] std::size_t insertionPoint() const { return m_caret; }
    // Where the insertion point is drawn, in the field's coordinates (as high as a line).
    [[nodiscard]] Rect caretRect() const;
    [[nodiscard]] bool isCaretShown() const { return m_caretBlink.isShown(); }

    // The text as shown: a dot for each character with secure entry.
    [[nodiscard]] std::string displayedText() const;
    void setEnabled(bool enabled) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, Rect rect) override;

protected:
    friend class View;
    explicit TextField(Rect frame);
    void didCreate() override;

private:
    // The shown text laid out on one line: aligned as set while it fits, from the left once
    // it is wider than the room for it.
    [[nodiscard]] TextLayout layoutOf(const std::string& shown, const Color& color, const Rect& room) const;
    // Where a layout is drawn within the room, moved left by the scrolling.
    [[nodiscard]] Rect drawnRect(const TextLayout& layout, const Rect& room) const;
    [[nodiscard]] Rect caretRectIn(const TextLayout& layout, const Rect& room) const;
    [[nodiscard]] std::size_t displayedOffset(std::size_t offset) const;
    [[nodiscard]] std::size_t textOffset(std::size_t displayed) const;
    void moveCaret(std::size_t offset);
    void scrollToCaret();
    void replaceText(std::string text, std::size_t caret);
    void replaceRange(std::size_t from, std::size_t to, const std::string& replacement);
    void clearText();
    [[nodiscard]] bool shows(TextFieldViewMode mode) const;
    [[nodiscard]] Rect textRect() const;

    std::string m_text;
    std::string m_placeholder;
    Color m_placeholderColor = Color::white(0.7);
    Font m_font = Font::systemFont(17);
    Color m_textColor = Color::black();
    TextAlignment m_textAlignment = TextAlignment::Left;
    TextBorderStyle m_borderStyle = TextBorderStyle::None;
    bool m_secure = false;
    KeyboardType m_keyboardType = KeyboardType::Default;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    TextFieldViewMode m_clearButtonMode = TextFieldViewMode::Never;
    std::shared_ptr<View> m_leftView;
    TextFieldViewMode m_leftViewMode = TextFieldViewMode::Never;
    std::shared_ptr<View> m_rightView;
    TextFieldViewMode m_rightViewMode = TextFieldViewMode::Never;
    std::shared_ptr<Button> m_clearButton;
    std::weak_ptr<TextFieldDelegate> m_delegate;
    bool m_editing = false;
    std::size_t m_caret = 0;
    // How far the text is moved to the left to keep the insertion point in view.
    double m_scroll = 0;
    TextCaret m_caretBlink;
};

}
