/*
 * Gives the login forms a shared table: a subclass calls buildForm once, which makes one
 * RegisterCell per Row and keeps them in m_cells. The data source hands out those same cells by
 * index instead of dequeuing new ones. field and cell read rows back by index, the controller
 * itself is each field's delegate, and row taps are deselected and passed to didSelectFormRow.
 * When the flag is set, swipe recognisers are removed on both viewWillAppear and viewDidAppear.
 */
#include "Controller/Login/InputFormViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "View/Cell/RegisterCell.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"

namespace zun {

void InputFormViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // This first removal covers recognisers that are already on the view before the screen
    // appears.
    if (m_removesSwipeGesture)
        removeSwipGestureReg();
}

void InputFormViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // The navigation controller adds its swipe once the push has begun, after the screen
    // heard that it will appear; taking it away here as well keeps the back button the
    // only way back.
    if (m_removesSwipeGesture)
        removeSwipGestureReg();
}

void InputFormViewController::removeSwipGestureReg()
{
    // Removes every swipe recogniser on this view, not only the navigation controller's back
    // swipe.
    view()->removeGestureRecognizers(kit::GestureKind::Swipe);
}

void InputFormViewController::buildForm(const std::string& title, const std::vector<Row>& rows,
    const std::string& buttonTitle, std::function<void()> action)
{
    double width = kit::Screen::mainScreen().bounds().width();
    setNavigationBarTitle(title);
    addNavBarReturnButton();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);

    // Each field holds the controller through a weak pointer, so the fields do not keep the screen
    // alive.
    std::weak_ptr<kit::TextFieldDelegate> delegate
        = std::static_pointer_cast<kit::TextFieldDelegate>(self<InputFormViewController>());
    // A second call replaces the rows rather than adding to them.
    m_cells.clear();
    for (const auto& row : rows) {
        auto cell = RegisterCell::create(kit::TableViewCellStyle::Default, "Cell");
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        const auto& field = cell->inputField();
        field->setDelegate(delegate);
        field->setPlaceholder(row.placeholder);
        field->setText(row.text);
        field->setKeyboardType(row.keyboard);
        field->setReturnKeyType(row.returnKey);
        field->setSecureTextEntry(row.secure);
        // A disabled field cannot be edited; its text comes only from Row::text or from code.
        field->setEnabled(row.enabled);
        // A finger on a field the user cannot type in selects its row (the birthday and
        // sex rows open their pickers that way).
        field->setUserInteractionEnabled(row.enabled);
        if (row.clearBackground)
            field->setBackgroundColor(kit::Color::clear());
        // Rows without the accessory flag have their accessory cleared explicitly.
        if (row.accessory)
            CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
        else
            cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
        m_cells.push_back(std::move(cell));
    }

    auto table = baseTableView();
    // An empty header 20 points high gives the space above the first row.
    table->setTableHeaderView(kit::View::create({ 0, 0, width, 20 }));
    // With an empty title no footer is made, and actionButton stays null unless an earlier call
    // set it.
    if (!buttonTitle.empty()) {
        auto footer = kit::View::create({ 0, 0, width, 60 });
        // The button is inset 20 points on each side; on a screen 375 wide it is 335 wide.
        m_actionButton = CustomTools::allocButtonWithFrame(
            { 20, 20, width - 40, 40 }, nullptr, nullptr, buttonTitle, kit::Color::whiteColor(), 18);
        m_actionButton->setBackgroundColor(kit::Color::rgb255(222, 61, 41));
        m_actionButton->setCornerRadius(5);
        // The action is moved into the closure, and a null action makes the tap do nothing.
        m_actionButton->addAction(
            [action = std::move(action)](kit::Control&) {
                if (action)
                    action();
            },
            kit::ControlEvent::TouchUpInside);
        footer->addSubview(m_actionButton);
        table->setTableFooterView(footer);
    }
    table->reloadData();
}

std::shared_ptr<kit::TextField> InputFormViewController::field(std::size_t row) const
{
    // Out-of-range rows give null: on a two-row form, field(2) is null.
    return row < m_cells.size() ? m_cells[row]->inputField() : nullptr;
}

std::shared_ptr<RegisterCell> InputFormViewController::cell(std::size_t row) const
{
    return row < m_cells.size() ? m_cells[row] : nullptr;
}

int InputFormViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return static_cast<int>(m_cells.size());
}

std::optional<double> InputFormViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    (void)indexPath;
    return kRowHeight;
}

std::shared_ptr<kit::TableViewCell> InputFormViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    auto row = static_cast<std::size_t>(indexPath.row);
    // The stored cells are returned every time, never dequeued or recreated; a row past the end
    // gives null.
    return row < m_cells.size() ? m_cells[row] : nullptr;
}

void InputFormViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    // A strong reference is held for the whole call, so an override that pops or dismisses this
    // screen does not destroy it while still running.
    auto keep = self<InputFormViewController>();
    tableView.deselectRowAtIndexPath(indexPath, false);
    didSelectFormRow(static_cast<std::size_t>(indexPath.row));
}

}
