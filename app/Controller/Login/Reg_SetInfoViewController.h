#pragma once
// The third step of the registration: a head picture, the nickname, the birthday, the sex
// and the QQ number. "完成" sends the profile, then the picture, then the activation of
// the account, each after the answer of the one before, and goes on to the interests.

#include "Controller/Login/InputFormViewController.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/DatePickerSheet.h"
#include "kit/ui/ImagePickerController.h"

#include <cstdint>
#include <string>

namespace kit {
class TapGestureRecognizer;
}

namespace zun {

class UserHeadView;

class Reg_SetInfoViewController : public InputFormViewController,
                                  public kit::ActionSheetDelegate,
                                  public kit::DatePickerSheetDelegate,
                                  public kit::ImagePickerControllerDelegate {
public:
    [[nodiscard]] static std::shared_ptr<Reg_SetInfoViewController> create();

    // The rows of the form.
    static constexpr std::size_t kNicknameRow = 0;
    static constexpr std::size_t kBirthdayRow = 1;
    static constexpr std::size_t kSexRow = 2;
    static constexpr std::size_t kQQRow = 3;
    // Where the date picker starts: 1 January 2001, 00:00 UTC.
    static constexpr double kBirthdayPickerStart = 978307200;

    [[nodiscard]] std::uint64_t uid() const { return m_uid; }
    void setUid(std::uint64_t uid) { m_uid = uid; }
    [[nodiscard]] const std::string& phone() const { return m_phone; }
    void setPhone(std::string phone) { m_phone = std::move(phone); }
    [[nodiscard]] const std::string& nickname() const { return m_nickname; }
    [[nodiscard]] const std::shared_ptr<UserHeadView>& headview() const { return m_headview; }
    // 0 no picture chosen, 1 a picture chosen, 2 the picture uploaded.
    [[nodiscard]] int isUploadHead() const { return m_isUploadHead; }
    [[nodiscard]] const std::shared_ptr<kit::ActionSheet>& sexSheet() const { return m_sexSheet; }
    [[nodiscard]] const std::shared_ptr<kit::ActionSheet>& headSheet() const { return m_headSheet; }
    [[nodiscard]] const std::shared_ptr<kit::DatePickerSheet>& datePicker() const { return m_datePicker; }

    void viewDidLoad() override;

    // Actions.
    void setUserPhotoAction();
    void tapGestureAction();
    void setRegisterInfoAction();
    void resignTextFieldFirstResponder();

    // Requests of the chain.
    void uploadUserNick(
        const std::string& nick, const std::string& birthday, const std::string& sex, const std::string& qq);
    void uploadUserHead();
    void activeUser();

    void clickedButtonAtIndex(kit::ActionSheet& actionSheet, long buttonIndex) override;
    void didSelectDate(kit::DatePickerSheet& sheet, double date) override;
    void didFinishPickingMediaWithInfo(
        kit::ImagePickerController& picker, const kit::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(kit::ImagePickerController& picker) override;

protected:
    friend class kit::ViewController;
    Reg_SetInfoViewController() = default;
    void didSelectFormRow(std::size_t row) override;

private:
    void addTapGestureReg();
    void showBirthdayPicker();
    void showSexSheet();

    std::uint64_t m_uid = 0;
    std::string m_phone;
    std::string m_nickname;
    std::shared_ptr<UserHeadView> m_headview;
    int m_isUploadHead = 0;
    std::shared_ptr<kit::ActionSheet> m_sexSheet;
    std::shared_ptr<kit::ActionSheet> m_headSheet;
    std::shared_ptr<kit::DatePickerSheet> m_datePicker;
    std::shared_ptr<kit::TapGestureRecognizer> m_tap;
};

}
