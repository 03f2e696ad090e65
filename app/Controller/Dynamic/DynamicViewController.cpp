/*
 * Runs a list of dynamics in one of three modes: the signed-in user's feed, the user's own
 * dynamics, or a single dynamic picked by id. Requests are paged through the paged table, which
 * decides whether a page's answer is kept. Kept answers go through keepPage, where the first page
 * replaces the list and later pages are merged in. Comment work goes to a DynamicCommentHost that
 * reads the current list through a lambda. The screen also tracks which user the list was loaded
 * for, and drops and reloads it when the signed-in account changes.
 */
#include "Controller/Dynamic/DynamicViewController.h"

#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Controller/Dynamic/DynamicCommentHost.h"
#include "Model/Dynamic/DynamicObject.h"
#include "View/Cell/DynamicCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"

namespace zun {

namespace {

const std::string kCellIdentifier = "Cell";

}

std::shared_ptr<DynamicViewController> DynamicViewController::create()
{
    return kit::ViewController::make<DynamicViewController>();
}

int DynamicViewController::commentType() const
{
    // Without a host the type reads as a new comment, and setting it does nothing.
    return m_commentHost ? m_commentHost->commentType() : DynamicCommentHost::kNewComment;
}

void DynamicViewController::setCommentType(int type)
{
    if (m_commentHost)
        m_commentHost->setCommentType(type);
}

void DynamicViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // Only the feed shows the tab bar and the left icon. Both other modes get the "我的动态" title and
    // a return button.
    if (m_dynType == kFeed) {
        setNavigationBarTitle("动态");
        addNavBarLeftIcon_Zun();
        addTableView(TableStyle::Plain, SeparatorStyle::None, TabBarSpace::Shown);
    } else {
        setNavigationBarTitle("我的动态");
        addNavBarReturnButton();
        addTableView(TableStyle::Plain, SeparatorStyle::None, TabBarSpace::Hidden);
    }
    // A single dynamic gets no pull-to-refresh, message button or login observation.
    if (m_dynType != kOneDynamic) {
        addPullRefreshTableHeadView();
        addNavBarMessageButton();
        addMessageKVO();
    }

    std::weak_ptr<DynamicViewController> weak = self<DynamicViewController>();
    m_commentHost = DynamicCommentHost::create(self<DynamicViewController>(), DynamicCommentHost::Style {},
        [weak]() -> std::vector<std::shared_ptr<DynamicItem>>* {
            auto strong = weak.lock();
            if (!strong || !strong->m_dynamic || !strong->m_dynamic->body)
                return nullptr;
            return &*strong->m_dynamic->body;
        });
    m_commentHost->addInputField();
    if (m_dynType != kOneDynamic)
        observe(Zun_Application::sharedApplication().isLoginObservable(), &DynamicViewController::isLoginDidChange);
    reloadData();
}

void DynamicViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // Keyboard observation runs only while the screen is visible; viewWillDisappear stops it.
    m_commentHost->addNotification();
    // Catches an account change that happened while the screen was hidden.
    followSignedInUser();
    // Counts changed meanwhile (a flower sent on the video page) show again.
    if (m_dynamic && baseTableView())
        baseTableView()->reloadData();
}

void DynamicViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    m_commentHost->removeNotification();
}

std::optional<std::string> DynamicViewController::currentUser()
{
    auto& app = Zun_Application::sharedApplication();
    if (!app.isLogin())
        return std::nullopt;
    // None means signed out. A signed-in user without an id gives an empty string.
    return app.userid().value_or("");
}

void DynamicViewController::isLoginDidChange(bool oldValue, bool newValue)
{
    (void)oldValue;
    (void)newValue;
    followSignedInUser();
}

void DynamicViewController::followSignedInUser()
{
    // Nothing to do when the list was loaded for the current user. Example: list loaded for A,
    // then sign-out gives none, which differs from A, so the list is cleared and the list user
    // becomes none; a later sign-in as B reloads.
    if (m_dynType == kOneDynamic || currentUser() == m_listUser)
        return;
    // The list held belongs to the account before: it goes at once, so that nobody sees
    // another account's feed, and a late answer for it is dropped by the new first page.
    m_dynamic = nullptr;
    if (pagedTable()) {
        pagedTable()->removeRefreshTableFootView();
        pagedTable()->tableView()->reloadData();
    }
    if (currentUser())
        reloadData();
    else
        m_listUser = std::nullopt;
}

void DynamicViewController::reloadData()
{
    if (!pagedTable())
        return;
    // The user is recorded when the request starts, so followSignedInUser can compare it with the
    // next sign-in.
    m_listUser = currentUser();
    // The feed and the own dynamics are a signed-in user's; signed out there is nobody to
    // ask for (the tab shows the login screen), and the next sign-in loads the list.
    if (!m_listUser && m_dynType != kOneDynamic) {
        pagedTable()->doneLoadingTableViewData();
        return;
    }
    // A single dynamic is asked for even while signed out.
    startRequest(pagedTable()->firstPage());
}

void DynamicViewController::loadmoreData()
{
    if (!pagedTable())
        return;
    startRequest(pagedTable()->nextPage());
}

void DynamicViewController::startRequest(PagedTable::Page page)
{
    const std::string userid = Zun_Application::sharedApplication().userid().value_or("");
    const std::string pageText = std::to_string(page.number);
    const std::string limit = std::to_string(kPageSize);
    std::string url;
    // Both list modes send the user id, page number and page size. The default branch serves the
    // feed. A single dynamic sends only its id.
    switch (m_dynType) {
    case kOneDynamic:
        url = Endpoints::url(Endpoints::kOneDync, { { "did", m_did.value_or("") } });
        break;
    case kOwnDynamics:
        url = Endpoints::url(Endpoints::kOwnerDync, { { "uid", userid }, { "page", pageText }, { "limit", limit } });
        break;
    default:
        url = Endpoints::url(Endpoints::kMyDync, { { "uid", userid }, { "page", pageText }, { "limit", limit } });
        break;
    }
    std::weak_ptr<DynamicViewController> weak = self<DynamicViewController>();
    request<DynamicObject>(url, std::nullopt, [weak, page](kit::Result<std::shared_ptr<DynamicObject>> answer) {
        auto strong = weak.lock();
        if (!strong || !strong->pagedTable())
            return;
        std::shared_ptr<DynamicObject> model = answer ? *answer : nullptr;
        // A failed or empty answer reports a count of 0 to the paged table.
        const std::size_t count = model && model->body ? model->body->size() : 0;
        // An answer for a list asked for before is dropped; the others are kept in page order.
        strong->pagedTable()->didLoadPage(page, count, [weak, page, model] {
            if (auto screen = weak.lock())
                screen->keepPage(page, model);
        });
    });
}

void DynamicViewController::keepPage(PagedTable::Page page, const std::shared_ptr<DynamicObject>& model)
{
    if (page.number == 1) {
        // A refused first page still replaces the list, so that no row outlives its item.
        m_dynamic = model;
        baseTableView()->reloadData();
    } else if (model && model->code == 1 && model->body) {
        // Later pages are merged only when they succeed with a body; otherwise the list stays as
        // it was.
        PageSequence::keep(m_dynamic, model, page.number);
        baseTableView()->reloadData();
    }
}

int DynamicViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return m_dynamic && m_dynamic->body ? static_cast<int>(m_dynamic->body->size()) : 0;
}

DynamicItem* DynamicViewController::itemAt(int row) const
{
    if (!m_dynamic || !m_dynamic->body || row < 0 || static_cast<std::size_t>(row) >= m_dynamic->body->size())
        return nullptr;
    return (*m_dynamic->body)[static_cast<std::size_t>(row)].get();
}

std::optional<double> DynamicViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    const auto* item = itemAt(indexPath.row);
    // Rows with no item get a height of 0.
    return item ? DynamicCell::getCellHeightWithDynamicItem(*item) : 0;
}

std::optional<double> DynamicViewController::estimatedHeightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    // A long feed measures its texts as its rows come near the screen.
    const auto* item = itemAt(indexPath.row);
    return item ? DynamicCell::estimatedCellHeightWithDynamicItem(*item) : 0;
}

std::shared_ptr<kit::TableViewCell> DynamicViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<DynamicCell>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = DynamicCell::create(kit::TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        // The target is added only when the cell is first built, so a reused cell never calls
        // commentAction twice.
        cell->comment()->addTarget(
            self<DynamicViewController>(), &DynamicViewController::commentAction, kit::ControlEvent::TouchUpInside);
    }
    const std::size_t count = m_dynamic && m_dynamic->body ? m_dynamic->body->size() : 0;
    const auto row = static_cast<std::size_t>(indexPath.row);
    // The tag is set on every fill, because a reused cell may have shown another row before.
    // commentAction reads the row from it.
    cell->comment()->setTag(indexPath.row);
    if (row < count)
        cell->updateCellWithDynamicItem((*m_dynamic->body)[row], row, count);
    return cell;
}

void DynamicViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    (void)indexPath;
}

void DynamicViewController::commentAction(kit::Control& sender)
{
    // The button and line taps are handed on to the host, which keeps the comment state.
    m_commentHost->commentAction(sender);
}

void DynamicViewController::commentGestureRegAction(CommentLabel& line)
{
    m_commentHost->commentGestureRegAction(line);
}

}
