/*
 * Shows another user's profile page. It fetches the profile once, then builds a table whose header
 * has a blurred head picture, the name lines, follows and fans buttons and an optional photo
 * strip, and whose section header is a four-way segment that switches the rows between profile
 * details, dynamics, videos and games. Dynamics and videos load in pages through m_dynamicPages
 * and m_videoPages, which apply answers in page order, and the footer shows while the visible list
 * has pages left; games load in one request. A bottom bar offers chat and, while not followed,
 * follow; a follow or unfollow is written into the profile and into any list entry the page was
 * given. A comment host handles comments on the dynamics and listens only while the page is
 * visible.
 */
#include "Controller/User/OthersInfoViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/ScreenMetrics.h"
#include "Common/ShownNumber.h"
#include "Common/Zun_Application.h"
#include "Controller/Dynamic/DynamicCommentHost.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Controller/SNS/ChatViewController.h"
#include "Controller/User/MyFollowsOrFansViewController.h"
#include "Model/Dynamic/DynamicObject.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Game/HotUserItem.h"
#include "Model/User/AddressFriendsItem.h"
#include "Model/User/FriendsItem.h"
#include "Model/User/Photo.h"
#include "Model/User/UserInfoObject.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/DynamicCell.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/MyGameListCell.h"
#include "View/Cell/VideoListCell.h"
#include "View/CustomView/BigPhotoView.h"
#include "View/CustomView/TabSegmentControl.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TileScrollView.h"

#include <algorithm>

namespace zun {

namespace {

// The colour of the selected segment's title and of the follow button's title in the bottom bar.
const kit::Color kOthersAccent = kit::Color::rgb255(154, 26, 17);
// The header is 138 high without photos and 138 + 65 = 203 with them; the strip starts at y 138,
// right under the head part.
constexpr double kOthersHeaderHeight = 138;
constexpr double kOthersStripHeight = 65;
// The photo tiles' side. The photo inside a tile is inset 2.5 on each side, so it is 50 square.
constexpr double kPhotoSide = 55;
constexpr double kSectionHeight = 43;
constexpr double kOthersBarHeight = 44;
// Marks the value label added to each new profile cell, so a reused cell can find it again by tag.
constexpr int kValueTag = 296;
// One reuse identifier per cell class, so a dequeued cell always casts to the class its segment
// expects.
const std::string kDynamicCell = "Cell";
const std::string kOthersVideoCell = "VideoCell";
const std::string kOthersGameCell = "GameCell";
const std::string kOthersProfileCell = "ProfileCell";

// A null list or a list without a body counts as 0 entries, so a failed or missing answer reads as
// an empty list everywhere.
template<typename List> int othersCountOf(const std::shared_ptr<List>& list)
{
    return list && list->body ? static_cast<int>(list->body->size()) : 0;
}

// A row outside 0..count-1, including any row of a null list, yields a value-initialised item,
// which is null for the pointer items used here; callers test the result before using it.
template<typename List> auto othersItemAt(const std::shared_ptr<List>& list, int row)
{
    using Item = typename std::decay_t<decltype(*list->body)>::value_type;
    if (row < 0 || row >= othersCountOf(list))
        return Item {};
    return (*list->body)[static_cast<std::size_t>(row)];
}

// Appends the items of a later accepted page to the list, or makes the answer the list.
template<typename List> void applyPage(std::shared_ptr<List>& list, const std::shared_ptr<List>& answer, int page)
{
    // Only answers with code 1 change the list; a null or failed answer leaves what is already
    // shown.
    if (answer && answer->code == 1)
        PageSequence::keep(list, answer, page);
}

}

// The nine profile row titles, in the same order as the cases 0 to 8 of getCellInfoWithIndexRow.
const std::array<const char*, 9> OthersInfoViewController::kTitleList
    = { "Zun号", "性别", "个性签名", "城市", "职业", "公司", "注册时间", "兴趣爱好", "个人说明" };

std::shared_ptr<OthersInfoViewController> OthersInfoViewController::create()
{
    return kit::ViewController::make<OthersInfoViewController>();
}

OthersInfoViewController::~OthersInfoViewController()
{
    // Pairs with the addMessageKVO made in viewDidLoad.
    removeMessageKVO();
}

void OthersInfoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // The title comes from the nickname the opener set, since the profile has not arrived yet.
    setNavigationBarTitle(m_nickname);
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();

    // Weak, so the comment host's list reader does not keep this controller alive.
    std::weak_ptr<OthersInfoViewController> weak = self<OthersInfoViewController>();
    DynamicCommentHost::Style style;
    style.commentNeedsLogin = true;
    style.replyPlaceholderPrefix = "回复";
    style.scrollsShortListToTop = false;
    style.offsetNotBelowZero = false;
    // The reader is called each time the host needs the dynamics, so it sees pages appended later;
    // it returns null while no dynamics are loaded.
    m_commentHost = DynamicCommentHost::create(
        self<OthersInfoViewController>(), style, [weak]() -> std::vector<std::shared_ptr<DynamicItem>>* {
            auto strong = weak.lock();
            if (!strong || !strong->m_dynamicObj || !strong->m_dynamicObj->body)
                return nullptr;
            return &*strong->m_dynamicObj->body;
        });
    // Asked last, after the comment host exists, because building the page calls
    // m_commentHost->addInputField.
    getUserInfo();
}

void OthersInfoViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // The host listens only while the page is on screen; viewWillDisappear removes the
    // notification again.
    m_commentHost->addNotification();
    // Redraws the dynamics or videos already loaded each time the page shows again.
    if ((m_dynamicObj || m_videoObj) && baseTableView())
        baseTableView()->reloadData();
}

void OthersInfoViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    m_commentHost->removeNotification();
}

bool OthersInfoViewController::followed() const
{
    // Without a loaded profile the user counts as not followed; otherwise only rela values 1 and 3
    // count as followed.
    if (!m_userInfoObj || !m_userInfoObj->body)
        return false;
    return m_userInfoObj->body->rela == 1 || m_userInfoObj->body->rela == 3;
}

// The profile.

void OthersInfoViewController::getUserInfo()
{
    // value is the viewed user; other_value is the signed-in user's id, or empty when nobody is
    // signed in.
    auto url = Endpoints::url(Endpoints::kUserInfo,
        { { "value", m_uid }, { "other_value", Zun_Application::sharedApplication().userid().value_or("") } });
    std::weak_ptr<OthersInfoViewController> weak = self<OthersInfoViewController>();
    // The answer holds only a weak reference, so an answer that comes after the page is gone does
    // nothing.
    request<UserInfoObject>(url, std::nullopt, [weak](kit::Result<std::shared_ptr<UserInfoObject>> answer) {
        auto strong = weak.lock();
        if (!strong || !answer || (*answer)->code != 1 || !(*answer)->body)
            return; // the error text is shown; the page stays empty
        strong->didLoadProfile(*answer);
    });
}

void OthersInfoViewController::didLoadProfile(const std::shared_ptr<UserInfoObject>& profile)
{
    // Later profile answers are dropped, so the table, bar and headers are never added twice.
    if (m_userInfoObj)
        return; // the page is built once
    m_userInfoObj = profile;
    // The table has to exist first: addBottomView returns without a table, and setTableHeadView
    // and the reload use baseTableView.
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    addBottomView();
    m_commentHost->addInputField();
    setTableHeadView();
    initSectionHeadView();
    baseTableView()->reloadData();
}

void OthersInfoViewController::setTableHeadView()
{
    const auto& body = m_userInfoObj->body;
    const double width = screenSize().width;
    // For example, on a 375-wide screen with photos the header is 375 by 203; without photos it is
    // 375 by 138.
    m_tableHead = kit::View::create(
        { 0, 0, width, body->photos ? kOthersHeaderHeight + kOthersStripHeight : kOthersHeaderHeight });
    m_tableHead->setClipsToBounds(true);

    // The blurred background: the head picture arrives through the picture caches, is
    // blurred on a background queue, and only the blurred copy comes back to the header.
    m_blurSource = kit::ImageView::create();
    // Weak, so a picture or blur that finishes after the header is gone is dropped.
    std::weak_ptr<kit::View> weakHead = m_tableHead;
    const std::string face = body->userface.value_or("");
    // Without a head picture no request is made and the header keeps its default background.
    if (!face.empty()) {
        RemoteImage::setImageWithURLRequest(m_blurSource, RemoteImageRequest::forURL(kit::percentEscapeURL(face)),
            nullptr,
            [weakHead](const RemoteImageRequest&, const std::optional<kit::HttpResponse>&,
                const std::shared_ptr<kit::Image>& picture) {
                if (!picture)
                    return;
                // The picture is handed on as const, since the background queue only reads it to
                // make the blurred copy.
                std::shared_ptr<const kit::Image> source = picture;
                kit::BackgroundQueue::async([weakHead, source] {
                    auto blurred = ImageTools::getBlurredScreenshotFromImage(source, 3);
                    if (!blurred)
                        return;
                    // Back on the main queue, because the header's background may only be set
                    // there.
                    kit::MainQueue::async([weakHead, blurred] {
                        if (auto head = weakHead.lock())
                            head->setBackgroundColor(kit::Color::patternImage(blurred));
                    });
                });
            });
    }
    // The strip is added only when photos exist, which matches the taller header height chosen
    // above.
    if (body->photos)
        initPhotos();
    baseTableView()->setTableHeaderView(m_tableHead);
    initHead();
}

void OthersInfoViewController::initHead()
{
    const auto& body = *m_userInfoObj->body;
    // The head picture fills x 20 to 120, so the text lines start at x 150, 30 points to its
    // right.
    auto head = UserHeadView::create({ 20, 19, 100, 100 }, UserHeadView::Large);
    head->setHeadImageWithUrl(body.userface);
    head->setUserInteractionEnabled(false);
    m_tableHead->addSubview(head);

    auto black = kit::Color::black();
    // The long lines are 180 wide where the screen has room for it, and end 10 points before
    // its right edge otherwise; a longer text ends in an ellipsis there.
    const double longWidth = std::min(180.0, screenSize().width - 150 - 10);
    m_tableHead->addSubview(
        CustomTools::allocLabelWithFrame({ 150, 25, longWidth, 20 }, 0, 14, body.nickname.value_or(""), black));
    // The second line shows age and star joined by a slash; a missing value leaves its side empty.
    m_tableHead->addSubview(CustomTools::allocLabelWithFrame(
        { 150, 45, 100, 20 }, 0, 14, body.age.value_or("") + "/" + body.star.value_or(""), black));
    // The third line is the readable distance, a bar, then the converted create time.
    m_tableHead->addSubview(CustomTools::allocLabelWithFrame({ 150, 65, longWidth, 20 }, 0, 14,
        CustomTools::getReadableDistance(body.distance) + " | "
            + CustomTools::convertTimeStamp(body.create_time.value_or("")),
        black));

    // The follows title has no blank before the count, while its width is measured with one.
    const double followsWidth
        = CustomTools::getSizeWithText("关注 " + ShownNumber::count(body.follows_count), 14).width;
    // The button is as wide as its measured title and opens the list of users this user follows.
    auto follows = CustomTools::allocButtonWithFrame({ 150, 85, followsWidth, 40 }, nullptr, nullptr,
        self<OthersInfoViewController>(), &OthersInfoViewController::others_followsClicked,
        "关注" + ShownNumber::count(body.follows_count), black, 14);
    m_tableHead->addSubview(follows);

    // The divider sits 5 points right of the follows button, and the fans button starts 5 points
    // right of the divider: a follows button ending at x 210 puts the divider at 215 and the fans
    // button at 221.
    auto line = kit::View::create({ follows->frame().maxX() + 5, 100, 1, 10 });
    line->setBackgroundColor(black);
    m_tableHead->addSubview(line);

    const std::string fansTitle = "粉丝 " + ShownNumber::count(body.fans_count);
    auto fans = CustomTools::allocButtonWithFrame(
        { line->frame().maxX() + 5, 85, CustomTools::getSizeWithText(fansTitle, 14).width, 40 }, nullptr, nullptr,
        self<OthersInfoViewController>(), &OthersInfoViewController::others_fansClicked, fansTitle, black, 14);
    m_tableHead->addSubview(fans);
}

void OthersInfoViewController::initPhotos()
{
    // Called only when photos is set, so the count can be read directly.
    const std::size_t count = m_userInfoObj->body->photos->size();
    const double width = screenSize().width;
    // The strip's pattern background shows behind the clear scroll view that holds the tiles.
    auto strip = kit::View::create({ 0, kOthersHeaderHeight, width, kOthersStripHeight });
    strip->setBackgroundColor(kit::Color::patternImage(CustomTools::getLocalImageWithName("user_photos_bg")));
    m_tableHead->addSubview(strip);
    m_photoScroll = kit::TileScrollView::create({ 0, 0, width, kOthersStripHeight });
    m_photoScroll->setBackgroundColor(kit::Color::clear());
    m_photoScroll->setShowsHorizontalScrollIndicator(false);
    strip->addSubview(m_photoScroll);

    // Five photos fill the strip's width with a gap before each, and the next five follow
    // one strip width further, so photo i starts at gap + (gap + side) * i.
    const double gap = (width - 275) / 5;
    // Tiles are centred vertically: (65 - 55) / 2 = 5 from the strip's top, one tile step of gap +
    // 55 apart.
    m_photoScroll->setTileLayout(
        kit::Point { gap, (kOthersStripHeight - kPhotoSide) / 2 }, gap + kPhotoSide, { kPhotoSide, kPhotoSide });
    m_photoScroll->setTileMaker(
        kit::TileKeeper::makerFor(self<OthersInfoViewController>(), &OthersInfoViewController::photoTile));
    // With gap 20 and 7 photos the content is 20 + 7 × 75 = 545 wide, so the last tile ends 20
    // points before the right end.
    m_photoScroll->setContentSize({ gap + static_cast<double>(count) * (gap + kPhotoSide), kOthersStripHeight });
    m_photoScroll->setContentOffset({ 0, 0 });
    // Tiles are made and reused through photoTile, one for each photo index.
    m_photoScroll->reloadTiles(count);
}

std::shared_ptr<kit::View> OthersInfoViewController::photoTile(std::size_t index, std::shared_ptr<kit::View> reused)
{
    // A tile as on the own photo wall: the frame picture with the photo inside it.
    auto tile = std::dynamic_pointer_cast<kit::ImageView>(reused);
    // A reused view is kept only if it is an image view whose first subview is the inner image
    // view; anything else gets a new tile.
    auto picture = tile && !tile->subviews().empty()
        ? std::dynamic_pointer_cast<kit::ImageView>(tile->subviews().front())
        : nullptr;
    if (!picture) {
        tile = kit::ImageView::create({ 0, 0, kPhotoSide, kPhotoSide });
        tile->setImage(CustomTools::getLocalImageWithName("user_photo"));
        tile->setUserInteractionEnabled(true);
        picture = kit::ImageView::create({ 2.5, 2.5, 50, 50 });
        picture->setContentMode(kit::ViewContentMode::ScaleAspectFit);
        picture->setUserInteractionEnabled(true);
        tile->addSubview(picture);
        // The tile's tag names the photo it shows now.
        auto tap = kit::TapGestureRecognizer::create();
        std::weak_ptr<OthersInfoViewController> weak = self<OthersInfoViewController>();
        // The tile's tag is read when the tap happens, so a reused tile opens the photo it shows
        // at that moment.
        tap->addAction([weak](kit::GestureRecognizer& recognizer) {
            auto strong = weak.lock();
            auto tapped = recognizer.view();
            if (strong && tapped)
                strong->photoAction(tapped->tag());
        });
        tile->addGestureRecognizer(tap);
    }
    tile->setTag(static_cast<int>(index));
    std::shared_ptr<Photo> photo;
    // The index is checked against the current photo list; an index past its end gets an empty
    // address, which clears the reused picture.
    if (m_userInfoObj && m_userInfoObj->body && m_userInfoObj->body->photos
        && index < m_userInfoObj->body->photos->size())
        photo = (*m_userInfoObj->body->photos)[index];
    RemoteImage::setImageOfReusedViewWithURL(picture, photo ? BigPhotoView::loadAddress(*photo) : std::string {});
    return tile;
}

void OthersInfoViewController::photoAction(int index)
{
    // Without a profile there are no photos to show, so the tap does nothing.
    if (!m_userInfoObj || !m_userInfoObj->body)
        return;
    // The browser gets the whole photo list with the tapped index and is laid over the full
    // screen.
    auto browser = BigPhotoView::create(m_userInfoObj->body->photos, index);
    browser->setFrame(kit::Screen::mainScreen().bounds());
    view()->addSubview(browser);
}

// The segments.

void OthersInfoViewController::initSectionHeadView()
{
    const auto& body = *m_userInfoObj->body;
    const double width = screenSize().width;
    m_sectionHead = kit::View::create({ 0, 0, width, kSectionHeight });
    m_sectionHead->setBackgroundColor(kit::Color::whiteColor());
    // The counts in the segment titles come from the profile as loaded and are not updated by the
    // pages loaded later.
    m_segment = TabSegmentControl::create({ "资料详情", "动态(" + ShownNumber::count(body.dync_count) + ")",
        "视频(" + ShownNumber::count(body.video_count) + ")", "在玩(" + ShownNumber::count(body.game_count) + ")" });
    m_segment->setFrame({ 0, 0, width, kSectionHeight });
    m_segment->setBackgroundColor(kit::Color::whiteColor());
    m_segment->setColorSeparator(kit::Color::rgb255(231, 231, 231));
    m_segment->setFont(kit::Font::systemFont(17));
    m_segment->setSelectedItemColor(kOthersAccent);
    m_segment->setUnselectedItemColor(kit::Color::black());
    // Each change of segment runs selectedSegmentAction, which switches the rows shown.
    m_segment->addTarget(self<OthersInfoViewController>(), &OthersInfoViewController::selectedSegmentAction,
        kit::ControlEvent::ValueChanged);
    m_sectionHead->addSubview(m_segment);
    auto line = kit::ImageView::create({ 0, kSectionHeight - 1, width, 1 });
    line->setImage(ImageTools::imageLineWithColor(kit::Color::rgb255(219, 219, 219)));
    m_sectionHead->addSubview(line);
    // The page opens on the profile details.
    m_segment->setSelectedSegmentIndex(kProfile);
}

void OthersInfoViewController::selectedSegmentAction(kit::Control& sender)
{
    // Only a segment control sender counts, and nothing happens before the table exists.
    auto segment = dynamic_cast<TabSegmentControl*>(&sender);
    auto table = baseTableView();
    if (!segment || !table)
        return;
    m_othersInfoType = segment->selectedSegmentIndex();
    const auto lines = kit::TableViewCellSeparatorStyle::SingleLine;
    switch (m_othersInfoType) {
    case kDynamics:
        // A first visit resets the page sequence to page one and asks for it; later visits show
        // the list already loaded.
        if (!m_dynamicObj) {
            (void)m_dynamicPages.firstPage();
            getDynamic();
        }
        // Dynamics rows draw without separators; every other segment uses single lines.
        table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        break;
    case kVideos:
        table->setSeparatorStyle(lines);
        if (!m_videoObj) {
            (void)m_videoPages.firstPage();
            getUploadVideo();
        }
        break;
    case kGames:
        table->setSeparatorStyle(lines);
        // Games come in one request with no paging; after a failed answer the list stays null and
        // the next visit asks again.
        if (!m_gameObj)
            getMyGames();
        break;
    default:
        table->setSeparatorStyle(lines);
        break;
    }
    // The footer is set before the reload, so it matches the segment now shown.
    updateFooter();
    table->reloadData();
}

void OthersInfoViewController::updateFooter()
{
    // Only dynamics and videos have more pages; the profile and games segments never show the
    // footer.
    bool more = false;
    if (m_othersInfoType == kDynamics)
        more = m_dynamicObj && m_dynamicPages.hasMorePages();
    else if (m_othersInfoType == kVideos)
        more = m_videoObj && m_videoPages.hasMorePages();
    if (more)
        addRefreshTableFootView();
    else
        removeRefreshTableFootView();
}

void OthersInfoViewController::getDynamic()
{
    // The page asked for travels with the request, so the answer is matched to its own page.
    const auto asked = m_dynamicPages.currentPage();
    auto url = Endpoints::url(Endpoints::kOwnerDync,
        { { "uid", m_uid }, { "page", std::to_string(asked.number) }, { "limit", std::to_string(kPageSize) } });
    std::weak_ptr<OthersInfoViewController> weak = self<OthersInfoViewController>();
    request<DynamicObject>(url, std::nullopt, [weak, asked](kit::Result<std::shared_ptr<DynamicObject>> answer) {
        auto strong = weak.lock();
        if (!strong)
            return;
        // A failed request counts as a page with 0 entries, and the sequence is still told of it.
        std::shared_ptr<DynamicObject> model = answer ? *answer : nullptr;
        // An answer for a list asked for again since is dropped; the others are kept in
        // page order.
        strong->m_dynamicPages.didLoadPage(asked, static_cast<std::size_t>(othersCountOf(model)), [weak, asked, model] {
            if (auto screen = weak.lock()) {
                // Runs when the sequence releases this page; applyPage ignores answers without
                // code 1.
                applyPage(screen->m_dynamicObj, model, asked.number);
                screen->listDidChange();
            }
        });
    });
}

void OthersInfoViewController::getUploadVideo()
{
    // The same paging as the dynamics, with the videos' own sequence and list.
    const auto asked = m_videoPages.currentPage();
    auto url = Endpoints::url(Endpoints::kMyVideo,
        { { "uid", m_uid }, { "page", std::to_string(asked.number) }, { "limit", std::to_string(kPageSize) } });
    std::weak_ptr<OthersInfoViewController> weak = self<OthersInfoViewController>();
    request<VideoObject>(url, std::nullopt, [weak, asked](kit::Result<std::shared_ptr<VideoObject>> answer) {
        auto strong = weak.lock();
        if (!strong)
            return;
        std::shared_ptr<VideoObject> model = answer ? *answer : nullptr;
        strong->m_videoPages.didLoadPage(asked, static_cast<std::size_t>(othersCountOf(model)), [weak, asked, model] {
            if (auto screen = weak.lock()) {
                applyPage(screen->m_videoObj, model, asked.number);
                screen->listDidChange();
            }
        });
    });
}

// Called after each applied page: the footer may go away once the last page is in, and the rows
// are redrawn.
void OthersInfoViewController::listDidChange()
{
    updateFooter();
    if (auto table = baseTableView())
        table->reloadData();
}

void OthersInfoViewController::getMyGames()
{
    // Only the uid is sent; the whole games list comes in one answer.
    auto url = Endpoints::url(Endpoints::kUserPlayGames, { { "uid", m_uid } });
    std::weak_ptr<OthersInfoViewController> weak = self<OthersInfoViewController>();
    request<HotGameObject>(url, std::nullopt, [weak](kit::Result<std::shared_ptr<HotGameObject>> answer) {
        auto strong = weak.lock();
        // Answers without code 1 are dropped, so m_gameObj stays as it was.
        if (!strong || !answer || (*answer)->code != 1)
            return;
        strong->m_gameObj = *answer;
        if (strong->baseTableView())
            strong->baseTableView()->reloadData();
    });
}

// Only the segment on screen advances, and only once its first page is in and the sequence has
// pages left.
void OthersInfoViewController::loadmoreData()
{
    if (m_othersInfoType == kDynamics && m_dynamicObj && m_dynamicPages.hasMorePages()) {
        (void)m_dynamicPages.nextPage();
        getDynamic();
    } else if (m_othersInfoType == kVideos && m_videoObj && m_videoPages.hasMorePages()) {
        (void)m_videoPages.nextPage();
        getUploadVideo();
    }
}

// Following.

void OthersInfoViewController::addBottomView()
{
    const auto size = screenSize();
    auto table = baseTableView();
    // The bar belongs to the built page: a follow answered before the profile made the
    // table has written its state into the list entry, and the bar is built from it later.
    if (!table)
        return;
    // The bar is made once; the table is shortened by the bar's 44 only on that first pass, so
    // later rebuilds keep its height.
    if (!m_bottom) {
        auto frame = table->frame();
        frame.size.height -= kOthersBarHeight;
        table->setFrame(frame);
        m_bottom = kit::ImageView::create({ 0, size.height - kOthersBarHeight, size.width, kOthersBarHeight });
        m_bottom->setBackgroundColor(kit::Color::black().withAlpha(0.8));
        m_bottom->setUserInteractionEnabled(true);
        view()->addSubview(m_bottom);
    }
    // The subviews are copied first, so removing them does not change the list being walked.
    for (auto subviews = m_bottom->subviews(); const auto& subview : subviews)
        subview->removeFromSuperview();
    auto screen = self<OthersInfoViewController>();
    const auto white = kit::Color::whiteColor();
    // Followed: one full-width chat button and the navigation bar's add button.
    if (followed()) {
        m_bottom->addSubview(CustomTools::allocButtonWithFrame({ 0, 0, size.width, kOthersBarHeight }, nullptr, nullptr,
            screen, &OthersInfoViewController::beginChat, "对话", white, 17));
        addNavBarAddButton();
        return;
    }
    // Not followed: chat on the left half and follow on the right half.
    const double half = size.width / 2;
    m_bottom->addSubview(CustomTools::allocButtonWithFrame({ 0, 0, half, kOthersBarHeight }, nullptr, nullptr, screen,
        &OthersInfoViewController::beginChat, "对话", white, 17));
    auto divider = kit::View::create({ 160, 10, 1, 24 });
    divider->setBackgroundColor(kit::Color::rgb255(231, 231, 231));
    m_bottom->addSubview(divider);
    m_bottom->addSubview(CustomTools::allocButtonWithFrame({ half, 0, half, kOthersBarHeight }, nullptr, nullptr,
        screen, &OthersInfoViewController::followAction, "关注", kOthersAccent, 17));
}

// Writes the state into the profile and into each list entry this page was given, so the list that
// opened the page can redraw it; the address entry keeps a signed field.
void OthersInfoViewController::setFollowState(std::uint32_t rela)
{
    if (m_userInfoObj && m_userInfoObj->body)
        m_userInfoObj->body->rela = rela;
    if (m_friendsItem)
        m_friendsItem->rela = rela;
    if (m_hotuserItem)
        m_hotuserItem->is_follow = rela;
    if (m_addressItem)
        m_addressItem->rela = static_cast<std::int32_t>(rela);
}

// When followUid calls back, the state becomes 1 and the bar is rebuilt in its followed form.
void OthersInfoViewController::followAction()
{
    std::weak_ptr<OthersInfoViewController> weak = self<OthersInfoViewController>();
    followUid(m_uid, 1, [weak] {
        if (auto strong = weak.lock()) {
            strong->setFollowState(1);
            strong->addBottomView();
        }
    });
}

// When followUid calls back, the state becomes 0 and the bar gets its follow button back.
void OthersInfoViewController::cancelfollow()
{
    std::weak_ptr<OthersInfoViewController> weak = self<OthersInfoViewController>();
    followUid(m_uid, 0, [weak] {
        if (auto strong = weak.lock()) {
            strong->setFollowState(0);
            strong->addBottomView();
            // addBottomView only adds the navigation add button and never removes it, so the
            // unfollow path removes it here.
            strong->removeNavAddButton();
        }
    });
}

void OthersInfoViewController::addAction()
{
    // The sheet is made once and shown again on later taps.
    if (!m_unfollowSheet) {
        m_unfollowSheet = kit::ActionSheet::create("取消关注?",
            std::static_pointer_cast<kit::ActionSheetDelegate>(self<OthersInfoViewController>()), "取消", "取消关注");
        // The tag lets clickedButtonAtIndex tell this sheet from the comment host's sheet.
        m_unfollowSheet->setTag(kUnfollowSheetTag);
    }
    m_unfollowSheet->showInView(view());
}

void OthersInfoViewController::clickedButtonAtIndex(kit::ActionSheet& actionSheet, long buttonIndex)
{
    // The delete-comment sheet answers to the comment host; this is the unfollow sheet.
    if (actionSheet.tag() == kUnfollowSheetTag && buttonIndex == 0)
        cancelfollow();
}

// Chat and the counts.

void OthersInfoViewController::beginChat()
{
    auto& app = Zun_Application::sharedApplication();
    // Chat needs a signed-in user; otherwise the login page is shown and nothing is pushed.
    if (!app.isLogin()) {
        presentLoginVC();
        return;
    }
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Finds this page in the navigation stack to look at the controller just under it.
    const auto& stack = navigation->viewControllers();
    auto here = std::find(stack.begin(), stack.end(), self<kit::ViewController>());
    if (here != stack.end() && here != stack.begin()
        && std::dynamic_pointer_cast<ChatViewController>(*std::prev(here))) {
        returnAction(); // opened from that chat: back to it rather than a second one
        return;
    }
    auto chat = ChatViewController::create();
    // The chat's title, the "to" of what is sent from it and the partner it adds to the
    // conversations all come from the profile; before it arrives, from what the opener gave.
    const auto& body = m_userInfoObj ? m_userInfoObj->body : nullptr;
    // Uses the profile's uid and nickname when present, else the uid and nickname the opener set.
    chat->setUid(body && body->uid ? body->uid : std::optional<std::string>(m_uid));
    chat->setNickname(body && body->nickname ? body->nickname : std::optional<std::string>(m_nickname));
    chat->setUserface(body ? body->userface : std::nullopt);
    // Messages already kept for this uid are put into the new chat's list before it is shown.
    if (auto cached = app.messageDict().find(m_uid); cached != app.messageDict().end())
        chat->messageList().insert(chat->messageList().end(), cached->second.begin(), cached->second.end());
    chat->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(chat, true);
}

void OthersInfoViewController::others_followsClicked()
{
    // Type 1 lists the users this user follows.
    pushFollowList(1);
}

void OthersInfoViewController::others_fansClicked()
{
    // Type 2 lists the users who follow this user.
    pushFollowList(2);
}

void OthersInfoViewController::pushFollowList(int type)
{
    std::weak_ptr<OthersInfoViewController> weak = self<OthersInfoViewController>();
    // The list opens only for a signed-in user, and only while this page still has a navigation
    // controller.
    checkWhetherLoginWithBlock([weak, type] {
        auto strong = weak.lock();
        if (!strong || !strong->navigationController())
            return;
        auto list = MyFollowsOrFansViewController::create();
        list->setType(type);
        list->setUid(strong->m_uid);
        list->setHidesBottomBarWhenPushed(true);
        strong->navigationController()->pushViewController(list, true);
    });
}

// The table.

std::string OthersInfoViewController::getCellInfoWithIndexRow(int row) const
{
    // Without a profile every row's value is empty.
    if (!m_userInfoObj || !m_userInfoObj->body)
        return {};
    const auto& body = *m_userInfoObj->body;
    switch (row) {
    case 0:
        return body.zuno_no.value_or("");
    case 1:
        return body.sex.value_or("");
    case 2:
        return body.signature.value_or("");
    case 3:
        return body.address.value_or("");
    case 4:
        return body.job.value_or("");
    case 5:
        return body.company.value_or("");
    case 6:
        // The create time is shown as a date; without one the row is empty.
        return body.create_time ? CustomTools::showYearMonthDayWithTimeStamp(*body.create_time) : std::string();
    case 7:
        return body.like.value_or("");
    case 8:
        return body.remark.value_or("");
    default:
        return {};
    }
}

double OthersInfoViewController::profileRowHeight(int row) const
{
    // Measured at the value label's width of 200 with its 14-point font, so the row grows with the
    // text's line count.
    const double measured
        = CustomTools::getSizeWithText(getCellInfoWithIndexRow(row), { 200, screenSize().height }, 14).height();
    // For example, a one-line value measuring 17 high gives a row of 17 + 40 - 16.7 = 40.3.
    return measured + 40 - 16.7;
}

int OthersInfoViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // The profile segment shows its nine rows only once the profile is loaded.
    switch (m_othersInfoType) {
    case kDynamics:
        return othersCountOf(m_dynamicObj);
    case kVideos:
        return othersCountOf(m_videoObj);
    case kGames:
        return othersCountOf(m_gameObj);
    default:
        return m_userInfoObj ? static_cast<int>(kTitleList.size()) : 0;
    }
}

std::optional<double> OthersInfoViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    switch (m_othersInfoType) {
    case kDynamics:
        // Each dynamic's height is worked out from its item; a row with no item gets 0.
        if (auto item = othersItemAt(m_dynamicObj, indexPath.row))
            return DynamicCell::getCellHeightWithDynamicItem(*item);
        return 0;
    case kVideos:
        return VideoListCell::kRowHeight;
    case kGames:
        // Game rows have a fixed height of 75.
        return 75;
    default:
        return profileRowHeight(indexPath.row);
    }
}

std::optional<double> OthersInfoViewController::estimatedHeightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    // The user's dynamics may be many; their texts are measured as their rows come near
    // the screen. The other segments are short or of fixed heights.
    if (m_othersInfoType != kDynamics)
        return std::nullopt;
    // A row with no item gets an estimate of 0.
    auto item = othersItemAt(m_dynamicObj, indexPath.row);
    return item ? DynamicCell::estimatedCellHeightWithDynamicItem(*item) : 0;
}

std::optional<double> OthersInfoViewController::heightForHeaderInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return kSectionHeight;
}

std::shared_ptr<kit::View> OthersInfoViewController::viewForHeaderInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // The same section header view is returned every time, so the segment keeps its selection
    // across reloads.
    return m_sectionHead;
}

std::shared_ptr<kit::TableViewCell> OthersInfoViewController::profileCell(kit::TableView& tableView, int row)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kOthersProfileCell);
    if (!cell) {
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Value1, kOthersProfileCell);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        // The value label starts at x 100 and is 200 wide, the same width profileRowHeight
        // measures with.
        auto value = CustomTools::allocLabelWithFrame({ 100, 0, 200, 44 }, 0, 14, {}, kit::Color::white(0.5));
        value->setTag(kValueTag);
        value->setAutoresizingMask(kit::View::FlexibleHeight);
        cell->contentView()->addSubview(value);
    }
    // A row outside the title list gets an empty title.
    cell->textLabel()->setText(row >= 0 && row < static_cast<int>(kTitleList.size()) ? kTitleList[row] : "");
    if (auto value = std::dynamic_pointer_cast<kit::Label>(cell->contentView()->viewWithTag(kValueTag))) {
        // As high as the row is now: its flexible height takes it to the new row's height
        // when the table gives the row that height.
        value->setFrame({ 100, 0, 200, cell->contentView()->bounds().height() });
        value->setText(getCellInfoWithIndexRow(row));
    }
    return cell;
}

std::shared_ptr<kit::TableViewCell> OthersInfoViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    const int row = indexPath.row;
    switch (m_othersInfoType) {
    case kDynamics: {
        auto cell = std::dynamic_pointer_cast<DynamicCell>(tableView.dequeueReusableCellWithIdentifier(kDynamicCell));
        if (!cell) {
            cell = DynamicCell::create(kit::TableViewCellStyle::Default, kDynamicCell);
            cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
            // The comment target is added only to new cells, so a reused cell never gets it twice.
            cell->comment()->addTarget(self<OthersInfoViewController>(), &OthersInfoViewController::commentAction,
                kit::ControlEvent::TouchUpInside);
        }
        // The comment button's tag is the row, which tells the comment host which dynamic was
        // tapped.
        cell->comment()->setTag(row);
        // The cell also gets its row and the list's count.
        cell->updateCellWithDynamicItem(othersItemAt(m_dynamicObj, row), static_cast<std::size_t>(row),
            static_cast<std::size_t>(othersCountOf(m_dynamicObj)));
        return cell;
    }
    case kVideos: {
        auto cell
            = std::dynamic_pointer_cast<VideoListCell>(tableView.dequeueReusableCellWithIdentifier(kOthersVideoCell));
        if (!cell)
            cell = VideoListCell::create(kit::TableViewCellStyle::Default, kOthersVideoCell);
        cell->updateCellInfoWithItem(othersItemAt(m_videoObj, row));
        return cell;
    }
    case kGames: {
        auto cell
            = std::dynamic_pointer_cast<MyGameListCell>(tableView.dequeueReusableCellWithIdentifier(kOthersGameCell));
        if (!cell) {
            cell = MyGameListCell::create(kit::TableViewCellStyle::Default, kOthersGameCell);
            // The accessory is set once, on new game cells only.
            CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
        }
        cell->updateCellWithGameItem(othersItemAt(m_gameObj, row));
        return cell;
    }
    default:
        return profileCell(tableView, row);
    }
}

void OthersInfoViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    // The selection is cleared at once, so no row stays highlighted.
    tableView.deselectRowAtIndexPath(indexPath, false);
    if (m_othersInfoType == kVideos) {
        // Choosing the row opens the same video page as tapping its thumbnail.
        if (auto cell = std::dynamic_pointer_cast<VideoListCell>(tableView.cellForRowAtIndexPath(indexPath)))
            cell->gameVideo()->touchesEnded({}, nullptr);
    } else if (auto game = m_othersInfoType == kGames ? othersItemAt(m_gameObj, indexPath.row) : nullptr;
               game && navigationController()) {
        auto detail = GameStoreViewController::create();
        detail->setGame(game);
        detail->setHidesBottomBarWhenPushed(true);
        navigationController()->pushViewController(detail, true);
    }
}

void OthersInfoViewController::commentAction(kit::Control& sender)
{
    // Comment taps on dynamics rows go to the comment host.
    m_commentHost->commentAction(sender);
}

void OthersInfoViewController::commentGestureRegAction(CommentLabel& line)
{
    // Taps on a comment line are handled by the comment host too.
    m_commentHost->commentGestureRegAction(line);
}

}
