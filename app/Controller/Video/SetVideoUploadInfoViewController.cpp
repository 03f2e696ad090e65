/*
 * Builds a grouped table of four sections (title, game, tags, description). Each section has one
 * RegisterCell that rowOf makes on first use and keeps, with its field tagged by the section
 * number. Ending an edit copies the title, tag or description into the shared RecordObject. The
 * game row only pushes the game chooser, which writes the game into the same record, and
 * viewDidAppear then refills every field from the record. sureAction closes the fields, checks the
 * values in a fixed order and pops back.
 */
#include "Controller/Video/SetVideoUploadInfoViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "Controller/Game/AddGamesViewController.h"
#include "Model/Record/RecordObject.h"
#include "View/Cell/RegisterCell.h"

#include "kit/foundation/Text.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"

namespace zun {

namespace {

// Indexed by Section. The leading spaces indent the text, because each header label starts at the
// left edge.
constexpr std::array<const char*, SetVideoUploadInfoViewController::kSectionCount> kHeaders { "   标题", "   游戏",
    "   标签", "   描述" };
constexpr std::array<const char*, SetVideoUploadInfoViewController::kSectionCount> kPlaceholders { "请输入标题",
    "请输入游戏名称", "最多5个，每个7个字以内，逗号隔开", "请输入描述" };
// This comma is several bytes long in UTF-8, so checkVideoTag replaces its whole byte length with
// one ASCII comma.
constexpr const char* kFullWidthComma = "，";

bool isEmpty(const std::optional<std::string>& text)
{
    // An absent value and an empty string both count as missing in sureAction.
    return !text || text->empty();
}

}

std::shared_ptr<SetVideoUploadInfoViewController> SetVideoUploadInfoViewController::create()
{
    return kit::ViewController::make<SetVideoUploadInfoViewController>();
}

SetVideoUploadInfoViewController::SetVideoUploadInfoViewController()
{
    double width = screenWidth();
    for (int section = 0; section < kSectionCount; ++section) {
        m_textList[section] = kPlaceholders[section];
        auto header = kit::View::create({ 0, 0, width, 40 });
        header->setBackgroundColor(kit::Color::clear());
        header->addSubview(
            CustomTools::allocLabelWithFrame({ 0, 0, width, 40 }, 0, 14, kHeaders[section], kit::Color::black()));
        m_sectionViews[section] = std::move(header);
    }
}

void SetVideoUploadInfoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("上传信息设置");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Grouped, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    double width = screenWidth();
    // The footer is 300 high and holds only the "完成" button, placed 10 below its top.
    auto footer = kit::View::create({ 0, 0, width, 300 });
    footer->setBackgroundColor(kit::Color::clear());
    m_sureButton = CustomTools::allocButtonWithFrame({ 0, 10, width, 40 }, nullptr, nullptr,
        self<SetVideoUploadInfoViewController>(), &SetVideoUploadInfoViewController::sureAction, "完成",
        kit::Color::whiteColor(), 18);
    m_sureButton->setBackgroundColor(kit::Color::rgb255(152, 28, 16));
    footer->addSubview(m_sureButton);
    baseTableView()->setTableFooterView(footer);
}

void SetVideoUploadInfoViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // Also after the game chooser came back: the game it wrote shows.
    if (!m_recordVideoObj)
        return;
    // Ordered like Section, so values[section] belongs to the field of that section; the game
    // entry holds what the chooser wrote.
    const std::array<const std::optional<std::string>*, kSectionCount> values { &m_recordVideoObj->title,
        &m_recordVideoObj->gameName, &m_recordVideoObj->tag, &m_recordVideoObj->descripe };
    for (int section = 0; section < kSectionCount; ++section)
        rowOf(section)->inputField()->setText(values[section]->value_or(""));
    rowOf(kTitleSection)->inputField()->becomeFirstResponder();
}

std::shared_ptr<kit::TextField> SetVideoUploadInfoViewController::inputField(int section) const
{
    // Unlike rowOf, this never builds a row. at() throws std::out_of_range for a section outside 0
    // to 3.
    const auto& row = m_rows.at(section);
    return row ? row->inputField() : nullptr;
}

// Builds the row once; later calls, including every cellForRowAtIndexPath, return the same cell.
std::shared_ptr<RegisterCell> SetVideoUploadInfoViewController::rowOf(int section)
{
    auto& row = m_rows.at(section);
    if (row)
        return row;
    row = RegisterCell::create(kit::TableViewCellStyle::Default, "RegisterCell");
    row->setBackgroundColor(kit::Color::whiteColor());
    const auto& field = row->inputField();
    field->setPlaceholder(m_textList[section]);
    field->setDelegate(std::static_pointer_cast<kit::TextFieldDelegate>(self<SetVideoUploadInfoViewController>()));
    field->setTag(section);
    // Only the last field, the description, gets the default return key; the others show Next.
    field->setReturnKeyType(section == kDescriptionSection ? kit::ReturnKeyType::Default : kit::ReturnKeyType::Next);
    if (section == kGameSection) {
        // The game field takes no typing, so a tap on its row reaches didSelectRowAtIndexPath and
        // the chooser.
        field->setEnabled(false);
        CellAccessoryTools::setAccessoryViewWithImageName(*row, "accessory");
    }
    return row;
}

int SetVideoUploadInfoViewController::numberOfSectionsInTableView(kit::TableView&)
{
    return kSectionCount;
}

int SetVideoUploadInfoViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return 1;
}

std::optional<double> SetVideoUploadInfoViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return 40;
}

std::optional<double> SetVideoUploadInfoViewController::heightForHeaderInSection(kit::TableView&, int)
{
    return 40;
}

std::optional<double> SetVideoUploadInfoViewController::heightForFooterInSection(kit::TableView&, int)
{
    return 0.01;
}

std::shared_ptr<kit::View> SetVideoUploadInfoViewController::viewForHeaderInSection(kit::TableView&, int section)
{
    return section >= 0 && section < kSectionCount ? m_sectionViews[section] : nullptr;
}

std::shared_ptr<kit::TableViewCell> SetVideoUploadInfoViewController::cellForRowAtIndexPath(
    kit::TableView&, kit::IndexPath indexPath)
{
    // A section outside 0 to 3 is clamped to the nearest one, so section 5 would get the
    // description row again.
    return rowOf(std::clamp(indexPath.section, 0, kSectionCount - 1));
}

void SetVideoUploadInfoViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == kGameSection)
        pushGameChooser();
}

void SetVideoUploadInfoViewController::pushGameChooser()
{
    // The field being edited writes its text now: the fields are filled from the record
    // again when the chooser comes back.
    for (const auto& row : m_rows)
        if (row && row->inputField()->isFirstResponder())
            row->inputField()->resignFirstResponder();
    auto chooser = AddGamesViewController::create();
    chooser->setSourceType(1);
    chooser->setHidesBottomBarWhenPushed(true);
    if (auto navigation = navigationController())
        navigation->pushViewController(chooser, true);
}

void SetVideoUploadInfoViewController::textFieldDidEndEditing(kit::TextField& textField)
{
    if (!m_recordVideoObj)
        return;
    // The game field has no case here: it is disabled, and the game arrives from the chooser. For
    // the other fields, whatever text the field holds, even empty, replaces the stored value.
    switch (textField.tag()) {
    case kTitleSection:
        m_recordVideoObj->title = textField.text();
        break;
    case kTagSection:
        m_recordVideoObj->tag = textField.text();
        break;
    case kDescriptionSection:
        m_recordVideoObj->descripe = textField.text();
        break;
    default:
        break;
    }
}

bool SetVideoUploadInfoViewController::textFieldShouldReturn(kit::TextField& textField)
{
    // Return moves through the form in order. From the title it goes to the game chooser, and from
    // the tags to the description, scrolled up 100 points. From the description it only closes the
    // keyboard. Always answers true.
    switch (textField.tag()) {
    case kTitleSection:
        pushGameChooser();
        break;
    case kTagSection:
        baseTableView()->setContentOffset({ 0, 100 }, true);
        rowOf(kDescriptionSection)->inputField()->becomeFirstResponder();
        break;
    case kDescriptionSection:
        textField.resignFirstResponder();
        break;
    default:
        break;
    }
    return true;
}

// Full-width commas become ASCII commas, then the text is split at each comma and every piece is
// measured in UTF-16 units. "游戏，攻略,高手" gives three pieces of 2 and passes; "abcdefgh" is one piece
// of 8 and fails. An empty text, or an empty piece between two commas, measures 0 and passes.
bool SetVideoUploadInfoViewController::checkVideoTag(std::string_view tags)
{
    std::string text(tags);
    // The search resumes one byte past the new comma, since the replaced text has shrunk.
    for (auto at = text.find(kFullWidthComma); at != std::string::npos; at = text.find(kFullWidthComma, at + 1))
        text.replace(at, std::string_view(kFullWidthComma).size(), ",");
    std::size_t begin = 0;
    while (true) {
        std::size_t end = text.find(',', begin);
        // With no further comma, the piece is the rest of the text, and the loop ends after
        // checking it.
        std::string_view piece = std::string_view(text).substr(begin, end == std::string::npos ? end : end - begin);
        if (kit::utf16Length(piece) > kMaxTagLength)
            return false;
        if (end == std::string::npos)
            return true;
        begin = end + 1;
    }
}

void SetVideoUploadInfoViewController::sureAction()
{
    auto keep = self<SetVideoUploadInfoViewController>();
    // Closing each field runs textFieldDidEndEditing, so the title, which is written nowhere else,
    // reaches the record before the checks.
    for (int section : { kTagSection, kDescriptionSection, kTitleSection })
        rowOf(section)->inputField()->resignFirstResponder();
    if (!m_recordVideoObj)
        return;
    // The tags and description are also read straight from their fields, so their current texts
    // are what gets checked.
    m_recordVideoObj->tag = rowOf(kTagSection)->inputField()->text();
    m_recordVideoObj->descripe = rowOf(kDescriptionSection)->inputField()->text();
    const char* problem = nullptr;
    // The first problem found wins, checked in this order: title, tags, description, game, then
    // the length of each tag. One toast shows and the screen stays.
    if (isEmpty(m_recordVideoObj->title))
        problem = kNoTitleText;
    else if (isEmpty(m_recordVideoObj->tag))
        problem = kNoTagText;
    else if (isEmpty(m_recordVideoObj->descripe))
        problem = kNoDescriptionText;
    else if (isEmpty(m_recordVideoObj->gameName))
        problem = kNoGameText;
    else if (!checkVideoTag(*m_recordVideoObj->tag)) {
        // The record keeps the rejected text until the field is edited again.
        rowOf(kTagSection)->inputField()->setText("");
        problem = kBadTagText;
    }
    if (problem) {
        CustomTools::showTipViewWithText(problem);
        return;
    }
    // Back in the editor, viewWillAppear finds the game, tags and description filled and starts
    // the upload.
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void SetVideoUploadInfoViewController::returnAction()
{
    auto keep = self<SetVideoUploadInfoViewController>();
    if (m_recordVideoObj) {
        // The title stays. With the game, tags and description gone, the editor's viewWillAppear
        // finds the form incomplete and starts nothing.
        m_recordVideoObj->tag.reset();
        m_recordVideoObj->descripe.reset();
        m_recordVideoObj->gameName.reset();
    }
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

}
