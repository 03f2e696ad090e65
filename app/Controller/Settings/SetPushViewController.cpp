/*
 * Shows five grouped sections of one row each, every row a switch for one push setting held by the
 * shared application object. The kSettings table drives the whole screen: its size gives the
 * section count, a section's index picks the getter that sets the switch's starting state, and the
 * same index, stored as the switch's tag, lets pushSet find the setter when the switch changes.
 * The controller keeps no state of its own; the application object is read when a cell is built
 * and written at each toggle.
 */
#include "Controller/Settings/SetPushViewController.h"

#include "Common/Zun_Application.h"
#include "Controller/Settings/SettingsHeader.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"

#include <array>

namespace zun {

namespace {

// Pairs a row's label with member-function pointers into Zun_Application, so any row's getter and
// setter can be called on the shared instance without a branch per row.
struct PushSetting {
    const char* text;
    bool (Zun_Application::*get)() const;
    void (Zun_Application::*set)(bool);
};

// In the order of the sections; a switch's tag is its index here.
constexpr std::array<PushSetting, 5> kSettings { {
    { "信息推送", &Zun_Application::messagePush, &Zun_Application::setMessagePush },
    { "关注推送", &Zun_Application::followPush, &Zun_Application::setFollowPush },
    { "动态推送", &Zun_Application::dynamicPush, &Zun_Application::setDynamicPush },
    { "评论推送", &Zun_Application::commentPush, &Zun_Application::setCommentPush },
    { "送花推送", &Zun_Application::sendflowerPush, &Zun_Application::setSendflowerPush },
} };

}

std::shared_ptr<SetPushViewController> SetPushViewController::create()
{
    return kit::ViewController::make<SetPushViewController>();
}

SetPushViewController::~SetPushViewController()
{
    // Pairs with the addMessageKVO call made in viewDidLoad.
    removeMessageKVO();
}

void SetPushViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("推送设置");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Grouped, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    baseTableView()->reloadData();
}

void SetPushViewController::pushSet(kit::Control& sender)
{
    auto toggle = dynamic_cast<kit::Switch*>(&sender);
    // A negative tag becomes a very large size_t through this cast, so the one upper-bound check
    // below rejects it too; tag -1, for example, turns into the largest size_t, which is not less
    // than 5.
    auto tag = static_cast<std::size_t>(sender.tag());
    // A sender that is not a switch, or a tag outside 0 to 4, changes nothing.
    if (!toggle || tag >= kSettings.size())
        return;
    (Zun_Application::sharedApplication().*kSettings[tag].set)(toggle->isOn());
}

int SetPushViewController::numberOfSectionsInTableView(kit::TableView& tableView)
{
    (void)tableView;
    return static_cast<int>(kSettings.size());
}

int SetPushViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return 1;
}

std::optional<double> SetPushViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    (void)indexPath;
    return SettingsHeader::kRowHeight;
}

std::optional<double> SetPushViewController::heightForHeaderInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // A 10-point gap above every section, since these sections carry no title.
    return 10;
}

std::optional<double> SetPushViewController::heightForFooterInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return SettingsHeader::kNoFooterHeight;
}

std::shared_ptr<kit::TableViewCell> SetPushViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // at throws for a section outside the table instead of reading past the array.
    const auto& setting = kSettings.at(static_cast<std::size_t>(indexPath.section));
    auto cell = SettingsHeader::cell(
        tableView, kit::TableViewCellStyle::Default, setting.text, kit::TableViewCellSelectionStyle::None);
    auto toggle = kit::Switch::create();
    // The section index becomes the tag that pushSet reads back to pick the setter.
    toggle->setTag(indexPath.section);
    toggle->setOn((Zun_Application::sharedApplication().*setting.get)());
    // A reused cell gets a new switch every time; SettingsHeader::cell has already cleared the old
    // accessory view.
    toggle->addTarget(self<SetPushViewController>(), &SetPushViewController::pushSet, kit::ControlEvent::ValueChanged);
    cell->setAccessoryView(toggle);
    return cell;
}

void SetPushViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    // The rows are only switches, so a tap just clears the highlight.
    tableView.deselectRowAtIndexPath(indexPath, false);
}

}
