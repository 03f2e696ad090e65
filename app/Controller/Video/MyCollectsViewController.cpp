/*
 * Shows the signed-in user's collected videos in one plain table filled from a single server
 * answer. reloadData runs on every appearance and sends a request tagged with a new generation
 * number. Its callback keeps the answer only if the controller still exists, no newer request has
 * gone out, the request succeeded and the answer's code is 1; it then redraws the table. The row
 * count and the cells read the kept answer's body, and the table is empty until the first accepted
 * answer.
 */
#include "Controller/Video/MyCollectsViewController.h"

#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Model/Video/CollectionObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/VideoListCell.h"

namespace zun {

namespace {

// All rows share one reuse identifier.
constexpr const char* kCollectCell = "Cell";

}

std::shared_ptr<MyCollectsViewController> MyCollectsViewController::create()
{
    return kit::ViewController::make<MyCollectsViewController>();
}

void MyCollectsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("我的收藏");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    addPullRefreshTableHeadView();
}

void MyCollectsViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // A video uncollected on the video page is gone when the user comes back.
    reloadData();
}

void MyCollectsViewController::reloadData()
{
    // Example: two quick appearances send requests 1 and 2. If answer 1 arrives after request 2
    // went out, 1 differs from m_generation, which is now 2, so answer 1 is dropped.
    const auto generation = ++m_generation;
    const auto& userid = Zun_Application::sharedApplication().userid();
    // A weak pointer means a pending request does not keep a closed screen alive, and its callback
    // does nothing once the screen is gone.
    std::weak_ptr<MyCollectsViewController> weak = self<MyCollectsViewController>();
    // With no user id the request still goes out, with an empty uid.
    request<CollectionObject>(Endpoints::url(Endpoints::kMyLike, { { "uid", userid.value_or("") } }), std::nullopt,
        [weak, generation](kit::Result<std::shared_ptr<CollectionObject>> answer) {
            auto strong = weak.lock();
            // A failed request or a code other than 1 leaves the previous answer and the table as
            // they were.
            if (!strong || generation != strong->m_generation || !answer || (*answer)->code != 1)
                return;
            strong->m_collectionObj = *answer;
            strong->baseTableView()->reloadData();
        });
}

int MyCollectsViewController::numberOfRowsInSection(kit::TableView&, int)
{
    // Zero rows before any accepted answer or when the answer has no body.
    return m_collectionObj && m_collectionObj->body ? static_cast<int>(m_collectionObj->body->size()) : 0;
}

std::optional<double> MyCollectsViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return VideoListCell::kRowHeight;
}

std::shared_ptr<kit::TableViewCell> MyCollectsViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<VideoListCell>(tableView.dequeueReusableCellWithIdentifier(kCollectCell));
    if (!cell)
        cell = VideoListCell::create(kit::TableViewCellStyle::Default, kCollectCell);
    // A row past the body's end, or any row before an answer, returns the reused cell without new
    // content.
    const auto& body = m_collectionObj ? m_collectionObj->body : std::nullopt;
    if (body && indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < body->size())
        cell->updateCellInfoWithItem((*body)[static_cast<std::size_t>(indexPath.row)]);
    return cell;
}

void MyCollectsViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    // Holds a strong reference so this controller stays alive through the forwarded tap on the
    // thumbnail.
    auto keep = self<MyCollectsViewController>();
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (auto cell = std::dynamic_pointer_cast<VideoListCell>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->gameVideo()->touchesEnded({}, nullptr);
}

}
