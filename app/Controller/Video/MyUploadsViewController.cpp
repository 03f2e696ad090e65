/*
 * Shows the signed-in user's uploaded videos from one server answer kept in m_videoObj, which the
 * row count and every cell read through count(). reloadData takes a page token from the paged
 * table, sends the request, and hands the token, the item count and a block to didLoadPage. That
 * block stores the answer only when its code is 1, then reloads the table. A swipe deletion sends
 * the delete request and erases the row from the stored body at once. Choosing a row forwards a
 * touch to the cell's video view.
 */
#include "Controller/Video/MyUploadsViewController.h"

#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/VideoListCell.h"

namespace zun {

namespace {

// Reuse identifier for dequeuing and creating VideoListCell rows.
constexpr const char* kUploadCell = "VideoListCell";

}

std::shared_ptr<MyUploadsViewController> MyUploadsViewController::create()
{
    return kit::ViewController::make<MyUploadsViewController>();
}

void MyUploadsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("我的上传");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    // One answer holds the whole list: no page is ever full enough to ask for another.
    pagedTable()->setPageSize(0);
    // The first request goes out only after the table and its page size are set, because its
    // answer is handed to the paged table.
    reloadData();
}

void MyUploadsViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // Before the first accepted answer there is nothing to redraw. After it, each return to this
    // screen redraws the rows from the stored answer without asking the server again.
    if (m_videoObj)
        baseTableView()->reloadData();
}

void MyUploadsViewController::reloadData()
{
    // The page token is taken before the request and given back to didLoadPage with the answer, so
    // the answer is matched to the request that asked for it.
    auto page = pagedTable()->firstPage();
    // Weak, so a screen closed before the answer is not kept alive by the request; a dead screen
    // drops the answer.
    std::weak_ptr<MyUploadsViewController> weak = self<MyUploadsViewController>();
    auto url = Endpoints::url(
        Endpoints::kMyVideo, { { "uid", Zun_Application::sharedApplication().userid().value_or(std::string()) } });
    request<VideoObject>(url, std::nullopt, [weak, page](kit::Result<std::shared_ptr<VideoObject>> answer) {
        auto strong = weak.lock();
        // A failed answer, or one without a body, counts as zero items; an answer listing 12
        // videos counts 12.
        std::size_t items = answer && (*answer)->body ? (*answer)->body->size() : 0;
        if (!strong)
            return;
        std::shared_ptr<VideoObject> videos = answer ? *answer : nullptr;
        strong->pagedTable()->didLoadPage(page, items, [weak, videos] {
            auto screen = weak.lock();
            // The error text of a refused answer is already shown; the rows stay as they were.
            if (!screen || !videos || videos->code != 1)
                return;
            // Only an answer with code 1 replaces the stored list.
            screen->m_videoObj = videos;
            screen->baseTableView()->reloadData();
        });
    });
}

void MyUploadsViewController::deleteVideo(const std::string& vid)
{
    auto url = Endpoints::url(Endpoints::kDeleteMyVideo,
        { { "uid", Zun_Application::sharedApplication().userid().value_or(std::string()) }, { "vid", vid } });
    // No completion block is passed, so the outcome is not read here.
    getCurrentDataWithUrl(url, std::nullopt, std::nullopt, nullptr);
}

void MyUploadsViewController::returnAction()
{
    // Hides an open delete button before leaving.
    if (auto table = baseTableView())
        table->hideDeleteConfirmation();
    BaseViewController::returnAction();
}

std::size_t MyUploadsViewController::count() const
{
    // Zero when there is no answer or no body; every row index is checked against this value.
    return m_videoObj && m_videoObj->body ? m_videoObj->body->size() : 0;
}

int MyUploadsViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return static_cast<int>(count());
}

std::optional<double> MyUploadsViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return VideoListCell::kRowHeight;
}

std::shared_ptr<kit::TableViewCell> MyUploadsViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<VideoListCell>(tableView.dequeueReusableCellWithIdentifier(kUploadCell));
    if (!cell)
        cell = VideoListCell::create(kit::TableViewCellStyle::Default, kUploadCell);
    // A row outside the stored list leaves the dequeued cell unfilled instead of reading past the
    // body.
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < count())
        cell->updateCellInfoWithItem((*m_videoObj->body)[indexPath.row]);
    return cell;
}

void MyUploadsViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Choosing the row and tapping its thumbnail open the same video page.
    if (auto cell = std::dynamic_pointer_cast<VideoListCell>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->gameVideo()->touchesEnded({}, nullptr);
}

std::optional<std::string> MyUploadsViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(
    kit::TableView&, kit::IndexPath)
{
    return std::string("删除");
}

void MyUploadsViewController::commitEditingStyle(
    kit::TableView& tableView, kit::TableViewCellEditingStyle style, kit::IndexPath indexPath)
{
    // Only a Delete commit on a row still in the list does anything.
    if (style != kit::TableViewCellEditingStyle::Delete || indexPath.row < 0
        || static_cast<std::size_t>(indexPath.row) >= count())
        return;
    auto& list = *m_videoObj->body;
    auto item = list[indexPath.row];
    deleteVideo(item->vid.value_or(std::string()));
    // The row goes at once; a refused deletion shows its error text, and the video comes
    // back with the next list.
    list.erase(list.begin() + indexPath.row);
    tableView.hideDeleteConfirmation();
    tableView.reloadData();
}

}
