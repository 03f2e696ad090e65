#pragma once
// A multi-line text input that grows with its text from a minimum to a maximum number of
// lines (1 to 6 by default) and then scrolls to keep the line of its insertion point in
// view. Text goes in at the insertion point, which blinks while the view is the first
// responder; a tap places it, the arrows, Home and End (the ends of its line) move it,
// Backspace and Delete remove the character before and after it. It tells its delegate before and after its
// height changes, asks it what Return does, and reports the start and end of editing.

#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/TextCaret.h"
#include "kit/ui/TextField.h"

#include <optional>
#include <string>

namespace kit {

class GrowingTextView;

class GrowingTextViewDelegate {
public:
    virtual ~GrowingTextViewDelegate() = default;
    virtual bool growingTextViewShouldBeginEditing(GrowingTextView& view)
    {
        (void)view;
        return true;
    }
    virtual void growingTextViewDidBeginEditing(GrowingTextView& view) { (void)view; }
    virtual void growingTextViewDidEndEditing(GrowingTextView& view) { (void)view; }
    virtual void growingTextViewDidChange(GrowingTextView& view) { (void)view; }
    // Before the frame changes to the new height, and after.
    virtual void willChangeHeight(GrowingTextView& view, double height)
    {
        (void)view;
        (void)height;
    }
    virtual void didChangeHeight(GrowingTextView& view, double height)
    {
        (void)view;
        (void)height;
    }
    // None (not answered) or false: Return adds a new line. True: the delegate took
    // Return; nothing is added and editing goes on.
    virtual std::optional<bool> growingTextViewShouldReturn(GrowingTextView& view)
    {
        (void)view;
        return std::nullopt;
    }
};

class GrowingTextView : public View {
public:
    [[nodiscard]] static std::shared_ptr<GrowingTextView> create(Rect frame = {});

    [[nodiscard]] const std::string& text() const { return m_text; }
    // Set in code: the height follows, but the delegate hears only of the height. The
    // insertion point goes to the end.
    void setText(std::string text);
    [[nodiscard]] const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    [[nodiscard]] const Font& font() const { return m_font; }
    void setFont(Font font);
    [[nodiscard]] const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    [[nodiscard]] int minNumberOfLines() const { return m_minNumberOfLines; }
    void setMinNumberOfLines(int lines);
    [[nodiscard]] int maxNumberOfLines() const { return m_maxNumberOfLines; }
    void setMaxNumberOfLines(int lines);
    [[nodiscard]] ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    [[nodiscard]] EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets inset);

    [[nodiscard]] std::shared_ptr<GrowingTextViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GrowingTextViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // The lines the text takes in the current width, and the height for a number of lines.
    [[nodiscard]] int lineCount() const;
    [[nodiscard]] double heightForLines(int lines) const;

    [[nodiscard]] bool isEditing() const { return isFirstResponder(); }
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void insertReturn() override;
    void pressEditingKey(EditingKey key) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void drawRect(GraphicsContext& context, Rect rect) override;

    // The insertion point: a byte offset of the text, between two characters.
    [[nodiscard]] std::size_t insertionPoint() const { return m_caret; }
    // Where the insertion point is drawn, in the view's coordinates (as high as its line).
    [[nodiscard]] Rect caretRect() const;
    [[nodiscard]] bool isCaretShown() const { return m_caretBlink.isShown(); }

protected:
    friend class View;
    explicit GrowingTextView(Rect frame);

private:
    void textChanged(bool typed);
    void replaceRange(std::size_t from, std::size_t to, const std::string& replacement);
    void moveCaret(std::size_t offset);
    [[nodiscard]] Rect textRoom() const;
    [[nodiscard]] TextLayout layoutOf(const AttributedString& text) const;
    // The text laid out in the current width, kept until the text, its font, its colour or
    // the width changes: the caret's blinks draw it again without laying it out.
    [[nodiscard]] const TextLayout& textLayout() const;
    void textLookChanged();
    // Where the text's layout is drawn: moved up by the scrolling.
    [[nodiscard]] Rect drawnRect(const TextLayout& layout) const;
    void scrollToCaret();
    void refreshHeight(bool tellDelegate);

    std::string m_text;
    std::string m_placeholder;
    Font m_font = Font::systemFont(15);
    Color m_textColor = Color::black();
    int m_minNumberOfLines = 1;
    int m_maxNumberOfLines = 6;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    EdgeInsets m_contentInset { 8, 5, 8, 5 };
    std::weak_ptr<GrowingTextViewDelegate> m_delegate;
    std::size_t m_caret = 0;
    // How far the text is moved up to keep the insertion point's line in view.
    double m_scroll = 0;
    TextCaret m_caretBlink;
    mutable std::optional<TextLayout> m_textLayout;
    mutable double m_textLayoutWidth = 0;
};

}
