/*
 * Builds the about screen's table once in viewDidLoad. The table has a header with the centred app
 * icon and a version label below it, a one-line footer and two fixed rows. The first row shows the
 * guide view; the second runs the analytics service's update check. The message button and its
 * observation start on load and end in the destructor.
 */
#include "Controller/Settings/AboutUsViewController.h"

#include "Common/CustomTools.h"
#include "Controller/Settings/SettingsHeader.h"
#include "View/CustomView/GameIconView.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"

namespace zun {

namespace {

// Row titles by index. cellForRowAtIndexPath maps row 0 to the first title and every other row to
// the second.
constexpr const char* kRows[] = { "欢迎页", "检查新版本" };
constexpr double kAboutHeaderHeight = 200;
// The icon's top edge within the header. The version label fills the space from the icon's bottom
// to the header's bottom.
constexpr double kIconTop = 100;

}

std::shared_ptr<AboutUsViewController> AboutUsViewController::create()
{
    return kit::ViewController::make<AboutUsViewController>();
}

AboutUsViewController::~AboutUsViewController()
{
    removeMessageKVO();
}

void AboutUsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("关于我们");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);

    double width = kit::Screen::mainScreen().bounds().width();
    auto header = kit::View::create({ 0, 0, width, kAboutHeaderHeight });
    header->setBackgroundColor(kit::Color::clear());
    auto picture = CustomTools::getLocalImageWithName("icon");
    // A missing picture gives a zero size, so the icon shrinks to a point at the centre and the
    // label starts at kIconTop.
    kit::Size size = picture ? picture->size() : kit::Size {};
    // Centring: a screen 375 wide and an icon 60 wide put the icon at x 157.5.
    auto icon = GameIconView::create({ (width - size.width) / 2, kIconTop, size.width, size.height });
    icon->setImage(picture);
    header->addSubview(icon);
    // An icon 60 high starts the label at 160 and leaves it 40 high, the rest of the 200-point
    // header.
    double labelTop = kIconTop + size.height;
    m_versionLabel = CustomTools::allocLabelWithFrame({ 0, labelTop, width, kAboutHeaderHeight - labelTop }, 1, 14,
        "祖诺 " + kit::Bundle::main().version(), kit::Color::white(0.5));
    header->addSubview(m_versionLabel);
    // The header, footer and reload are set after addTableView, which creates the table that
    // baseTableView returns.
    baseTableView()->setTableHeaderView(header);

    auto footer = CustomTools::allocLabelWithFrame(
        { 0, 0, width, 60 }, 1, 10, "祖诺游戏视频社区 版权所有", kit::Color::white(0.5));
    footer->setBackgroundColor(kit::Color::clear());
    baseTableView()->setTableFooterView(footer);
    baseTableView()->reloadData();
}

int AboutUsViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return 2;
}

std::optional<double> AboutUsViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    (void)indexPath;
    return SettingsHeader::kRowHeight;
}

std::shared_ptr<kit::TableViewCell> AboutUsViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    return SettingsHeader::cell(tableView, kit::TableViewCellStyle::Default, kRows[indexPath.row == 0 ? 0 : 1],
        kit::TableViewCellSelectionStyle::Gray);
}

void AboutUsViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto keep = self<AboutUsViewController>();
    tableView.deselectRowAtIndexPath(indexPath, false);
    // Row 0 shows the welcome pages again; any other row asks the update service with the three
    // button titles.
    if (indexPath.row == 0)
        addGuideView();
    else
        kit::Analytics::checkUpdate("有新版本了", "取消", "立即更新");
}

}
