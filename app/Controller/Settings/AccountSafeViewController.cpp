/*
 * Shows two grouped sections: four account rows and a single password row. Each account row is
 * filled from the shared application's userbody. Only the QQ row, the email row and the password
 * row are selectable and show the accessory image. The QQ and email rows open the personal info
 * editor with their attribute, and the password row pushes the password change screen. The table
 * reloads on every appearance, so each return shows the userbody as it then stands.
 */
#include "Controller/Settings/AccountSafeViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Common/Zun_Application.h"
#include "Controller/Login/ChangePasswordViewController.h"
#include "Controller/Settings/SettingsHeader.h"
#include "Controller/User/PersonalInfoEditViewController.h"
#include "Model/User/UserBody.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

namespace zun {

namespace {

constexpr int kAccountSection = 0;

std::string valueOrUnset(const std::optional<std::string>& value)
{
    // An absent or empty value reads as the unset text, for the QQ and email rows.
    return value && !value->empty() ? *value : "未填写";
}

}

std::shared_ptr<AccountSafeViewController> AccountSafeViewController::create()
{
    return kit::ViewController::make<AccountSafeViewController>();
}

AccountSafeViewController::~AccountSafeViewController()
{
    removeMessageKVO();
}

void AccountSafeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("账号与安全");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Grouped, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
}

void AccountSafeViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    baseTableView()->reloadData();
}

int AccountSafeViewController::numberOfSectionsInTableView(kit::TableView& tableView)
{
    (void)tableView;
    return 2;
}

int AccountSafeViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    // Section 0 holds the four account rows; any other section holds one row.
    return section == kAccountSection ? 4 : 1;
}

std::optional<double> AccountSafeViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    (void)indexPath;
    return SettingsHeader::kRowHeight;
}

std::optional<double> AccountSafeViewController::heightForHeaderInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return SettingsHeader::kTitledHeaderHeight;
}

std::optional<double> AccountSafeViewController::heightForFooterInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return SettingsHeader::kNoFooterHeight;
}

std::shared_ptr<kit::View> AccountSafeViewController::viewForHeaderInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    // Section 0 is titled as the account section; any other section takes the security title.
    return SettingsHeader::titled(section == kAccountSection ? "账号" : "安全");
}

std::shared_ptr<kit::TableViewCell> AccountSafeViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // Indexed by account row: rows 0 and 1 only show a value, while rows 2 and 3 open editors.
    static const char* const kTexts[] = { "祖诺号", "手机号", "QQ", "邮箱" };
    bool account = indexPath.section == kAccountSection;
    // Rows that open a screen are every row outside the account section plus account rows 2 and 3.
    bool opens = !account || indexPath.row >= 2;
    auto cell
        = SettingsHeader::cell(tableView, kit::TableViewCellStyle::Value1, account ? kTexts[indexPath.row] : "修改密码",
            opens ? kit::TableViewCellSelectionStyle::Gray : kit::TableViewCellSelectionStyle::None);
    if (opens)
        CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");

    // The value label is made once per cell and found by tag on reuse, so a reused cell never gets
    // a second label.
    auto value = std::dynamic_pointer_cast<kit::Label>(cell->viewWithTag(kValueLabelTag));
    if (!value) {
        value = CustomTools::allocLabelWithFrame(
            { 100, 0, 180, cell->bounds().height() }, 0, 14, "", kit::Color::white(0.5));
        value->setTag(kValueLabelTag);
        // The label starts at the cell's current height and stretches with it afterwards.
        value->setAutoresizingMask(kit::View::FlexibleHeight);
        cell->contentView()->addSubview(value);
    }
    std::string shown;
    // Without a userbody the number and phone rows stay empty, while the QQ and email rows show
    // the unset text.
    if (const auto& body = Zun_Application::sharedApplication().userbody(); body && account) {
        switch (indexPath.row) {
        case 0:
            // The number and phone show empty when absent, unlike QQ and email, which fall back to
            // the unset text.
            shown = body->zuno_no.value_or("");
            break;
        case 1:
            shown = body->phone.value_or("");
            break;
        case 2:
            shown = valueOrUnset(body->qq);
            break;
        default:
            shown = valueOrUnset(body->email);
            break;
        }
    } else if (account && indexPath.row >= 2) {
        shown = "未填写";
    }
    // The text is set on every pass, including to empty on the password row, so reused cells lose
    // their old values.
    value->setText(shown);
    return cell;
}

void AccountSafeViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto keep = self<AccountSafeViewController>();
    tableView.deselectRowAtIndexPath(indexPath, false);
    // Every tap outside the account section opens the password change screen.
    if (indexPath.section != kAccountSection) {
        auto change = ChangePasswordViewController::create();
        change->setHidesBottomBarWhenPushed(true);
        if (auto navigation = navigationController())
            navigation->pushViewController(change, true);
        return;
    }
    // Taps on rows 0 and 1 do nothing, matching their None selection style.
    if (indexPath.row == 2)
        openEditor("QQ", kQQAttribute);
    else if (indexPath.row == 3)
        openEditor("邮箱", kEmailAttribute);
}

void AccountSafeViewController::openEditor(const std::string& title, int attribute)
{
    auto editor = PersonalInfoEditViewController::create();
    editor->setTitle(title);
    editor->setAttribute(attribute);
    editor->setHidesBottomBarWhenPushed(true);
    // Without a navigation controller the editor is made but never shown.
    if (auto navigation = navigationController())
        navigation->pushViewController(editor, true);
}

}
