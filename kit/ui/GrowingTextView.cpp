#include "kit/ui/GrowingTextView.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Keyboard.h"

#include <algorithm>
#include <cmath>

namespace kit {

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
    refreshHeight(false);
}

void GrowingTextView::setTextColor(Color color)
{
    m_textColor = std::move(color);
    setNeedsDisplay();
}

void GrowingTextView::setMinNumberOfLines(int lines)
{
    m_minNumberOfLines = std::max(1, lines);
    m_maxNumberOfLines = std::max(m_maxNumberOfLines, m_minNumberOfLines);
    refreshHeight(false);
}

void GrowingTextView::setMaxNumberOfLines(int lines)
{
    m_maxNumberOfLines = std::max(1, lines);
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
    if (m_text.empty())
        return 1;
    double width = std::max(1.0, bounds().width() - m_contentInset.left - m_contentInset.right);
    TextLayout layout(m_text, m_font, width, LineBreakMode::WordWrap);
    // Pango counts the empty line after a final new line, where the caret then stands.
    return layout.lineCount();
}

double GrowingTextView::heightForLines(int lines) const
{
    return std::ceil(lines * m_font.lineHeight() + m_contentInset.top + m_contentInset.bottom);
}

void GrowingTextView::refreshHeight(bool tellDelegate)
{
    auto keep = self();
    int lines = std::clamp(lineCount(), m_minNumberOfLines, m_maxNumberOfLines);
    double height = heightForLines(lines);
    Rect f = frame();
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
    setNeedsDisplay();
    refreshHeight(true);
    if (typed)
        if (auto d = delegate())
            d->growingTextViewDidChange(*this);
}

bool GrowingTextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    auto keep = self();
    if (auto d = delegate(); d && !d->growingTextViewShouldBeginEditing(*this))
        return false;
    if (!View::becomeFirstResponder())
        return false;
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
    NotificationCenter::defaultCenter().post(Keyboard::kTextInputDidEndEditingNotification, this);
    if (auto d = delegate())
        d->growingTextViewDidEndEditing(*this);
    return true;
}

void GrowingTextView::insertText(const std::string& text)
{
    if (!isFirstResponder() || text.empty())
        return;
    m_text += text;
    textChanged(true);
}

void GrowingTextView::deleteBackward()
{
    if (!isFirstResponder() || m_text.empty())
        return;
    std::size_t i = m_text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(m_text[i]) & 0xC0) == 0x80)
        --i;
    m_text.erase(i);
    textChanged(true);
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
    m_text += "\n";
    textChanged(true);
}

void GrowingTextView::touchesEnded(const TouchSet&, const Event*)
{
    becomeFirstResponder();
}

void GrowingTextView::drawRect(GraphicsContext& context, Rect)
{
    Rect r = bounds().inset(m_contentInset);
    bool placeholder = m_text.empty();
    const std::string& shown = placeholder ? m_placeholder : m_text;
    if (shown.empty() || r.isEmpty())
        return;
    AttributedString text(shown, m_font, placeholder ? Color::white(0.7) : m_textColor);
    TextLayout layout(text, r.width(), LineBreakMode::WordWrap);
    double h = layout.size().height;
    // Past the last line that fits, the text scrolls so that its end stays in view.
    double y = h > r.height() ? r.maxY() - h : r.y();
    context.saveGState();
    context.clipToRect(r);
    layout.draw(context, { r.x(), y, r.width(), h });
    context.restoreGState();
}

}
