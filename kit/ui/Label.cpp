#include "kit/ui/Label.h"

#include "kit/graphics/GraphicsContext.h"

#include <cmath>

namespace kit {

std::shared_ptr<Label> Label::create(Rect frame)
{
    return View::make<Label>(frame);
}

Label::Label(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text)
{
    // A progress label set on every tick to what it shows already asks for no frame.
    if (!m_attributedText && text == m_text)
        return;
    m_text = std::move(text);
    m_attributedText.reset();
    lookChanged();
}

void Label::setText(std::string_view text, std::shared_ptr<const TextLayout> layout)
{
    if (m_attributedText || text != m_text) {
        m_text.assign(text);
        m_attributedText.reset();
        lookChanged();
    }
    if (!layout)
        return;
    // Kept as a layout for no size of its own: it serves every size it can stand for.
    m_lastKept = (m_lastKept + 1) % std::size(m_keptLayouts);
    m_keptLayouts[m_lastKept] = { std::nan(""), std::nan(""), std::move(layout) };
}

void Label::setAttributedText(std::optional<AttributedString> text)
{
    m_text = text ? text->string() : std::string();
    m_attributedText = std::move(text);
    lookChanged();
}

void Label::setFont(Font font)
{
    m_font = std::move(font);
    lookChanged();
}

void Label::setTextColor(Color color)
{
    m_textColor = std::move(color);
    lookChanged();
}

void Label::setHighlightedTextColor(std::optional<Color> color)
{
    m_highlightedTextColor = std::move(color);
    if (m_highlighted)
        lookChanged();
}

void Label::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    lookChanged();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_textAlignment = alignment;
    lookChanged();
}

void Label::setNumberOfLines(int lines)
{
    m_numberOfLines = std::max(0, lines);
    lookChanged();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    lookChanged();
}

const Color& Label::displayColor() const
{
    return m_highlighted && m_highlightedTextColor ? *m_highlightedTextColor : m_textColor;
}

AttributedString Label::displayText() const
{
    if (m_attributedText)
        return *m_attributedText;
    return AttributedString(m_text, m_font, displayColor());
}

LineBreakMode Label::modeForHeight(double height) const
{
    // Without a line limit or a height a truncating mode has nothing to cut: the text
    // wraps in full, as the phone's label measures it.
    LineBreakMode mode = m_lineBreakMode;
    bool truncating = mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateMiddle
        || mode == LineBreakMode::TruncateTail;
    if (truncating && m_numberOfLines == 0 && height <= 0)
        mode = LineBreakMode::WordWrap;
    return mode;
}

void Label::lookChanged()
{
    for (auto& kept : m_keptLayouts)
        kept.layout.reset();
    setNeedsDisplay();
}

const TextLayout& Label::layoutFor(double width, double height) const
{
    LineBreakMode mode = modeForHeight(height);
    for (std::size_t i = 0; i < std::size(m_keptLayouts); ++i) {
        const KeptLayout& kept = m_keptLayouts[i];
        if (!kept.layout)
            continue;
        bool same = kept.width == width && kept.height == height;
        // A plain text's layout made for another size may show the same lines in this one.
        if (same
            || (!m_attributedText
                && kept.layout->showsAsIfMadeWith(
                    m_font, displayColor(), width, mode, m_numberOfLines, m_textAlignment, height))) {
            m_lastKept = i;
            return *kept.layout;
        }
    }
    // The layout used least recently gives way.
    m_lastKept = (m_lastKept + 1) % std::size(m_keptLayouts);
    KeptLayout& kept = m_keptLayouts[m_lastKept];
    kept.width = width;
    kept.height = height;
    kept.layout
        = std::make_shared<const TextLayout>(displayText(), width, mode, m_numberOfLines, m_textAlignment, height);
    return *kept.layout;
}

Size Label::sizeThatFits(Size size) const
{
    if (m_text.empty())
        return {};
    // A one-line label measures its whole line; otherwise the text wraps within the width.
    double width = m_numberOfLines == 1 ? 0 : size.width;
    Size s = layoutFor(width, 0).size();
    return { std::ceil(s.width), std::ceil(s.height) };
}

Rect Label::textRectInBounds() const
{
    Rect b = bounds();
    if (m_text.empty())
        return { b.origin.x, b.midY(), 0, 0 };
    // Only whole lines that fit are laid out, but always the first: a line higher than
    // the label stands out above and below it by as much, whole.
    double h = layoutFor(b.width(), b.height()).size().height;
    return { b.origin.x, b.origin.y + (b.height() - h) / 2, b.width(), h };
}

Rect Label::drawingBounds() const
{
    Rect b = bounds();
    if (m_text.empty() || b.isEmpty())
        return b;
    return b.unionWith(textRectInBounds());
}

void Label::drawRect(GraphicsContext& context, Rect)
{
    Rect b = bounds();
    if (m_text.empty() || b.isEmpty())
        return;
    const TextLayout& layout = layoutFor(b.width(), b.height());
    double h = layout.size().height;
    layout.draw(context, { b.origin.x, b.origin.y + (b.height() - h) / 2, b.width(), h });
}

}
