/*
 * Builds the two pieces the settings screens share: a titled section header, and a standard cell
 * reused under the single identifier "Cell" and reset on each reuse.
 */
#include "Controller/Settings/SettingsHeader.h"

#include "Common/CustomTools.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"

namespace zun {

std::shared_ptr<kit::View> SettingsHeader::titled(const std::string& title)
{
    auto header = kit::View::create({ 0, 0, kit::Screen::mainScreen().bounds().width(), kTitledHeaderHeight });
    header->setBackgroundColor(kit::Color::clear());
    header->addSubview(CustomTools::allocLabelWithFrame({ 15, 10, 100, 30 }, 0, 17, title, kit::Color::white(0.5)));
    return header;
}

std::shared_ptr<kit::TableViewCell> SettingsHeader::cell(kit::TableView& tableView, kit::TableViewCellStyle style,
    const std::string& text, kit::TableViewCellSelectionStyle selection)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    // Every style shares one identifier, so a dequeued cell of a different style is dropped and a
    // new one is made with the style asked for.
    if (!cell || cell->style() != style)
        cell = kit::TableViewCell::create(style, "Cell");
    cell->setBackgroundColor(kit::Color::whiteColor());
    // Both accessories are reset so that a reused cell keeps no switch or arrow from the row it
    // showed before.
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(selection);
    cell->textLabel()->setText(text);
    return cell;
}

}
