/*
 * Provides a multi-line text input whose frame height follows its wrapped line count, held between
 * a minimum and a maximum number of lines, and which scrolls its text inside once the maximum is
 * reached. Every edit goes through replaceRange and textChanged, which drop the cached layout,
 * redraw, resize while telling the delegate, and scroll the caret into view. The caret is a byte
 * offset into the UTF-8 text, moved by the text-boundary helpers or by hit tests on the cached
 * layout. Typing and editing keys do nothing until the view is first responder.
 */
#include "kit/ui/GrowingTextView.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/TextBoundaries.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Keyboard.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// Farther to either side than any line reaches.
constexpr double kBeyondLines = 1e5;
}

std::shared_ptr<GrowingTextView> GrowingTextView::create(Rect frame)
{
    return View::make<GrowingTextView>(frame);
}

GrowingTextView::GrowingTextView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::whiteColor());
    setClipsToBounds(true);
}

void GrowingTextView::setText(std::string text)
{
    m_text = std::move(text);
    // Setting text puts the caret at its end; the delegate hears of any change in height but not
    // of a change in text.
    m_caret = m_text.size();
    textChanged(false);
}

void GrowingTextView::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void GrowingTextView::setFont(Font font)
{
    m_font = std::move(font);
    textLookChanged();
    // A new font changes the line height, so the height is worked out again without telling the
    // delegate.
    refreshHeight(false);
}

void GrowingTextView::setTextColor(Color color)
{
    m_textColor = std::move(color);
    textLookChanged();
    setNeedsDisplay();
}

void GrowingTextView::setMinNumberOfLines(int lines)
{
    m_minNumberOfLines = std::max(1, lines);
    // A minimum above the maximum raises the maximum with it: a minimum of 4 with a maximum of 3
    // gives 4 and 4.
    m_maxNumberOfLines = std::max(m_maxNumberOfLines, m_minNumberOfLines);
    refreshHeight(false);
}

void GrowingTextView::setMaxNumberOfLines(int lines)
{
    m_maxNumberOfLines = std::max(1, lines);
    // A maximum below the minimum lowers the minimum with it: a maximum of 2 with a minimum of 4
    // gives 2 and 2.
    m_minNumberOfLines = std::min(m_minNumberOfLines, m_maxNumberOfLines);
    refreshHeight(false);
}

void GrowingTextView::setContentInset(EdgeInsets inset)
{
    m_contentInset = inset;
    refreshHeight(false);
}

int GrowingTextView::lineCount() const
{
    // Empty text counts as one line, without building a layout.
    if (m_text.empty())
        return 1;
    // Pango counts the empty line after a final new line, where the caret then stands.
    return textLayout().lineCount();
}

double GrowingTextView::heightForLines(int lines) const
{
    // With a 17-point line height and insets of 8 at top and bottom, 3 lines give ceil(51 + 16) =
    // 67 points.
    return std::ceil(lines * m_font.lineHeight() + m_contentInset.top + m_contentInset.bottom);
}

void GrowingTextView::refreshHeight(bool tellDelegate)
{
    auto keep = self();
    // With 7 laid-out lines and a maximum of 5, the view stays 5 lines tall and the rest of the
    // text scrolls inside it.
    int lines = std::clamp(lineCount(), m_minNumberOfLines, m_maxNumberOfLines);
    double height = heightForLines(lines);
    Rect f = frame();
    // When the height is unchanged, the frame is left alone and the delegate is not told.
    if (height == f.height())
        return;
    auto d = tellDelegate ? delegate() : nullptr;
    if (d)
        d->willChangeHeight(*this, height);
    // The delegate may have moved the view; keep its origin and width.
    f = frame();
    setFrame({ f.origin, { f.width(), height } });
    if (d)
        d->didChangeHeight(*this, height);
}

void GrowingTextView::textChanged(bool typed)
{
    auto keep = self();
    textLookChanged();
    setNeedsDisplay();
    refreshHeight(true);
    scrollToCaret();
    if (typed)
        if (auto d = delegate())
            d->growingTextViewDidChange(*this);
}

bool GrowingTextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    auto keep = self();
    // The delegate can refuse before the view asks to become first responder. The blink starts and
    // the editing notification goes out only once the view has become first responder.
    if (auto d = delegate(); d && !d->growingTextViewShouldBeginEditing(*this))
        return false;
    if (!View::becomeFirstResponder())
        return false;
    m_caretBlink.start(self());
    NotificationCenter::defaultCenter().post(Keyboard::kTextInputDidBeginEditingNotification, this);
    if (auto d = delegate())
        d->growingTextViewDidBeginEditing(*this);
    return true;
}

bool GrowingTextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    auto keep = self();
    View::resignFirstResponder();
    m_caretBlink.stop();
    NotificationCenter::defaultCenter().post(Keyboard::kTextInputDidEndEditingNotification, this);
    if (auto d = delegate())
        d->growingTextViewDidEndEditing(*this);
    return true;
}

void GrowingTextView::replaceRange(std::size_t from, std::size_t to, const std::string& replacement)
{
    // from must not exceed the text's size, and to must not be below from. The caret ends just
    // after the inserted text.
    m_text.replace(from, to - from, replacement);
    m_caret = from + replacement.size();
    m_caretBlink.restart();
    textChanged(true);
}

void GrowingTextView::insertText(const std::string& text)
{
    if (!isFirstResponder() || text.empty())
        return;
    // The caret is clamped to the end of the text before it is used.
    std::size_t at = std::min(m_caret, m_text.size());
    replaceRange(at, at, text);
}

void GrowingTextView::deleteBackward()
{
    if (!isFirstResponder() || m_caret == 0 || m_text.empty())
        return;
    std::size_t to = std::min(m_caret, m_text.size());
    // Deletes back to the previous caret offset found by the text-boundary helper, which may span
    // several bytes.
    replaceRange(previousCaretOffset(m_text, to), to, {});
}

void GrowingTextView::pressEditingKey(EditingKey key)
{
    if (!isFirstResponder())
        return;
    auto keep = self();
    std::size_t at = std::min(m_caret, m_text.size());
    if (key == EditingKey::Left) {
        moveCaret(previousCaretOffset(m_text, at));
        return;
    }
    if (key == EditingKey::Right) {
        moveCaret(nextCaretOffset(m_text, at));
        return;
    }
    if (key == EditingKey::Delete) {
        // A forward delete at the end of the text does nothing.
        if (at < m_text.size())
            replaceRange(at, nextCaretOffset(m_text, at), {});
        return;
    }
    // The others go by the lines as laid out, wrapped ones included.
    const TextLayout& layout = textLayout();
    // The caret is measured on the whole layout placed at the origin, not on the scrolled drawn
    // rectangle, so the tests for first and last line compare against the layout's own height.
    Rect whole { 0, 0, textRoom().width(), layout.size().height };
    Rect caret = layout.caretRect(at, whole);
    double middle = caret.y() + caret.height() / 2;
    switch (key) {
    case EditingKey::Up:
        // From the first line: to the start.
        moveCaret(
            caret.y() < caret.height() / 2 ? 0 : layout.offsetAtPoint({ caret.x(), middle - caret.height() }, whole));
        break;
    case EditingKey::Down:
        // A caret whose bottom is within half a line of the layout's bottom is on the last line,
        // so it goes to the end of the text.
        moveCaret(caret.maxY() > whole.height() - caret.height() / 2
                ? m_text.size()
                : layout.offsetAtPoint({ caret.x(), middle + caret.height() }, whole));
        break;
    case EditingKey::Home:
        // Hit tests far to the left or right of the caret's line land at the start or end of that
        // line.
        moveCaret(layout.offsetAtPoint({ -kBeyondLines, middle }, whole));
        break;
    case EditingKey::End:
        moveCaret(layout.offsetAtPoint({ kBeyondLines, middle }, whole));
        break;
    default:
        break;
    }
}

void GrowingTextView::moveCaret(std::size_t offset)
{
    // The offset is passed through caretOffsetAtOrBefore before it is stored; the view then
    // scrolls to it and redraws.
    m_caret = caretOffsetAtOrBefore(m_text, offset);
    m_caretBlink.restart();
    scrollToCaret();
    setNeedsDisplay();
}

void GrowingTextView::insertReturn()
{
    if (!isFirstResponder())
        return;
    auto keep = self();
    auto d = delegate();
    // The delegate that takes Return (the chat sends the line) keeps the keyboard up for
    // the next line; closing it is the delegate's to decide.
    if (d && d->growingTextViewShouldReturn(*this).value_or(false))
        return;
    std::size_t at = std::min(m_caret, m_text.size());
    replaceRange(at, at, "\n");
}

void GrowingTextView::touchesEnded(const TouchSet& touches, const Event*)
{
    auto keep = self();
    // The insertion point goes where the finger lifted, on the text as it was seen.
    std::optional<std::size_t> at;
    if (!touches.empty()) {
        const TextLayout& layout = textLayout();
        // The lift point is hit-tested against the layout shifted by the current scroll.
        at = layout.offsetAtPoint(touches.front()->locationInView(this), drawnRect(layout));
    }
    // If the delegate refuses editing, the caret does not move.
    if (becomeFirstResponder() && at)
        moveCaret(*at);
}

Rect GrowingTextView::textRoom() const
{
    return bounds().inset(m_contentInset);
}

TextLayout GrowingTextView::layoutOf(const AttributedString& text) const
{
    // The width is at least 1, so a view with no room still lays the text out.
    return TextLayout(text, std::max(1.0, textRoom().width()), LineBreakMode::WordWrap);
}

const TextLayout& GrowingTextView::textLayout() const
{
    double width = std::max(1.0, textRoom().width());
    // The layout is cached in mutable members. It is rebuilt when the room's width changes or
    // after textLookChanged has cleared it.
    if (!m_textLayout || m_textLayoutWidth != width) {
        m_textLayout.emplace(AttributedString(m_text, m_font, m_textColor), width, LineBreakMode::WordWrap);
        m_textLayoutWidth = width;
    }
    return *m_textLayout;
}

void GrowingTextView::textLookChanged()
{
    m_textLayout.reset();
}

Rect GrowingTextView::drawnRect(const TextLayout& layout) const
{
    Rect room = textRoom();
    // The drawn text starts m_scroll points above the room's top, so scrolling moves it up under
    // the clip.
    return { room.x(), room.y() - m_scroll, room.width(), layout.size().height };
}

Rect GrowingTextView::caretRect() const
{
    const TextLayout& layout = textLayout();
    Rect room = textRoom();
    Rect at = layout.caretRect(std::min(m_caret, m_text.size()), drawnRect(layout));
    double x
        = std::clamp(at.x(), room.x() + TextCaret::kWidth / 2, std::max(room.x(), room.maxX() - TextCaret::kWidth / 2));
    return { x, at.y(), 0, at.height() };
}

void GrowingTextView::scrollToCaret()
{
    Rect room = textRoom();
    const TextLayout& layout = textLayout();
    double height = layout.size().height;
    Rect at = layout.caretRect(std::min(m_caret, m_text.size()), { 0, 0, room.width(), height });
    if (at.y() < m_scroll)
        m_scroll = at.y();
    else if (at.maxY() > m_scroll + room.height())
        m_scroll = at.maxY() - room.height();
    // For a 100-point layout in a 60-point room, with the caret at y 80 and 20 points high, the
    // caret's bottom at 100 passes 0 + 60. So m_scroll becomes 40, which is the most the clamp
    // allows.
    m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, height - room.height()));
}

void GrowingTextView::drawRect(GraphicsContext& context, Rect)
{
    Rect r = textRoom();
    if (r.isEmpty())
        return;
    // The size may have changed since the caret last moved.
    scrollToCaret();
    context.saveGState();
    context.clipToRect(r);
    bool placeholder = m_text.empty();
    const std::string& shown = placeholder ? m_placeholder : m_text;
    // The placeholder is drawn grey and laid out afresh on each draw rather than taken from the
    // cache. It sits at the room's top, with no scrolling.
    if (placeholder && !shown.empty()) {
        TextLayout layout = layoutOf(AttributedString(shown, m_font, Color::white(0.7)));
        layout.draw(context, { r.x(), r.y(), r.width(), layout.size().height });
    } else if (!shown.empty()) {
        const TextLayout& layout = textLayout();
        layout.draw(context, drawnRect(layout));
    }
    if (isFirstResponder())
        m_caretBlink.draw(context, caretRect());
    context.restoreGState();
}

}
