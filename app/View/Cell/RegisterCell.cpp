/*
 * Builds the single-field input row: after the kit makes the cell, didCreate paints it white and
 * puts one text field into its content view, with a clear button while editing.
 */
#include "View/Cell/RegisterCell.h"

#include "kit/ui/Screen.h"

namespace zun {

std::shared_ptr<RegisterCell> RegisterCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<RegisterCell>(style, std::move(reuseIdentifier));
}

RegisterCell::RegisterCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void RegisterCell::didCreate()
{
    kit::TableViewCell::didCreate();
    setBackgroundColor(kit::Color::whiteColor());
    // The field spans the screen less 10 points each side; a 375-point screen gives a 355-point
    // field.
    double width = kit::Screen::mainScreen().bounds().width() - 20;
    m_inputField = kit::TextField::create({ 10, 5, width, 30 });
    m_inputField->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
    contentView()->addSubview(m_inputField);
}

}
