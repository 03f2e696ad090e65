/*
 * Runs the profile step of the registration on the shared input form. Nickname and QQ are typed.
 * Birthday and sex are read-only rows filled from a date sheet and an action sheet. The header
 * shows a head picture chosen through the app's shared image picker. "完成" checks the head and all
 * four rows, then chains three requests: profile fields, head image, then activation with the
 * phone. Each starts only on the previous one's code 1. The last success pushes the interests
 * screen; any failure stops the chain and hides the progress view.
 */
#include "Controller/Login/Reg_SetInfoViewController.h"

#include "Category/DateTools.h"
#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Controller/Login/Reg_SelectInterestsViewController.h"
#include "Model/Base/BaseObject.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/Clock.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TapGestureRecognizer.h"

#include <nlohmann/json.hpp>

namespace zun {

namespace {

// The sheet handler compares button titles with these constants, so creation and comparison must
// use the same strings.
constexpr const char* kCancel = "取消";
constexpr const char* kAlbum = "相册";
constexpr const char* kCamera = "拍照";
// Also decides the uploaded sex: this title sends 1, and any other value sends 0.
constexpr const char* kMale = "男";

}

std::shared_ptr<Reg_SetInfoViewController> Reg_SetInfoViewController::create()
{
    return kit::ViewController::make<Reg_SetInfoViewController>();
}

void Reg_SetInfoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setRemovesSwipeGesture(true);
    Row nickname;
    nickname.placeholder = "请输入昵称";
    Row birthday;
    birthday.placeholder = "请选择生日";
    // Disabled, so nothing can be typed here; the row gets its text only from the sheets opened in
    // didSelectFormRow.
    birthday.accessory = true;
    birthday.enabled = false;
    Row sex;
    sex.placeholder = "请选择性别";
    sex.accessory = true;
    sex.enabled = false;
    Row qq;
    qq.placeholder = "请输入QQ号(用于注册赠送Q币)";
    qq.keyboard = kit::KeyboardType::NumberPad;
    buildForm("资料设置", { nickname, birthday, sex, qq }, "完成",
        weakAction(&Reg_SetInfoViewController::setRegisterInfoAction));

    double width = kit::Screen::mainScreen().bounds().width();
    auto header = kit::View::create({ 0, 0, width, 120 });
    // Centred: x is half the width minus half the head's 100, and the head sits 10 down in the
    // 120-high header.
    m_headview = UserHeadView::create({ width / 2 - 50, 10, 100, 100 }, UserHeadView::Large);
    // The head's own tap would open a user's page; this recogniser takes the tap first.
    m_headview->addGestureRecognizer(kit::TapGestureRecognizer::create(
        self<Reg_SetInfoViewController>(), &Reg_SetInfoViewController::setUserPhotoAction));
    header->addSubview(m_headview);
    baseTableView()->setTableHeaderView(header);
    addTapGestureReg();

    // The picker is one object for the whole app, so this screen points its delegate at itself on
    // load.
    const auto& picker = Zun_Application::sharedApplication().imagePicker();
    picker->setDelegate(
        std::static_pointer_cast<kit::ImagePickerControllerDelegate>(self<Reg_SetInfoViewController>()));
    picker->setMediaTypes({ kit::ImagePickerController::kMediaTypeImage });
}

void Reg_SetInfoViewController::addTapGestureReg()
{
    // Guarded so a second call adds no second recogniser to the header.
    if (m_tap)
        return;
    m_tap = kit::TapGestureRecognizer::create(
        self<Reg_SetInfoViewController>(), &Reg_SetInfoViewController::tapGestureAction);
    // Relies on the header set in viewDidLoad; taps on it outside the head end typing.
    baseTableView()->tableHeaderView()->addGestureRecognizer(m_tap);
}

void Reg_SetInfoViewController::tapGestureAction()
{
    // Both typable rows, nickname and QQ, give up focus.
    field(kNicknameRow)->resignFirstResponder();
    field(kQQRow)->resignFirstResponder();
}

void Reg_SetInfoViewController::resignTextFieldFirstResponder()
{
    field(kNicknameRow)->resignFirstResponder();
}

void Reg_SetInfoViewController::setUserPhotoAction()
{
    tapGestureAction();
    // The sheet is built once, so whether it offers the camera is decided on the first show.
    if (!m_headSheet) {
        std::vector<std::string> others { kAlbum };
        if (kit::ImagePickerController::isSourceTypeAvailable(kit::ImagePickerSourceType::Camera))
            others.push_back(kCamera);
        m_headSheet = kit::ActionSheet::create("设置头像",
            std::static_pointer_cast<kit::ActionSheetDelegate>(self<Reg_SetInfoViewController>()), kCancel,
            std::nullopt, others);
    }
    m_headSheet->showInView(view());
}

void Reg_SetInfoViewController::showSexSheet()
{
    if (!m_sexSheet)
        m_sexSheet = kit::ActionSheet::create("设置性别",
            std::static_pointer_cast<kit::ActionSheetDelegate>(self<Reg_SetInfoViewController>()), kCancel,
            std::nullopt, { kMale, "女" });
    m_sexSheet->showInView(view());
}

void Reg_SetInfoViewController::showBirthdayPicker()
{
    // Unlike the two action sheets, a new date sheet is made on every show, starting again at
    // kBirthdayPickerStart.
    m_datePicker = kit::DatePickerSheet::create();
    m_datePicker->setDelegate(
        std::static_pointer_cast<kit::DatePickerSheetDelegate>(self<Reg_SetInfoViewController>()));
    m_datePicker->setDatePickerMode(kit::DatePickerMode::Date);
    m_datePicker->setHideNowButton(true);
    m_datePicker->setDisableBouncingWhenShowing(true);
    m_datePicker->setDisableMotionEffects(true);
    m_datePicker->setDisableBlurEffects(true);
    m_datePicker->setDate(kBirthdayPickerStart);
    m_datePicker->show();
}

void Reg_SetInfoViewController::didSelectFormRow(std::size_t row)
{
    // For the three rows after the nickname, the nickname's editing ends first.
    if (row == kBirthdayRow || row == kSexRow || row == kQQRow)
        resignTextFieldFirstResponder();
    if (row == kBirthdayRow)
        showBirthdayPicker();
    else if (row == kSexRow)
        showSexSheet();
}

void Reg_SetInfoViewController::clickedButtonAtIndex(kit::ActionSheet& actionSheet, long buttonIndex)
{
    // On either sheet, the cancel button or an index without a title does nothing.
    if (buttonIndex == actionSheet.cancelButtonIndex())
        return;
    auto title = actionSheet.buttonTitleAtIndex(buttonIndex);
    if (!title)
        return;
    // Both sheets share this delegate method, so each sheet is told apart by its address.
    if (&actionSheet == m_sexSheet.get()) {
        field(kSexRow)->setText(*title);
        return;
    }
    if (&actionSheet != m_headSheet.get())
        return;
    const auto& picker = Zun_Application::sharedApplication().imagePicker();
    // Only the camera title chooses the camera; the album title, the only other button, uses the
    // photo library.
    picker->setSourceType(
        *title == kCamera ? kit::ImagePickerSourceType::Camera : kit::ImagePickerSourceType::PhotoLibrary);
    presentViewController(picker, true);
}

void Reg_SetInfoViewController::didSelectDate(kit::DatePickerSheet& sheet, double date)
{
    (void)sheet;
    // Birthdays lie in the past; the clock is the kit's, so tests can set the present.
    if (date > kit::Clock::current().now()) {
        CustomTools::showTipViewWithText("请选择正确出生日期");
        return;
    }
    // A past or present date is written into the read-only row as text in the app's date format.
    field(kBirthdayRow)->setText(DateTools::stringWithFormat(date, DateTools::dateFormatString()));
}

void Reg_SetInfoViewController::didFinishPickingMediaWithInfo(
    kit::ImagePickerController& picker, const kit::ImagePickerMediaInfo& info)
{
    // keep holds this controller alive until the picker is dismissed.
    auto keep = self<Reg_SetInfoViewController>();
    // The edited image is preferred. With neither image, the head stays and m_isUploadHead keeps
    // its value.
    auto image = info.editedImage ? info.editedImage : info.originalImage;
    if (image) {
        // m_isUploadHead is 0 with no picture, 1 once chosen, 2 once uploaded; the check before
        // sending only tests for 0.
        m_isUploadHead = 1;
        m_headview->setHeadImage(ImageTools::imageByScalingProportionallyToMinimumSize(image, { 180, 180 }));
    }
    picker.dismissViewControllerAnimated(true);
}

void Reg_SetInfoViewController::imagePickerControllerDidCancel(kit::ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
}

void Reg_SetInfoViewController::setRegisterInfoAction()
{
    resignTextFieldFirstResponder();
    const auto& nickname = field(kNicknameRow)->text();
    const auto& birthday = field(kBirthdayRow)->text();
    const auto& sex = field(kSexRow)->text();
    const auto& qq = field(kQQRow)->text();
    // The first gap in screen order names the tip, head first: with a head and nickname but no
    // birthday the tip is "请设置生日".
    const char* missing = nullptr;
    if (m_isUploadHead == 0)
        missing = "请设置头像";
    else if (nickname.empty())
        missing = "请输入昵称";
    else if (birthday.empty())
        missing = "请设置生日";
    else if (sex.empty())
        missing = "请设置性别";
    else if (qq.empty())
        missing = "请输入QQ号";
    if (missing) {
        CustomTools::showTipViewWithText(missing);
        return;
    }
    // Kept for the interests screen, which gets it after the last request.
    m_nickname = nickname;
    CustomTools::showWithStatus("个人资料上传中");
    uploadUserNick(nickname, birthday, sex, qq);
}

void Reg_SetInfoViewController::uploadUserNick(
    const std::string& nick, const std::string& birthday, const std::string& sex, const std::string& qq)
{
    nlohmann::json fields {
        { "sex", sex == kMale ? 1 : 0 },
        { "nickname", nick },
        { "birthday", birthday },
        { "qq", qq },
    };
    // fields goes as JSON text with 2-space indents inside one form value next to uid.
    RequestTool::Parameters form { { "uid", std::to_string(m_uid) }, { "fields", fields.dump(2) } };
    std::weak_ptr<Reg_SetInfoViewController> weak = self<Reg_SetInfoViewController>();
    request<BaseObject>(
        Endpoints::url(Endpoints::kUpdateUserInfo), form, [weak](kit::Result<std::shared_ptr<BaseObject>> answer) {
            auto strong = weak.lock();
            // A failure hides the progress view that setRegisterInfoAction showed; on success it
            // stays up for the head upload.
            if (!strong || !answer || (*answer)->code != 1) {
                CustomTools::dismiss();
                return;
            }
            strong->uploadUserHead();
        });
}

void Reg_SetInfoViewController::uploadUserHead()
{
    RequestTool::Parameters form { { "uid", std::to_string(m_uid) } };
    std::weak_ptr<Reg_SetInfoViewController> weak = self<Reg_SetInfoViewController>();
    uploadImageWithUrl(Endpoints::url(Endpoints::kEditUserFace), form, m_headview->headImage(),
        RequestTool::modelClassName<BaseObject>(),
        [weak](const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
            auto answer = RequestTool::modelResult<BaseObject>(result, error);
            auto strong = weak.lock();
            // A refused or failed picture only ends the chain; "完成" starts it again.
            if (!strong || !answer || (*answer)->code != 1) {
                CustomTools::dismiss();
                return;
            }
            // Only an upload answered with code 1 marks the head as sent, before the activation.
            strong->m_isUploadHead = 2;
            strong->activeUser();
        });
}

void Reg_SetInfoViewController::activeUser()
{
    // The activation sends the uid with the phone this screen holds.
    RequestTool::Parameters form { { "uid", std::to_string(m_uid) }, { "phone", m_phone } };
    std::weak_ptr<Reg_SetInfoViewController> weak = self<Reg_SetInfoViewController>();
    request<BaseObject>(
        Endpoints::url(Endpoints::kUpdateUserStu), form, [weak](kit::Result<std::shared_ptr<BaseObject>> answer) {
            // The progress view is hidden first, whatever the outcome of this last request.
            CustomTools::dismiss();
            auto strong = weak.lock();
            if (!strong || !answer || (*answer)->code != 1)
                return;
            // The next screen needs the uid and nickname to sign the user in, so both are handed
            // over before the push.
            auto next = Reg_SelectInterestsViewController::create();
            next->setUid(strong->m_uid);
            next->setNickname(strong->m_nickname);
            next->setHidesBottomBarWhenPushed(true);
            if (auto navigation = strong->navigationController())
                navigation->pushViewController(next, true);
        });
}

}
