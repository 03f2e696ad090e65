#include "kit/ui/TextField.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Keyboard.h"

namespace kit {

namespace {

// The byte length of the last UTF-8 character of the text.
std::size_t lastCharacterLength(const std::string& text)
{
    std::size_t n = text.size();
    if (n == 0)
        return 0;
    std::size_t i = n - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    return n - i;
}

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
    setNeedsLayout();
    setNeedsDisplay();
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
    auto keep = self<TextField>();
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this))
        return false;
    if (!Responder::becomeFirstResponder())
        return false;
    m_editing = true;
    setNeedsLayout();
    setNeedsDisplay();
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
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this))
        return false;
    Responder::resignFirstResponder();
    m_editing = false;
    setNeedsLayout();
    setNeedsDisplay();
    NotificationCenter::defaultCenter().post(Keyboard::kTextInputDidEndEditingNotification, this);
    if (auto d = delegate())
        d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    return true;
}

void TextField::replaceText(std::string text)
{
    m_text = std::move(text);
    setNeedsLayout();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, static_cast<const void*>(this));
}

void TextField::insertText(const std::string& text)
{
    if (!m_editing || text.empty())
        return;
    auto keep = self<TextField>();
    TextRange range { AttributedString::utf16Length(m_text), 0 };
    if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, range, text))
        return;
    replaceText(m_text + text);
}

void TextField::deleteBackward()
{
    if (!m_editing || m_text.empty())
        return;
    auto keep = self<TextField>();
    std::size_t last = lastCharacterLength(m_text);
    std::string removed = m_text.substr(m_text.size() - last);
    std::size_t end = AttributedString::utf16Length(m_text);
    TextRange range { end - AttributedString::utf16Length(removed), AttributedString::utf16Length(removed) };
    if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, range, {}))
        return;
    replaceText(m_text.substr(0, m_text.size() - last));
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
    if (!m_text.empty())
        replaceText({});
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
    if (!enabled && isFirstResponder())
        resignFirstResponder();
    Control::setEnabled(enabled);
}

void TextField::touchesEnded(const TouchSet& touches, const Event* event)
{
    auto keep = self<TextField>();
    bool inside = touches.empty() || bounds().contains(touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    if (isEnabled() && inside)
        becomeFirstResponder();
}

Rect TextField::textRect() const
{
    Rect r = bounds();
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
    m_clearButton->setFrame({ b.width() - 19 - 6, (b.height() - 19) / 2, 19, 19 });
}

void TextField::drawRect(GraphicsContext& context, Rect)
{
    Rect b = bounds();
    if (m_borderStyle == TextBorderStyle::RoundedRect || m_borderStyle == TextBorderStyle::Bezel
        || m_borderStyle == TextBorderStyle::Line) {
        context.setFillColor(Color::whiteColor());
        context.setStrokeColor(Color::white(0.8));
        context.setLineWidth(1);
        double radius = m_borderStyle == TextBorderStyle::RoundedRect ? 5 : 0;
        context.fillRoundedRect(b.insetBy(0.5, 0.5), radius);
        context.strokeRoundedRect(b.insetBy(0.5, 0.5), radius);
    }
    bool placeholder = m_text.empty();
    std::string shown = placeholder ? m_placeholder : displayedText();
    if (shown.empty())
        return;
    Rect r = textRect();
    AttributedString text(shown, m_font, placeholder ? m_placeholderColor : m_textColor);
    TextLayout layout(text, r.width(), LineBreakMode::Clip, 1, m_textAlignment);
    double h = std::min(layout.size().height, r.height());
    layout.draw(context, { r.x(), r.y() + (r.height() - h) / 2, r.width(), h });
}

}
