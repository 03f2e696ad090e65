#pragma once
// The one-field input row of the registration and password screens and the upload form:
// a white row holding one text field. The owning screen sets the field's placeholder,
// keyboard, return key, secure entry and enabled state and the row's accessory.

#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"

#include <memory>
#include <string>

namespace zun {

class RegisterCell : public kit::TableViewCell {
public:
    [[nodiscard]] static std::shared_ptr<RegisterCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    [[nodiscard]] const std::shared_ptr<kit::TextField>& inputField() const { return m_inputField; }
    void setInputField(std::shared_ptr<kit::TextField> field) { m_inputField = std::move(field); }

protected:
    friend class kit::View;
    RegisterCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    std::shared_ptr<kit::TextField> m_inputField;
};

}
