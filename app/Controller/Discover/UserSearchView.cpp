/*
 * Shows the search panel under the bar. A grouped table lists the saved search history, and while
 * text is given it adds a section whose one row offers a search for that text.
 * SeekFriendsViewController forwards text changes and searches here, and picking a row calls the
 * weakly held delegate's beginSearchWithText. The history is loaded in didCreate, grows without
 * duplicates on each search and is saved after every change. A clear button sits in the footer
 * while there is any history.
 */
#include "Controller/Discover/UserSearchView.h"

#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "View/Cell/PeopleListCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableViewCell.h"

#include <algorithm>

namespace zun {

namespace {

constexpr const char* kSearchHistoryCell = "SearchHistoryCell";

}

std::shared_ptr<UserSearchView> UserSearchView::create(kit::Rect frame)
{
    return kit::View::make<UserSearchView>(frame);
}

UserSearchView::UserSearchView(kit::Rect frame)
    : kit::View(frame)
{
}

// Wires the table through self<UserSearchView>() and loads the history last, because
// getSearchHistory reloads m_tableView.
void UserSearchView::didCreate()
{
    kit::View::didCreate();
    setBackgroundColor(kit::Color::whiteColor());
    initSectionHead();
    m_tableView
        = kit::TableView::create({ 0, 0, frame().width(), frame().height() - 216 }, kit::TableViewStyle::Grouped);
    m_tableView->setDataSource(std::dynamic_pointer_cast<kit::TableViewDataSource>(self<UserSearchView>()));
    m_tableView->setDelegate(std::dynamic_pointer_cast<kit::TableViewDelegate>(self<UserSearchView>()));
    m_tableView->setBackgroundColor(kit::Color::clear());
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setSeparatorStyle(kit::TableViewCellSeparatorStyle::SingleLine);
    addSubview(m_tableView);
    getSearchHistory();
}

void UserSearchView::initSectionHead()
{
    m_sectionHead = kit::View::create({ 0, 0, screenWidth(), 40 });
    m_sectionHead->setBackgroundColor(kit::Color::clear());
    m_sectionHead->addSubview(
        CustomTools::allocLabelWithFrame({ 0, 0, screenWidth(), 40 }, 0, 14, "  搜索历史", kit::Color::black()));
}

// Saved entries are appended after any already in memory, and the footer is added only when the
// list is not empty.
void UserSearchView::getSearchHistory()
{
    if (auto saved = CustomTools::readSavedDataListWithName(kHistoryName))
        m_searchHistoryList.insert(m_searchHistoryList.end(), saved->begin(), saved->end());
    if (!m_searchHistoryList.empty())
        addTableFootView();
    m_tableView->reloadData();
}

void UserSearchView::addTableFootView()
{
    m_tableFootView = kit::View::create({ 0, 0, screenWidth(), 60 });
    m_tableFootView->setBackgroundColor(kit::Color::clear());
    auto button = kit::Button::create(kit::ButtonType::Custom, { 0, 20, screenWidth(), 40 });
    button->setTitle("清除搜索记录");
    button->setTitleColor(kit::Color::whiteColor());
    button->titleLabel()->setFont(kit::Font::systemFont(17));
    button->setBackgroundColor(PeopleListCell::accentColor());
    std::weak_ptr<UserSearchView> weak = self<UserSearchView>();
    button->addAction(
        [weak](kit::Control&) {
            if (auto strong = weak.lock())
                strong->clearSearchHistory();
        },
        kit::ControlEvent::TouchUpInside);
    m_tableFootView->addSubview(button);
    m_tableView->setTableFooterView(m_tableFootView);
}

void UserSearchView::saveSearchHistoryList()
{
    CustomTools::saveDataList(m_searchHistoryList, kHistoryName);
}

// Saves the emptied list, so the stored history is cleared too.
void UserSearchView::clearSearchHistory()
{
    m_searchHistoryList.clear();
    m_tableView->reloadData();
    m_tableView->setTableFooterView(nullptr);
    m_tableFootView.reset();
    saveSearchHistoryList();
}

// Any text, even "", gives two sections. nullopt, which cancel sends, leaves the history alone.
void UserSearchView::searchBarTextDidChange(const std::optional<std::string>& text)
{
    m_currentSearchText = text;
    m_numOfSection = text ? 2 : 1;
    m_tableView->reloadData();
}

void UserSearchView::searchBarDidSearch(const std::string& text)
{
    // A text already in the history stays where it is, and nothing is saved or reloaded. New texts
    // go at the end.
    if (std::find(m_searchHistoryList.begin(), m_searchHistoryList.end(), text) != m_searchHistoryList.end())
        return;
    m_searchHistoryList.push_back(text);
    if (!m_tableFootView)
        addTableFootView();
    saveSearchHistoryList();
    m_tableView->reloadData();
}

int UserSearchView::numberOfSectionsInTableView(kit::TableView&)
{
    return m_numOfSection;
}

int UserSearchView::numberOfRowsInSection(kit::TableView&, int section)
{
    return isHistorySection(section) ? static_cast<int>(m_searchHistoryList.size()) : 1;
}

std::optional<double> UserSearchView::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return 40;
}

std::optional<double> UserSearchView::heightForHeaderInSection(kit::TableView&, int section)
{
    // The "搜索历史" header appears only above a non-empty history; otherwise the height is a
    // near-zero 0.01.
    return isHistorySection(section) && !m_searchHistoryList.empty() ? 40 : 0.01;
}

std::optional<double> UserSearchView::heightForFooterInSection(kit::TableView&, int)
{
    return 0.01;
}

std::shared_ptr<kit::View> UserSearchView::viewForHeaderInSection(kit::TableView&, int section)
{
    return isHistorySection(section) && !m_searchHistoryList.empty() ? m_sectionHead : nullptr;
}

std::shared_ptr<kit::TableViewCell> UserSearchView::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // Both kinds of row share one identifier, because each is a plain cell with only its text set.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kSearchHistoryCell);
    if (!cell)
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, kSearchHistoryCell);
    if (isHistorySection(indexPath.section)) {
        const auto row = static_cast<std::size_t>(indexPath.row);
        cell->textLabel()->setText(row < m_searchHistoryList.size() ? m_searchHistoryList[row] : std::string());
    } else {
        cell->textLabel()->setText("搜索:" + m_currentSearchText.value_or(""));
    }
    return cell;
}

void UserSearchView::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    // A history entry is searched again without being re-added. The suggestion row records the
    // current text first. Both then hand the text to the delegate.
    if (isHistorySection(indexPath.section)) {
        const auto row = static_cast<std::size_t>(indexPath.row);
        if (row >= m_searchHistoryList.size())
            return;
        m_currentSearchText = m_searchHistoryList[row];
    } else {
        searchBarDidSearch(m_currentSearchText.value_or(""));
    }
    if (auto delegate = m_delegate.lock())
        delegate->beginSearchWithText(m_currentSearchText.value_or(""));
}

}
