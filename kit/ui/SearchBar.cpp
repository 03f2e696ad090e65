/*
 * Builds the bar from a text field and a hidden cancel button in didCreate, and forwards the
 * field's delegate callbacks, its editing-changed action and the button's tap to the bar's
 * delegate. Every forwarder holds the bar weakly and does nothing once the bar or its delegate is
 * gone. Layout puts the field 8 points in from the left and, when shown, the button at the right
 * edge.
 */
#include "kit/ui/SearchBar.h"

namespace kit {

// Turns the inner field's callbacks into the bar's delegate callbacks.
class SearchBar::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(std::weak_ptr<SearchBar> bar)
        : m_bar(std::move(bar))
    {
    }
    bool textFieldShouldBeginEditing(TextField&) override
    {
        auto bar = m_bar.lock();
        auto d = bar ? bar->delegate() : nullptr;
        // With no bar or no delegate editing may begin; otherwise the delegate decides.
        return !d || d->searchBarShouldBeginEditing(*bar);
    }
    void textFieldDidBeginEditing(TextField&) override
    {
        if (auto bar = m_bar.lock(); bar && bar->delegate())
            bar->delegate()->searchBarTextDidBeginEditing(*bar);
    }
    bool textFieldShouldEndEditing(TextField&) override
    {
        auto bar = m_bar.lock();
        auto d = bar ? bar->delegate() : nullptr;
        return !d || d->searchBarShouldEndEditing(*bar);
    }
    void textFieldDidEndEditing(TextField&) override
    {
        if (auto bar = m_bar.lock(); bar && bar->delegate())
            bar->delegate()->searchBarTextDidEndEditing(*bar);
    }
    bool textFieldShouldReturn(TextField&) override
    {
        if (auto bar = m_bar.lock(); bar && bar->delegate())
            bar->delegate()->searchBarSearchButtonClicked(*bar);
        // The field is always told to handle the key, whether or not a delegate was told.
        return true;
    }

private:
    // Held weakly: the bar owns this object through m_fieldDelegate, so a strong pointer back
    // would keep both alive.
    std::weak_ptr<SearchBar> m_bar;
};

std::shared_ptr<SearchBar> SearchBar::create(Rect frame)
{
    return View::make<SearchBar>(frame);
}

SearchBar::SearchBar(Rect frame)
    : View(frame)
{
    setBackgroundColor(m_barTintColor);
}

void SearchBar::didCreate()
{
    View::didCreate();
    auto self = this->self<SearchBar>();
    m_field = TextField::create();
    m_field->setBorderStyle(TextBorderStyle::RoundedRect);
    m_field->setFont(Font::systemFont(14));
    m_field->setReturnKeyType(ReturnKeyType::Search);
    m_field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    m_fieldDelegate = std::make_shared<FieldDelegate>(self);
    m_field->setDelegate(m_fieldDelegate);
    std::weak_ptr<SearchBar> weak = self;
    // The actions capture the bar weakly, since the field and button they are stored in belong to
    // the bar.
    m_field->addAction(
        [weak](Control& field) {
            if (auto bar = weak.lock(); bar && bar->delegate())
                bar->delegate()->textDidChange(*bar, static_cast<TextField&>(field).text());
        },
        ControlEvent::EditingChanged);
    addSubview(m_field);

    m_cancelButton = Button::create(ButtonType::System);
    m_cancelButton->setTitle("Cancel");
    m_cancelButton->setHidden(true);
    m_cancelButton->addAction(
        [weak](Control&) {
            if (auto bar = weak.lock(); bar && bar->delegate())
                bar->delegate()->searchBarCancelButtonClicked(*bar);
        },
        ControlEvent::TouchUpInside);
    addSubview(m_cancelButton);
}

void SearchBar::setText(std::string text)
{
    // As with a text field, text set in code is not reported as typed.
    m_field->setText(std::move(text));
}

// The animated flag is ignored; layout runs now, so the field's width changes within this call.
void SearchBar::setShowsCancelButton(bool shows, bool)
{
    m_showsCancelButton = shows;
    m_cancelButton->setHidden(!shows);
    setNeedsLayout();
    layoutIfNeeded();
}

void SearchBar::setBarTintColor(Color color)
{
    m_barTintColor = std::move(color);
    setBackgroundColor(m_barTintColor);
}

Size SearchBar::sizeThatFits(Size size) const
{
    // A width of zero or less asks for 320 points.
    return { size.width > 0 ? size.width : 320, kHeight };
}

void SearchBar::layoutSubviews()
{
    Rect b = bounds();
    double cancelWidth = 0;
    if (m_showsCancelButton) {
        Size s = m_cancelButton->sizeThatFits({});
        // The button gets its natural width plus 16 points.
        cancelWidth = s.width + 16;
        m_cancelButton->setFrame({ b.width() - cancelWidth, 0, cancelWidth, b.height() });
    }
    // In a 320-point bar with a 60-point button (cancelWidth 76) the field is 320 − 16 − 76 + 8 =
    // 236 wide from x = 8, ending at 244, where the button begins; without the button it is 304.
    // The 28-point field is centred, at y = 8 in a 44-point bar.
    m_field->setFrame(
        { 8, (b.height() - 28) / 2, std::max(0.0, b.width() - 16 - cancelWidth + (cancelWidth > 0 ? 8 : 0)), 28 });
}

}
