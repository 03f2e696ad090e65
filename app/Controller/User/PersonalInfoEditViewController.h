#pragma once
// The one-field editor of the signed-in user's profile: one line of free text whose
// placeholder is the field's current value. "保存" sends the field alone to the server
// and, once it is accepted, writes it into the signed-in profile and goes back. The own
// profile opens it for its text rows, the account-safety screen for the QQ number and the
// e-mail address. An empty line is not sent; a refused save leaves the text typed.

#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/ui/TextField.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zun {

class UserBody;

class PersonalInfoEditViewController : public BaseViewController, public kit::TextFieldDelegate {
public:
    [[nodiscard]] static std::shared_ptr<PersonalInfoEditViewController> create();

    // Which field is edited: 1 nickname, 5 signature, 6 address, 7 job, 8 company,
    // 9 interests, 10 description, 11 QQ number, 12 e-mail address. The opener sets it
    // and the screen's title (setTitle) before the push.
    [[nodiscard]] std::int32_t attribute() const { return m_attribute; }
    void setAttribute(std::int32_t attribute) { m_attribute = attribute; }
    // The profile key of the attribute ("nickname" …), none for a number outside the list.
    [[nodiscard]] std::optional<std::string> attributeName() const { return attributeName(m_attribute); }
    [[nodiscard]] static std::optional<std::string> attributeName(std::int32_t attribute);
    // The field of the profile that a key names; none for a key of no text field.
    [[nodiscard]] static std::optional<std::string>* profileField(UserBody& profile, std::string_view key);

    [[nodiscard]] const std::string& placeHold() const { return m_placeHold; }
    [[nodiscard]] const std::shared_ptr<kit::TextField>& textField() const { return m_textField; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // A touch outside the input ends the editing.
    void touchesBegan(const kit::TouchSet& touches, const kit::Event* event) override;

    void addSureBtn();
    void setTableHeadView();
    // The save button: sends a line that is not empty.
    void editSureAction();
    void saveAttribute();
    [[nodiscard]] const std::shared_ptr<kit::Button>& sureBtn() const { return m_sureBtn; }

protected:
    friend class kit::ViewController;
    PersonalInfoEditViewController() = default;

private:
    std::int32_t m_attribute = 0;
    std::string m_placeHold;
    std::shared_ptr<kit::TextField> m_textField;
    std::shared_ptr<kit::Button> m_sureBtn;
};

}
