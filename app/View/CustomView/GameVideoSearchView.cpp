/*
 * Drives the search overlay's table from three pieces of state: the saved history, the hot games
 * and the current text. The section count starts at 2 (hot games and history) and becomes 3 at the
 * first text change, which adds the typed-text row in front, so sectionKind names sections from
 * the end. The typed row, a history row and a hot-game button all set the current text and end in
 * askDelegateToSearch. searchViewDidSearch appends a new text to the history, saves it under the
 * type's list name and puts up the clearing footer.
 */
#include "View/CustomView/GameVideoSearchView.h"

#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "Model/Game/GameItem.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"

#include <algorithm>

namespace zun {

namespace {

constexpr double kSearchRowHeight = 40;
constexpr double kSearchHeadHeight = 40;
constexpr double kSearchNoHeight = 0.01;
constexpr double kSearchKeyboardHeight = 216;
// Two reuse identifiers keep hot-game rows, whose buttons are rebuilt each time, apart from plain
// text rows.
constexpr const char* kHotCell = "Cell";
constexpr const char* kTextCell = "Cell2";

kit::Color searchAccentColor()
{
    return kit::Color::rgb255(154, 26, 17);
}

std::shared_ptr<kit::View> sectionHeadWithText(const std::string& text, const kit::Color& color)
{
    // A header as wide as the screen; the callers put leading spaces in the text as its indent.
    auto head = kit::View::create({ 0, 0, screenWidth(), kSearchHeadHeight });
    head->setBackgroundColor(kit::Color::clear());
    auto label = kit::Label::create({ 0, 0, screenWidth(), kSearchHeadHeight });
    label->setTextAlignment(kit::TextAlignment::Left);
    label->setFont(kit::Font::systemFont(14));
    label->setTextColor(color);
    label->setText(text);
    head->addSubview(label);
    return head;
}

}

std::shared_ptr<GameVideoSearchView> GameVideoSearchView::create(kit::Rect frame, std::int32_t searchType)
{
    return kit::View::make<GameVideoSearchView>(frame, searchType);
}

GameVideoSearchView::GameVideoSearchView(kit::Rect frame, std::int32_t searchType)
    : kit::View(frame)
    , m_searchType(searchType)
{
}

GameVideoSearchView::~GameVideoSearchView()
{
    // An observation of 0 means none is registered.
    if (m_textObservation)
        kit::NotificationCenter::defaultCenter().removeObserver(m_textObservation);
}

std::string GameVideoSearchView::historyListName(std::int32_t searchType)
{
    // Any type other than 1 uses the game-video list.
    return searchType == 1 ? "gamesSearchHistoyList" : "gameVideoSearchHistoyList";
}

void GameVideoSearchView::didCreate()
{
    kit::View::didCreate();
    setBackgroundColor(kit::Color::whiteColor());
    m_sectionHead = sectionHeadWithText("  搜索历史", kit::Color::black());
    m_sectionHead2 = sectionHeadWithText("  热门搜索", searchAccentColor());

    auto size = bounds().size;
    // The table stops kSearchKeyboardHeight short of the bottom, the height left for the keyboard.
    m_tableView = kit::TableView::create(
        { 0, 0, size.width, size.height - kSearchKeyboardHeight }, kit::TableViewStyle::Grouped);
    m_tableView->setBackgroundColor(kit::Color::clear());
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setSeparatorStyle(kit::TableViewCellSeparatorStyle::SingleLine);
    auto me = self<GameVideoSearchView>();
    m_tableView->setDataSource(me);
    m_tableView->setDelegate(me);
    addSubview(m_tableView);

    // A missing or unreadable list starts an empty history.
    if (auto saved = CustomTools::readSavedDataListWithName(historyListName(m_searchType)))
        m_searchHistoryList.insert(m_searchHistoryList.end(), saved->begin(), saved->end());
    // The clearing footer appears only when there is a history to clear.
    if (!m_searchHistoryList.empty())
        installFoot();
    m_tableView->reloadData();
}

void GameVideoSearchView::observeTextField(const std::shared_ptr<kit::TextField>& field)
{
    auto& center = kit::NotificationCenter::defaultCenter();
    // An earlier field's observation is dropped first, so only the latest field is followed; a
    // null field just stops the following.
    if (m_textObservation)
        center.removeObserver(m_textObservation);
    m_textObservation = 0;
    if (!field)
        return;
    // The field is captured weakly, so the observation does not keep it alive, and a change that
    // arrives after the field is gone does nothing.
    std::weak_ptr<kit::TextField> weakField = field;
    // Only the owner's field counts: a comment typed on another screen is no search text.
    m_textObservation = center.addObserver<GameVideoSearchView>(
        self<GameVideoSearchView>(), kit::kTextFieldTextDidChangeNotification,
        [weakField](GameVideoSearchView& view, const kit::Notification&) {
            if (auto changed = weakField.lock())
                view.searchViewTextDidChange(changed->text());
        },
        field.get());
}

void GameVideoSearchView::slideInOnView(kit::View& ownerView, double top)
{
    auto me = self<GameVideoSearchView>();
    // The overlay is added even when it is already on the view; the animation changes only its y
    // to top and keeps its x and size.
    ownerView.addSubview(me);
    // The animation block holds the overlay strongly until the animation ends.
    kit::Animation::animateWithDuration(0.25, [me, top] {
        auto frame = me->frame();
        me->setFrame({ frame.x(), top, frame.width(), frame.height() });
    });
}

void GameVideoSearchView::slideOut()
{
    auto me = self<GameVideoSearchView>();
    // The overlay ends at the screen's bottom edge, out of sight, before the completion takes it
    // off its view.
    double bottom = screenHeight();
    kit::Animation::animateWithDuration(
        0.35,
        [me, bottom] {
            auto frame = me->frame();
            me->setFrame({ frame.x(), bottom, frame.width(), frame.height() });
        },
        [me](bool) { me->removeFromSuperview(); });
}

void GameVideoSearchView::installFoot()
{
    // A footer already in place is kept, so repeated searches never stack footers.
    if (m_tableFootView)
        return;
    m_tableFootView = kit::View::create({ 0, 0, screenWidth(), 60 });
    m_tableFootView->setBackgroundColor(kit::Color::clear());
    auto button = kit::Button::create(kit::ButtonType::Custom, { 0, 20, screenWidth(), 40 });
    button->setTitle("清除搜索记录");
    button->setTitleColor(kit::Color::whiteColor());
    button->titleLabel()->setFont(kit::Font::systemFont(17));
    button->setBackgroundColor(searchAccentColor());
    button->addTarget(
        self<GameVideoSearchView>(), &GameVideoSearchView::clearSearchHistory, kit::ControlEvent::TouchUpInside);
    m_tableFootView->addSubview(button);
    m_tableView->setTableFooterView(m_tableFootView);
}

void GameVideoSearchView::saveHistory() const
{
    CustomTools::saveDataList(m_searchHistoryList, historyListName(m_searchType));
}

void GameVideoSearchView::searchViewTextDidChange(const std::string& text)
{
    // An emptied box still counts as a text: the row stays and shows "搜索:" alone.
    m_currentSearchText = text;
    // This shifts every section by one: with 3 sections, 0 is Typed, 1 HotGames and 2 History.
    m_numOfSection = 3;
    m_tableView->reloadData();
}

void GameVideoSearchView::searchViewDidSearch(const std::string& text)
{
    // A text already in the history is ignored entirely: it is neither moved to the end nor saved
    // again.
    if (std::find(m_searchHistoryList.begin(), m_searchHistoryList.end(), text) != m_searchHistoryList.end())
        return;
    m_searchHistoryList.push_back(text);
    installFoot();
    saveHistory();
    m_tableView->reloadData();
}

void GameVideoSearchView::clearSearchHistory()
{
    m_searchHistoryList.clear();
    m_tableView->reloadData();
    // The footer goes with the list, and the emptied list is saved so that the next opening starts
    // empty.
    m_tableView->setTableFooterView(nullptr);
    m_tableFootView.reset();
    saveHistory();
}

void GameVideoSearchView::askDelegateToSearch()
{
    // Nothing happens without an owner, or before any text was set while m_currentSearchText is
    // still empty.
    if (auto owner = delegate(); owner && m_currentSearchText)
        owner->beginSearchWithText(*m_currentSearchText);
}

void GameVideoSearchView::HotGameSearchAction(kit::Control& sender)
{
    // Tags are game indexes. A negative tag is clamped before the unsigned cast and then rejected,
    // as is an index past the list or a null game, such as the untitled right button of an odd
    // last row.
    auto index = static_cast<std::size_t>(std::max(sender.tag(), 0));
    if (sender.tag() < 0 || index >= m_hotGames.size() || !m_hotGames[index])
        return;
    m_currentSearchText = m_hotGames[index]->title.value_or("");
    // The hot game's title is recorded in the history before the owner searches for it.
    searchViewDidSearch(*m_currentSearchText);
    askDelegateToSearch();
}

GameVideoSearchView::Section GameVideoSearchView::sectionKind(int section) const
{
    // Counting from the end keeps History last and HotGames next to it whether or not the typed
    // row exists; with 2 sections, 0 is HotGames and 1 is History.
    if (section == m_numOfSection - 1)
        return Section::History;
    if (section == m_numOfSection - 2)
        return Section::HotGames;
    return Section::Typed;
}

int GameVideoSearchView::numberOfSectionsInTableView(kit::TableView&)
{
    return m_numOfSection;
}

int GameVideoSearchView::numberOfRowsInSection(kit::TableView&, int section)
{
    switch (sectionKind(section)) {
    case Section::History:
        return static_cast<int>(m_searchHistoryList.size());
    case Section::HotGames:
        // Two games to a row, rounded up: 5 games give 3 rows, and the last row has only a left
        // button with a title.
        return static_cast<int>((m_hotGames.size() + 1) / 2);
    case Section::Typed:
        return 1;
    }
    return 0;
}

std::shared_ptr<kit::TableViewCell> GameVideoSearchView::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto kind = sectionKind(indexPath.section);
    if (kind == Section::HotGames) {
        // Hot-game rows are rebuilt each time, so a reused row never keeps another row's games.
        auto cell = tableView.dequeueReusableCellWithIdentifier(kHotCell);
        if (!cell) {
            cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, kHotCell);
            cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        }
        // Iterates over a copy, since removing a subview changes the live list.
        for (auto subview : std::vector(cell->contentView()->subviews()))
            subview->removeFromSuperview();
        double half = screenWidth() / 2;
        auto me = self<GameVideoSearchView>();
        for (int side = 0; side < 2; ++side) {
            // The button's game index: row 1 holds games 2 and 3.
            auto index = static_cast<std::size_t>(2 * indexPath.row + side);
            auto button = kit::Button::create(kit::ButtonType::Custom, { half * side, 0, half, kSearchRowHeight });
            button->setTitleColor(kit::Color::black());
            button->titleLabel()->setFont(kit::Font::systemFont(14));
            if (index < m_hotGames.size() && m_hotGames[index])
                button->setTitle(m_hotGames[index]->title.value_or(""));
            button->setTag(static_cast<int>(index));
            button->addTarget(me, &GameVideoSearchView::HotGameSearchAction, kit::ControlEvent::TouchUpInside);
            cell->contentView()->addSubview(button);
        }
        return cell;
    }
    auto cell = tableView.dequeueReusableCellWithIdentifier(kTextCell);
    if (!cell)
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, kTextCell);
    if (kind == Section::History) {
        auto row = static_cast<std::size_t>(indexPath.row);
        // A row past the list shows an empty text instead of reading beyond the list.
        cell->textLabel()->setText(row < m_searchHistoryList.size() ? m_searchHistoryList[row] : "");
    } else {
        // The typed row shows the current text after "搜索:", or the prefix alone before any text
        // was set.
        cell->textLabel()->setText("搜索:" + m_currentSearchText.value_or(""));
    }
    return cell;
}

std::optional<double> GameVideoSearchView::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return kSearchRowHeight;
}

std::optional<double> GameVideoSearchView::heightForHeaderInSection(kit::TableView&, int section)
{
    switch (sectionKind(section)) {
    case Section::History:
        // History's header shrinks to kSearchNoHeight while the list is empty, matching the null
        // header view that viewForHeaderInSection returns for it.
        return m_searchHistoryList.empty() ? kSearchNoHeight : kSearchHeadHeight;
    case Section::HotGames:
        return kSearchHeadHeight;
    case Section::Typed:
        return kSearchNoHeight;
    }
    return kSearchNoHeight;
}

std::optional<double> GameVideoSearchView::heightForFooterInSection(kit::TableView&, int)
{
    return kSearchNoHeight;
}

std::shared_ptr<kit::View> GameVideoSearchView::viewForHeaderInSection(kit::TableView&, int section)
{
    switch (sectionKind(section)) {
    case Section::History:
        return m_searchHistoryList.empty() ? nullptr : m_sectionHead;
    case Section::HotGames:
        return m_sectionHead2;
    case Section::Typed:
        return nullptr;
    }
    return nullptr;
}

void GameVideoSearchView::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto kind = sectionKind(indexPath.section);
    if (kind == Section::History) {
        auto row = static_cast<std::size_t>(indexPath.row);
        if (row >= m_searchHistoryList.size())
            return;
        // A history entry becomes the current text without being recorded again.
        m_currentSearchText = m_searchHistoryList[row];
    } else if (kind == Section::Typed) {
        // The typed row records the current text, an absent one as an empty string, and then
        // searches.
        searchViewDidSearch(m_currentSearchText.value_or(""));
    } else {
        // Hot-game rows ignore selection; their buttons start the search through
        // HotGameSearchAction.
        return;
    }
    askDelegateToSearch();
}

}
