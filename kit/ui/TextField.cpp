/*
 * A single-line editable text control that keeps its text as UTF-8 with the caret as a byte
 * offset, and in secure entry shows one dot per code point, with displayedOffset and textOffset
 * translating between the two. Keyboard edits flow from insertText, deleteBackward and
 * pressEditingKey into replaceRange, where the delegate may veto, then into replaceText, which
 * stores the result and sends change events. The responder methods begin and end editing and start
 * and stop the caret. While editing, m_scroll slides the text so the caret stays visible, and
 * textRect, layoutOf and drawnRect give drawing, hit-testing and the caret the same geometry.
 */
#include "kit/ui/TextField.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/TextBoundaries.h"
#include "kit/ui/Keyboard.h"

#include <algorithm>

namespace kit {

namespace {

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "é" is two bytes but counts
// once.
std::size_t characterCount(const std::string& text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

}

std::shared_ptr<TextField> TextField::create(Rect frame)
{
    return View::make<TextField>(frame);
}

TextField::TextField(Rect frame)
    : Control(frame)
{
}

void TextField::didCreate()
{
    Control::didCreate();
    // A 19-point square button; its action holds the field weakly, since the field keeps the
    // button as a subview.
    m_clearButton = Button::create(ButtonType::Custom, { 0, 0, 19, 19 });
    m_clearButton->setTitle("×");
    m_clearButton->setTitleColor(Color::white(0.6));
    m_clearButton->setHidden(true);
    std::weak_ptr<TextField> weak = self<TextField>();
    m_clearButton->addAction(
        [weak](Control&) {
            if (auto field = weak.lock())
                field->clearText();
        },
        ControlEvent::TouchUpInside);
    addSubview(m_clearButton);
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
    // Puts the caret at the end; unlike replaceText it sends no EditingChanged action and posts no
    // change notification.
    m_caret = m_text.size();
    setNeedsLayout();
    setNeedsDisplay();
    scrollToCaret();
}

void TextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setPlaceholderColor(Color color)
{
    m_placeholderColor = std::move(color);
    setNeedsDisplay();
}

void TextField::setFont(Font font)
{
    m_font = std::move(font);
    setNeedsDisplay();
}

void TextField::setTextColor(Color color)
{
    m_textColor = std::move(color);
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    m_textAlignment = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style)
{
    m_borderStyle = style;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode)
{
    m_clearButtonMode = mode;
    setNeedsLayout();
}

void TextField::setLeftView(std::shared_ptr<View> view)
{
    replaceKeptSubview(m_leftView, std::move(view));
    setNeedsLayout();
}

void TextField::setLeftViewMode(TextFieldViewMode mode)
{
    m_leftViewMode = mode;
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view)
{
    replaceKeptSubview(m_rightView, std::move(view));
    setNeedsLayout();
}

void TextField::setRightViewMode(TextFieldViewMode mode)
{
    m_rightViewMode = mode;
    setNeedsLayout();
}

bool TextField::shows(TextFieldViewMode mode) const
{
    switch (mode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return m_editing;
    case TextFieldViewMode::UnlessEditing:
        return !m_editing;
    case TextFieldViewMode::Always:
        return true;
    }
    return false;
}

std::shared_ptr<Button> TextField::clearButton() const
{
    // Null unless the mode shows and there is text to clear, so an empty field never offers the
    // button.
    return shows(m_clearButtonMode) && !m_text.empty() ? m_clearButton : nullptr;
}

bool TextField::canBecomeFirstResponder() const
{
    return isEnabled();
}

bool TextField::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    // Keeps the field alive while delegate callbacks and notifications run.
    auto keep = self<TextField>();
    if (!canBecomeFirstResponder())
        return false;
    // The delegate's veto comes before the responder change, so a refused field never takes focus.
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this))
        return false;
    if (!Responder::becomeFirstResponder())
        return false;
    // Editing state is set only after the responder change has succeeded; the view modes, caret
    // and scroll all read m_editing.
    m_editing = true;
    setNeedsLayout();
    setNeedsDisplay();
    m_caretBlink.start(self());
    scrollToCaret();
    NotificationCenter::defaultCenter().post(Keyboard::kTextInputDidBeginEditingNotification, this);
    if (auto d = delegate())
        d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    auto keep = self<TextField>();
    // A refusing delegate keeps the field editing, and the call returns false.
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this))
        return false;
    Responder::resignFirstResponder();
    m_editing = false;
    setNeedsLayout();
    setNeedsDisplay();
    m_caretBlink.stop();
    // Out of editing the text shows from its start again.
    m_scroll = 0;
    NotificationCenter::defaultCenter().post(Keyboard::kTextInputDidEndEditingNotification, this);
    if (auto d = delegate())
        d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    return true;
}

void TextField::replaceText(std::string text, std::size_t caret)
{
    m_text = std::move(text);
    // Clamped so a caret past the new text lands at its end.
    m_caret = std::min(caret, m_text.size());
    setNeedsLayout();
    setNeedsDisplay();
    m_caretBlink.restart();
    scrollToCaret();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, static_cast<const void*>(this));
}

void TextField::replaceRange(std::size_t from, std::size_t to, const std::string& replacement)
{
    auto keep = self<TextField>();
    // The delegate sees the range in UTF-16 units: in "héllo", bytes 3 to 3 become location 2 with
    // length 0, since "é" takes two bytes but one unit.
    TextRange range { AttributedString::utf16Length(std::string_view(m_text).substr(0, from)),
        AttributedString::utf16Length(std::string_view(m_text).substr(from, to - from)) };
    if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, range, replacement))
        return;
    // The delegate may have changed the text; the range holds only for the text it asked about.
    if (to > m_text.size())
        return;
    // The caret lands right after the inserted bytes.
    replaceText(m_text.substr(0, from) + replacement + m_text.substr(to), from + replacement.size());
}

void TextField::insertText(const std::string& text)
{
    if (!m_editing || text.empty())
        return;
    std::size_t at = std::min(m_caret, m_text.size());
    replaceRange(at, at, text);
}

void TextField::deleteBackward()
{
    if (!m_editing || m_caret == 0 || m_text.empty())
        return;
    std::size_t to = std::min(m_caret, m_text.size());
    // The previous caret stop is found on the displayed text, so in secure entry one key removes
    // one code point, and it is mapped back to a byte offset before deleting.
    replaceRange(textOffset(previousCaretOffset(displayedText(), displayedOffset(to))), to, {});
}

void TextField::pressEditingKey(EditingKey key)
{
    if (!m_editing)
        return;
    auto keep = self<TextField>();
    std::string shown = displayedText();
    // Arrow keys step by caret stops of the shown text; Home and End jump to byte 0 and to the
    // text's end; Up and Down do nothing in a single line.
    std::size_t at = displayedOffset(std::min(m_caret, m_text.size()));
    switch (key) {
    case EditingKey::Left:
        moveCaret(textOffset(previousCaretOffset(shown, at)));
        break;
    case EditingKey::Right:
        moveCaret(textOffset(nextCaretOffset(shown, at)));
        break;
    case EditingKey::Home:
        moveCaret(0);
        break;
    case EditingKey::End:
        moveCaret(m_text.size());
        break;
    case EditingKey::Delete:
        // Forward delete removes up to the next caret stop, and only when something follows the
        // caret.
        if (m_caret < m_text.size())
            replaceRange(m_caret, textOffset(nextCaretOffset(shown, at)), {});
        break;
    case EditingKey::Up:
    case EditingKey::Down:
        break;
    }
}

void TextField::moveCaret(std::size_t offset)
{
    m_caret = std::min(offset, m_text.size());
    m_caretBlink.restart();
    scrollToCaret();
    setNeedsDisplay();
}

std::size_t TextField::displayedOffset(std::size_t offset) const
{
    if (!m_secure)
        return offset;
    // In secure entry each code point before the offset stands for one dot, so the offset into the
    // dot string is that count times one dot's byte length.
    static const std::size_t dot = std::string_view("●").size();
    return characterCount(m_text.substr(0, std::min(offset, m_text.size()))) * dot;
}

std::size_t TextField::textOffset(std::size_t displayed) const
{
    // Plain text snaps to a caret stop at or before the offset.
    if (!m_secure)
        return caretOffsetAtOrBefore(m_text, displayed);
    static const std::size_t dot = std::string_view("●").size();
    // Secure text: the number of whole dots names a code point, and the loop finds the byte where
    // that code point starts; a count at or past the end gives the text's size.
    std::size_t characters = displayed / dot;
    std::size_t i = 0;
    for (; i < m_text.size(); ++i)
        if ((static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80 && characters-- == 0)
            break;
    return i;
}

void TextField::insertReturn()
{
    if (!m_editing)
        return;
    auto keep = self<TextField>();
    if (auto d = delegate())
        d->textFieldShouldReturn(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

void TextField::clearText()
{
    auto keep = self<TextField>();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this))
        return;
    // Clearing an empty field sends nothing.
    if (!m_text.empty())
        replaceText({}, 0);
}

std::string TextField::displayedText() const
{
    if (!m_secure)
        return m_text;
    std::string dots;
    for (std::size_t i = characterCount(m_text); i > 0; --i)
        dots += "●";
    return dots;
}

void TextField::setEnabled(bool enabled)
{
    // Editing ends before the field is disabled, since a disabled field can no longer become first
    // responder.
    if (!enabled && isFirstResponder())
        resignFirstResponder();
    Control::setEnabled(enabled);
}

void TextField::touchesEnded(const TouchSet& touches, const Event* event)
{
    auto keep = self<TextField>();
    // Measured before the base class handles the touch.
    bool inside = touches.empty() || bounds().contains(touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    if (!isEnabled() || !inside)
        return;
    // The insertion point goes where the finger lifted, on the text as it was seen.
    std::optional<std::size_t> at;
    if (!touches.empty()) {
        Rect room = textRect();
        std::string shown = displayedText();
        TextLayout layout = layoutOf(shown, m_textColor, room);
        // The tap is mapped through the same layout and scroll that the drawing used, then back to
        // a byte offset.
        at = textOffset(layout.offsetAtPoint(touches.front()->locationInView(this), drawnRect(layout, room)));
    }
    // The caret moves only if the field did become first responder.
    if (becomeFirstResponder() && at)
        moveCaret(*at);
}

Rect TextField::textRect() const
{
    Rect r = bounds();
    // A bordered field loses 7 points at each side; a shown left view moves the start right; a
    // shown right view, or else the clear button with its 6-point gap, narrows the end. A
    // 200-point rounded field showing the clear button gets x 7 and width 161.
    if (m_borderStyle != TextBorderStyle::None)
        r = r.insetBy(7, 0);
    if (m_leftView && shows(m_leftViewMode)) {
        double w = m_leftView->frame().width();
        r.origin.x += w;
        r.size.width -= w;
    }
    if (m_rightView && shows(m_rightViewMode))
        r.size.width -= m_rightView->frame().width();
    else if (clearButton())
        r.size.width -= 19 + 6;
    r.size.width = std::max(0.0, r.size.width);
    return r;
}

void TextField::layoutSubviews()
{
    Rect b = bounds();
    if (m_leftView) {
        m_leftView->setHidden(!shows(m_leftViewMode));
        Rect f = m_leftView->frame();
        m_leftView->setFrame({ 0, (b.height() - f.height()) / 2, f.width(), f.height() });
    }
    bool right = m_rightView && shows(m_rightViewMode);
    if (m_rightView) {
        m_rightView->setHidden(!right);
        Rect f = m_rightView->frame();
        m_rightView->setFrame({ b.width() - f.width(), (b.height() - f.height()) / 2, f.width(), f.height() });
    }
    // The right view takes the place of the clear button when both would show.
    bool clear = !right && clearButton() != nullptr;
    m_clearButton->setHidden(!clear);
    // 19 points square, 6 points from the right edge and centred vertically; it is placed even
    // while hidden.
    m_clearButton->setFrame({ b.width() - 19 - 6, (b.height() - 19) / 2, 19, 19 });
}

TextLayout TextField::layoutOf(const std::string& shown, const Color& color, const Rect& room) const
{
    AttributedString text(shown, m_font, color);
    TextLayout layout(text, 0, LineBreakMode::Clip, 1, m_textAlignment);
    // Centred or right-aligned text that, with the caret's width, overflows the room falls back to
    // left alignment, so its start stays put and it scrolls.
    if (m_textAlignment == TextAlignment::Left || layout.size().width + TextCaret::kWidth <= room.width())
        return layout;
    return TextLayout(text, 0, LineBreakMode::Clip, 1, TextAlignment::Left);
}

Rect TextField::drawnRect(const TextLayout& layout, const Rect& room) const
{
    double h = std::min(layout.size().height, room.height());
    // At least as wide as the room, so shorter text keeps its alignment inside it, and wider by
    // the caret so the caret fits after the last character; shifted left by the scroll and centred
    // vertically.
    double width = std::max(room.width(), layout.size().width + TextCaret::kWidth);
    return { room.x() - m_scroll, room.y() + (room.height() - h) / 2, width, h };
}

Rect TextField::caretRectIn(const TextLayout& layout, const Rect& room) const
{
    Rect at = layout.caretRect(displayedOffset(std::min(m_caret, m_text.size())), drawnRect(layout, room));
    double h = std::min(at.height(), room.height());
    // Kept whole inside the room, also at its very ends.
    double x
        = std::clamp(at.x(), room.x() + TextCaret::kWidth / 2, std::max(room.x(), room.maxX() - TextCaret::kWidth / 2));
    // Example: a room at x 7 and 161 wide allows caret x values from 8 to 167.
    return { x, room.y() + (room.height() - h) / 2, 0, h };
}

Rect TextField::caretRect() const
{
    Rect room = textRect();
    return caretRectIn(layoutOf(displayedText(), m_textColor, room), room);
}

void TextField::scrollToCaret()
{
    Rect room = textRect();
    // Out of editing, or with no room, the text shows from its start.
    if (!m_editing || room.isEmpty()) {
        m_scroll = 0;
        return;
    }
    TextLayout layout = layoutOf(displayedText(), m_textColor, room);
    double width = layout.size().width + TextCaret::kWidth;
    // Where the caret stands from the text's left edge.
    double x = layout.caretRect(displayedOffset(std::min(m_caret, m_text.size())), { 0, 0, width, 0 }).x();
    // The visible span leaves room for the caret bar.
    double shown = room.width() - TextCaret::kWidth;
    // The scroll moves only as far as needed to bring the caret into view: with room 161, text 300
    // wide and the caret at x 300, the scroll becomes 141, which is also the most the clamp allows
    // (302 − 161).
    if (x < m_scroll)
        m_scroll = x;
    else if (x > m_scroll + shown)
        m_scroll = x - shown;
    m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, width - room.width()));
}

void TextField::drawRect(GraphicsContext& context, Rect)
{
    Rect b = bounds();
    // The three drawn border styles share a white fill and a light grey one-point stroke inset by
    // half a point, rounded only for RoundedRect.
    if (m_borderStyle == TextBorderStyle::RoundedRect || m_borderStyle == TextBorderStyle::Bezel
        || m_borderStyle == TextBorderStyle::Line) {
        context.setFillColor(Color::whiteColor());
        context.setStrokeColor(Color::white(0.8));
        context.setLineWidth(1);
        double radius = m_borderStyle == TextBorderStyle::RoundedRect ? 5 : 0;
        context.fillRoundedRect(b.insetBy(0.5, 0.5), radius);
        context.strokeRoundedRect(b.insetBy(0.5, 0.5), radius);
    }
    // The bounds may have changed since the caret last moved.
    scrollToCaret();
    Rect room = textRect();
    // An empty text shows the placeholder in its own colour.
    bool placeholder = m_text.empty();
    std::string shown = placeholder ? m_placeholder : displayedText();
    if (!shown.empty()) {
        const Color& color = placeholder ? m_placeholderColor : m_textColor;
        TextLayout layout = layoutOf(shown, color, room);
        // Out of editing a text wider than the room ends in an ellipsis, as the phone's field
        // shows it; while it is edited it scrolls instead.
        if (!m_editing && layout.size().width > room.width())
            layout = TextLayout(
                AttributedString(shown, m_font, color), room.width(), LineBreakMode::TruncateTail, 1, m_textAlignment);
        context.saveGState();
        // Clipped to the room so scrolled text doesn't run under the side views or the clear
        // button.
        context.clipToRect(room);
        layout.draw(context, drawnRect(layout, room));
        context.restoreGState();
    }
    if (m_editing)
        m_caretBlink.draw(context, caretRect());
}

}
