/*
 * Shows an action sheet as a translucent backdrop over its host with a panel of buttons pinned to
 * the bottom. create orders the titles destructive, others, cancel and records those indices.
 * showInView sizes the sheet to the host, builds the panel and lists the sheet statically to keep
 * it alive. A tap or a dismiss call runs close, which tells the delegate, unlists the sheet and
 * removes it from its host.
 */
#include "kit/ui/ActionSheet.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {
std::vector<std::shared_ptr<ActionSheet>>& shownSheets()
{
    static std::vector<std::shared_ptr<ActionSheet>> sheets;
    return sheets;
}

constexpr double kInset = 8;
constexpr double kTitleHeight = 44;
constexpr double kGap = 8;
}

std::shared_ptr<ActionSheet> ActionSheet::create(std::optional<std::string> title,
    std::weak_ptr<ActionSheetDelegate> delegate, std::optional<std::string> cancelButtonTitle,
    std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
{
    auto sheet = View::make<ActionSheet>(Screen::mainScreen().bounds());
    sheet->m_title = std::move(title);
    sheet->m_delegate = std::move(delegate);
    if (destructiveButtonTitle) {
        sheet->m_destructiveIndex = 0;
        sheet->m_titles.push_back(std::move(*destructiveButtonTitle));
    }
    for (auto& other : otherButtonTitles)
        sheet->m_titles.push_back(std::move(other));
    if (cancelButtonTitle) {
        // The cancel index is the count so far: destructive "Delete", others "A" and "B" and
        // cancel "Cancel" give destructive 0 and cancel 3.
        sheet->m_cancelIndex = sheet->numberOfButtons();
        sheet->m_titles.push_back(std::move(*cancelButtonTitle));
    }
    return sheet;
}

ActionSheet::ActionSheet(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::white(0, 0.4));
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

long ActionSheet::addButtonWithTitle(std::string title)
{
    m_titles.push_back(std::move(title));
    // A button added after create lands after cancel, so cancel is no longer last, though build
    // still draws it at the bottom.
    return numberOfButtons() - 1;
}

long ActionSheet::firstOtherButtonIndex() const
{
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelIndex && i != m_destructiveIndex)
            return i;
    }
    // For titles Delete, A, B, Cancel this gives 1; it gives -1 when every button is cancel or
    // destructive.
    return -1;
}

std::optional<std::string> ActionSheet::buttonTitleAtIndex(long index) const
{
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return m_titles[static_cast<std::size_t>(index)];
}

void ActionSheet::build()
{
    // Dropping the old panel keeps a second build from stacking two panels.
    if (m_panel)
        m_panel->removeFromSuperview();
    double width = bounds().width() - 2 * kInset;
    m_panel = View::create({ kInset, 0, width, 0 });
    m_panel->setBackgroundColor(Color::clear());
    addSubview(m_panel);

    double y = 0;
    if (m_title && !m_title->empty()) {
        auto label = Label::create({ 0, y, width, kTitleHeight });
        label->setText(*m_title);
        label->setFont(Font::systemFont(13));
        label->setTextColor(Color::white(0.56));
        label->setTextAlignment(TextAlignment::Center);
        label->setBackgroundColor(Color::white(0.97));
        m_panel->addSubview(label);
        y += kTitleHeight;
    }
    // Slots are filled by title index, so buttons()[i] matches title i even though cancel is
    // placed last.
    m_buttons.assign(m_titles.size(), nullptr);
    // The button's action holds the sheet weakly, since the sheet owns the panel that owns the
    // button.
    std::weak_ptr<ActionSheet> weak = self<ActionSheet>();
    auto place = [&](long index) {
        auto button = Button::create(ButtonType::System);
        button->setTitle(m_titles[static_cast<std::size_t>(index)]);
        button->setTitleColor(index == m_destructiveIndex ? Color::rgb255(255, 59, 48) : Color::rgb255(0, 122, 255));
        button->titleLabel()->setFont(index == m_cancelIndex ? Font::boldSystemFont(20) : Font::systemFont(20));
        button->setBackgroundColor(Color::white(0.97));
        button->addAction(
            [weak, index](Control&) {
                if (auto sheet = weak.lock())
                    sheet->clickButtonAtIndex(index);
            },
            ControlEvent::TouchUpInside);
        button->setFrame({ 0, y, width, kButtonHeight });
        y += kButtonHeight;
        m_buttons[static_cast<std::size_t>(index)] = button;
        m_panel->addSubview(button);
    };
    // The cancel button stands apart at the bottom, as on the phone.
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelIndex)
            place(i);
    }
    // The range check guards against an index set through setCancelButtonIndex that names no
    // button.
    if (m_cancelIndex >= 0 && m_cancelIndex < numberOfButtons()) {
        y += kGap;
        place(m_cancelIndex);
    }
    y += kInset;
    // A title, two buttons and cancel give y = 44+44+44+8+44+8 = 192, so the panel spans the
    // sheet's bottom 192 points.
    m_panel->setFrame({ kInset, bounds().height() - y, width, y });
}

void ActionSheet::showInView(const std::shared_ptr<View>& view)
{
    if (m_visible || !view)
        return;
    auto keep = self<ActionSheet>();
    std::shared_ptr<View> host = view->window();
    if (!host)
        host = view;
    // The frame is set before build, which lays out from the sheet's bounds.
    setFrame(host->bounds());
    build();
    m_visible = true;
    shownSheets().push_back(keep);
    host->addSubview(keep);
}

void ActionSheet::clickButtonAtIndex(long index)
{
    if (m_visible)
        close(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(long index, bool animated)
{
    (void)animated;
    if (m_visible)
        close(index, false);
}

void ActionSheet::close(long index, bool clicked)
{
    // Holds the sheet alive while its list entry and its superview let go of it.
    auto keep = self<ActionSheet>();
    // Cleared first, so a delegate that clicks or dismisses again from its callback does nothing;
    // clickedButtonAtIndex comes before removal, didDismissWithButtonIndex after.
    m_visible = false;
    if (auto d = delegate(); clicked && d)
        d->clickedButtonAtIndex(*this, index);
    std::erase(shownSheets(), keep);
    removeFromSuperview();
    if (auto d = delegate())
        d->didDismissWithButtonIndex(*this, index);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets()
{
    return shownSheets();
}

}
