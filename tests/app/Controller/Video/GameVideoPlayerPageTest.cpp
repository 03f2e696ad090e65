// The video page against the stand-in server: the detail and the header it builds, when
// playback starts, the three lists, the watch history, the viewer's actions with the
// server accepting and refusing them, the login gate, answers that come too late for the
// video shown, and full screen when the device turns.

#include "Category/DateTools.h"
#include "Common/CustomTools.h"
#include "Common/Zun_Application.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "Model/Game/GameItem.h"
#include "Model/Record/HistoryObject.h"
#include "Model/Video/CollectionItem.h"
#include "Model/Video/VideoAuthor.h"
#include "Model/Video/VideoCommentObject.h"
#include "Model/Video/VideoDetailBody.h"
#include "Model/Video/VideoDetailObject.h"
#include "Model/Video/VideoItem.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/PeopleListCell.h"
#include "View/CustomView/ShareView.h"
#include "View/CustomView/TabSegmentControl.h"
#include "View/Player/ZunMoviePlayerControl.h"
#include "View/Player/ZunMoviePlayerController.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/TextLayout.h"
#include "kit/net/Reachability.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Slider.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "support/MovieMaker.h"
#include "support/ScreenFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zun::test {
namespace {

using Page = GameVideoPlayerViewController;

// The defaults describe an accepted 640×360 landscape detail that is not collected and has
// relation 0. Each test changes only the fields it needs.
struct Detail {
    int code = 1;
    int width = 640;
    int height = 360;
    int isCollect = 0;
    int rela = 0;
    std::string video = "/media/21.mp4";
};

// A code other than 1 is how a detail is refused. Width and height decide the player's
// orientation, and video is a path the page joins to the server's base address. The counts 12, 3
// and 40 make the header line "  人气:12  鲜花:3   粉丝:40".
std::string detailJson(const Detail& d)
{
    std::ostringstream json;
    json << R"({"code":)" << d.code << R"(,"body":{"title":"第一次通关","content":"从头跑到尾","length":"95",)"
         << R"("good_count":3,"view_count":12,"width":)" << d.width << R"(,"height":)" << d.height << R"(,"video":")"
         << d.video << R"(","image":"/img/21.jpg","gid":"9","game":"天天跑酷",)"
         << R"("game_img":"/img/g9.png","player_nums":88,"is_collect":)" << d.isCollect
         << R"(,"short_url":"http://s/21","user":{"uid":"5","nickname":"小明","userface":"/f/5.jpg",)"
         << R"("fans_count":40,"rela":)" << d.rela << "}}}";
    return json.str();
}

// Together with the game row, these two videos make the three rows of the "you will like" list.
constexpr const char* kVideos
    = R"({"code":1,"body":[{"vid":"31","title":"第二关","video":"/media/31.mp4","nickname":"乙","length":12},)"
      R"({"vid":"32","title":"第三关","video":"/media/32.mp4","nickname":"丙","length":20}]})";
// Row 0 is 乙 with uid 8, so a reply to it names "回复:乙" and sends touid 8.
constexpr const char* kComments = R"({"code":1,"body":[{"uid":"8","nickname":"乙","content":"好看","ctime":"1"},)"
                                  R"({"uid":"9","nickname":"丙","content":"厉害","ctime":"2"}]})";

class GameVideoPlayerPageTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The fixture starts a fresh notification centre; the keyboard listens to it again.
        kit::Keyboard::shared().reset();
    }
    // The reachability monitor is shared, and the playback tests give it a probe, so it is reset
    // here along with the keyboard.
    void TearDown() override
    {
        kit::Keyboard::shared().reset();
        kit::Reachability::shared().reset();
        ScreenFixture::TearDown();
    }

    // Pushes a new page over a bare root, as the openers do.
    std::shared_ptr<Page> open(const std::string& vid, std::optional<std::string> videoUrl = std::nullopt,
        std::shared_ptr<BaseObject> entry = nullptr)
    {
        // root is created once per test and then kept, so each later page is pushed onto the same
        // stack over the pages before it.
        if (!root)
            root = show(BaseViewController::create());
        auto page = Page::create();
        page->setVideoTitle("第一次通关");
        page->setVid(vid);
        // Without an address (nullopt), nothing plays until a detail arrives.
        page->setVideoUrl(std::move(videoUrl));
        page->setVObj(std::move(entry));
        page->setHidesBottomBarWhenPushed(true);
        root->navigationController()->pushViewController(page, true);
        pass(2);
        return page;
    }

    // Opens the page on a good detail and waits for its header.
    std::shared_ptr<Page> openWithDetail(const Detail& detail = {}, std::shared_ptr<BaseObject> entry = nullptr)
    {
        // Both answers are registered before the push. The helper waits for the segment, which is
        // built once a detail is accepted, then for the list request, and then for the parsed
        // list.
        answer("/Video/getVideoDetailAPI", detailJson(detail));
        answer("/Video/getYouWillLikeVideoAPI", kVideos);
        auto page = open("21", std::nullopt, std::move(entry));
        EXPECT_TRUE(runUntil([&] { return page->segment() != nullptr; }));
        waitForRequest("/Video/getYouWillLikeVideoAPI");
        // This wait's result is not checked here; callers check the row count themselves.
        runUntil([&] { return page->videoObj() != nullptr; });
        return page;
    }

    // Lets the push and toasts end, on whichever clock the test runs.
    void pass(double seconds)
    {
        // On the manual clock, settle moves time forward by the given seconds. The playback
        // subclass turns that clock off and runs 0.4 real seconds instead.
        if (m_useManualClock)
            settle(seconds);
        else
            runFor(0.4);
    }

    // Brings the list's first rows up under the bar, where a finger reaches them, or the
    // header back.
    void showRows(const std::shared_ptr<Page>& page, bool rowsOnTop = true)
    {
        // An offset of kHeaderHeight scrolls the header out of sight, leaving row 0 just under the
        // bar. An offset of 0 brings the header back.
        page->baseTableView()->setContentOffset({ 0, rowsOnTop ? Page::kHeaderHeight : 0 });
        window()->layoutIfNeeded();
    }
    // The reply button of a comment row.
    static std::shared_ptr<kit::Button> replyButton(const std::shared_ptr<Page>& page, int row)
    {
        // Null when the row has no cell yet or its accessory view is not a button.
        auto cell = page->baseTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0));
        return std::dynamic_pointer_cast<kit::Button>(cell ? cell->accessoryView() : nullptr);
    }

    static int rows(const std::shared_ptr<Page>& page) { return page->baseTableView()->numberOfRowsInSection(0); }

    // Counts every request to the route since the last clearRequests, not just those made since
    // the previous call.
    std::size_t sent(std::string_view action) { return server().requestsTo(apiRoute(action)).size(); }

    // Lets the answers of everything sent so far arrive.
    void drain() { runFor(0.3); }

    std::shared_ptr<BaseViewController> root;
};

// The test clock's time in whole seconds, as the history writes it.
long long stampNow()
{
    // The stamp is read as a base-10 number. strtoll gives 0 for text with no leading digits.
    return std::strtoll(DateTools::getCurrentDateTimeStampString().c_str(), nullptr, 10);
}

// A history time is that of the viewing: from the page's opening up to now. Waiting for the
// page under load lets the test's clock move on meanwhile, so no single second is certain.
testing::AssertionResult viewedSince(const std::optional<std::string>& stamp, long long opened)
{
    if (!stamp)
        return testing::AssertionFailure() << "no time";
    long long at = std::strtoll(stamp->c_str(), nullptr, 10);
    long long now = stampNow();
    // Both ends are inclusive, so a stamp equal to the opening second or to the current second
    // passes.
    if (at < opened || at > now)
        return testing::AssertionFailure() << *stamp << " is not within " << opened << " to " << now;
    return testing::AssertionSuccess();
}

TEST_F(GameVideoPlayerPageTest, AGoodDetailBuildsTheHeaderTheListAndTheHistoryRecord)
{
    signIn("7");
    answer("/Video/getVideoDetailAPI", detailJson({}));
    answer("/Video/getYouWillLikeVideoAPI", kVideos);
    long long opened = stampNow();
    auto page = open("21", server().url("/第 1.mp4"));
    // An opener's address plays at once, escaped as an address.
    ASSERT_TRUE(page->moviePlayer());
    // The opener's address is percent-encoded as UTF-8 before it reaches the player: the space
    // becomes %20 and "第" becomes its three bytes.
    const std::string escaped = server().url("/%E7%AC%AC%201.mp4");
    EXPECT_EQ(page->moviePlayer()->contentURL(), escaped);
    // Signed in, the detail request names both the video and the user.
    auto detail = waitForRequest("/Video/getVideoDetailAPI");
    EXPECT_EQ(detail.queryValue("vid"), "21");
    EXPECT_EQ(detail.queryValue("uid"), "7");

    // Waiting for the header line ensures the detail has been applied before the list is checked.
    ASSERT_TRUE(waitForText("  人气:12  鲜花:3   粉丝:40"));
    auto like = waitForRequest("/Video/getYouWillLikeVideoAPI");
    EXPECT_EQ(like.queryValue("uid"), "7");
    EXPECT_EQ(like.queryValue("vid"), "21");
    // Three rows: the game row plus the two related videos.
    ASSERT_TRUE(runUntil([&] { return rows(page) == 3; }));
    for (const char* text : { "小明", "从头跑到尾", "送花", "关注" })
        EXPECT_TRUE(findText(text)) << text;
    showRows(page);
    for (const char* text : { "天天跑酷", "第二关" })
        EXPECT_TRUE(findText(text)) << text;
    page->baseTableView()->setContentOffset({ 0, 0 });
    window()->layoutIfNeeded();
    // The detail's own video path does not replace an address given by the opener.
    EXPECT_EQ(page->moviePlayer()->contentURL(), escaped) << "the opener's address stays";
    // 640×360 is wider than it is high, which gives orientation 1. The shape test shows that
    // square and portrait give 0.
    EXPECT_EQ(page->moviePlayer()->orientation(), 1);
    EXPECT_EQ(page->gameitem()->gid, "9");
    EXPECT_EQ(page->gameitem()->player_nums, 88);

    // The header's layout: the player on top, the flower bar and the author block below it.
    const auto header = page->headerView();
    // 360 = 240 for the player + 30 for the flower bar + 90 for the author block. The author block
    // starts at 240 + 30 = 270.
    EXPECT_EQ(header->frame(), kit::Rect(0, 0, 320, 360));
    EXPECT_EQ(page->moviePlayer()->view()->frame(), kit::Rect(0, 0, 320, 240));
    // The player is the last subview, so no later sibling in the header can cover it.
    EXPECT_EQ(header->subviews().back(), page->moviePlayer()->view()) << "the player stays the topmost";
    EXPECT_EQ(page->flowerLabel()->superview()->frame(), kit::Rect(0, 240, 320, 30));
    EXPECT_EQ(page->flowerButton()->frame(), kit::Rect(280, 0, 40, 30));
    EXPECT_EQ(page->authorView()->frame(), kit::Rect(0, 270, 320, 90));
    EXPECT_EQ(page->followButton()->frame(), kit::Rect(0, 65, 70, 25));
    EXPECT_EQ(findText("小明")->frame(), kit::Rect(70, 10, 240, 20));
    EXPECT_EQ(findText("第一次通关")->frame().size.height, 44) << "the bar's title";
    EXPECT_EQ(page->sectionHead()->frame().size, kit::Size(320, 43));
    EXPECT_EQ(page->segment()->selectedSegmentIndex(), Page::kYouWillLike);
    EXPECT_TRUE(page->collectButton());
    // The collect button ends before the share button starts, so the two cannot overlap.
    EXPECT_LT(page->collectButton()->frame().maxX(), page->shareButton()->frame().minX());
    renderPNG();

    // One record per video, with the page's address and the detail's fields.
    auto history = Zun_Application::sharedApplication().readHistory();
    // The history keeps the opener's address as given, not the escaped form.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]->vid, "21");
    EXPECT_EQ(history[0]->title, "第一次通关");
    EXPECT_EQ(history[0]->videourl, server().url("/第 1.mp4"));
    EXPECT_EQ(history[0]->nickname, "小明");
    EXPECT_EQ(history[0]->gamename, "天天跑酷");
    EXPECT_EQ(history[0]->videodura, "95");
    EXPECT_EQ(history[0]->view_count, 12);
    EXPECT_EQ(history[0]->good_count, 3);
    EXPECT_TRUE(viewedSince(history[0]->lastTime, opened));

    // The same video opened again leaves one record, with the later time.
    advance(100);
    // The clock was moved forward 100 seconds, so the second viewing's time lies strictly after
    // the first one's.
    opened = stampNow();
    // Opened again without an address, the same vid replaces the earlier record. Its address
    // becomes the base address joined to the detail's video path.
    auto again = open("21");
    ASSERT_TRUE(runUntil([&] { return again->segment() != nullptr; }));
    history = Zun_Application::sharedApplication().readHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(viewedSince(history[0]->lastTime, opened));
    EXPECT_EQ(history[0]->videourl, server().baseURL() + "/media/21.mp4");
}

TEST_F(GameVideoPlayerPageTest, WithoutAnAddressPlaybackWaitsForAGoodDetailAndItsShapeTurnsThePlayer)
{
    struct Case {
        const char* name;
        int width;
        int height;
        int orientation;
    };
    // Only a width greater than the height gives orientation 1; the square case gives 0 like the
    // portrait one.
    for (const Case c :
        { Case { "landscape", 640, 360, 1 }, Case { "square", 480, 480, 0 }, Case { "portrait", 360, 640, 0 } }) {
        SCOPED_TRACE(c.name);
        server().clearRequests();
        // The detail is held until the page has been seen without it, however long the
        // page takes to come up.
        server().hold(apiRoute("/Video/getVideoDetailAPI"),
            StandInAnswer::json(detailJson({ .width = c.width, .height = c.height })));
        // A fresh page is pushed for each shape. The held detail lets the test see the page's
        // state before any detail has arrived.
        auto page = open("21");
        auto detail = waitForRequest("/Video/getVideoDetailAPI");
        EXPECT_EQ(page->moviePlayer()->contentURL(), "") << "nothing plays before the detail";
        // Signed out, the detail request leaves out uid entirely, while the list request later
        // sends uid as an empty value.
        EXPECT_FALSE(detail.queryValue("uid")) << "signed out, the detail names no user";
        server().release();
        ASSERT_TRUE(runUntil([&] { return page->segment() != nullptr; }));
        EXPECT_EQ(page->moviePlayer()->contentURL(), server().baseURL() + "/media/21.mp4");
        EXPECT_EQ(page->moviePlayer()->orientation(), c.orientation);
        EXPECT_EQ(page->videoUrl(), server().baseURL() + "/media/21.mp4");
        // Pops the page, so the next case starts from a new page over the same root.
        page->returnAction();
        settle();
    }
}

TEST_F(GameVideoPlayerPageTest, ARefusedOrFailedDetailLeavesTheBarePageWithoutHistory)
{
    struct Case {
        const char* name;
        std::function<void(HttpStandIn&)> serve;
        bool keepsAnswer;
    };
    // A refused detail is still kept on the page, but a 500 error leaves nothing. In both cases
    // the header parts are never built, no list request is sent and no history is written. The
    // share button and the single game row still appear.
    const Case cases[] = {
        { "refused",
            [](HttpStandIn& s) { s.answerJSON(apiRoute("/Video/getVideoDetailAPI"), detailJson({ .code = 0 })); },
            true },
        { "server error", [](HttpStandIn& s) { s.fail(apiRoute("/Video/getVideoDetailAPI"), 500); }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's answer for the same route, so only this case's serve function
        // applies.
        server().clearAnswers();
        c.serve(server());
        auto page = open("21", server().url("/1.mp4"));
        waitForRequest("/Video/getVideoDetailAPI");
        drain();
        EXPECT_EQ(page->videoDetailObj() != nullptr, c.keepsAnswer);
        EXPECT_FALSE(page->flowerLabel());
        EXPECT_FALSE(page->authorView());
        EXPECT_FALSE(page->segment());
        EXPECT_FALSE(page->collectButton());
        EXPECT_TRUE(page->shareButton());
        EXPECT_EQ(rows(page), 1) << "the single empty game row";
        EXPECT_EQ(page->moviePlayer()->contentURL(), server().url("/1.mp4"));
        EXPECT_EQ(sent("/Video/getYouWillLikeVideoAPI"), 0u);
        EXPECT_TRUE(Zun_Application::sharedApplication().readHistory().empty());
        page->returnAction();
        // Three seconds let the error message go before the next case opens its page.
        settle(3);
    }
}

TEST_F(GameVideoPlayerPageTest, ListsAreAskedForOnceWhenShownAndAgainAfterAFailure)
{
    auto page = openWithDetail();
    ASSERT_EQ(rows(page), 3);
    EXPECT_EQ(sent("/Video/getYouWillLikeVideoAPI"), 1u);
    EXPECT_EQ(waitForRequest("/Video/getYouWillLikeVideoAPI").queryValue("uid"), "") << "signed out: an empty user";

    // The players' list is refused the first time and asked for again at the next choice.
    server().answerOnce(apiRoute("/User/getNearPersonPlaySameGameAPI"), StandInAnswer::json(R"({"code":0})"));
    // answerOnce refuses only the first request; this lasting answer serves the requests that
    // follow.
    answer("/User/getNearPersonPlaySameGameAPI",
        R"({"code":1,"body":[{"uid":"8","nickname":"乙","distance":"1公里以内","fans_count":2}]})");
    page->segment()->setSelectedSegmentIndex(Page::kPlayers);
    // The players' list shows no rows as soon as it is chosen, before any answer arrives.
    EXPECT_EQ(rows(page), 0);
    waitForRequest("/User/getNearPersonPlaySameGameAPI");
    drain();
    // A refused list stores nothing, which is why choosing the tab again sends a second request.
    // The cached "you will like" list is never requested again.
    EXPECT_FALSE(page->hotUserObj());
    EXPECT_EQ(rows(page), 0);
    page->segment()->setSelectedSegmentIndex(Page::kYouWillLike);
    EXPECT_EQ(rows(page), 3) << "the cached list shows at once";
    page->segment()->setSelectedSegmentIndex(Page::kPlayers);
    waitForRequest("/User/getNearPersonPlaySameGameAPI", 2);
    ASSERT_TRUE(runUntil([&] { return rows(page) == 1; }));
    showRows(page);
    EXPECT_TRUE(findText("1公里以内"));

    // The comments come with the input bar, which takes room from the table.
    answer("/VideoComment/getVideoCommentAPI", kComments);
    page->segment()->setSelectedSegmentIndex(Page::kComments);
    waitForRequest("/VideoComment/getVideoCommentAPI");
    ASSERT_TRUE(runUntil([&] { return rows(page) == 2; }));
    showRows(page);
    EXPECT_TRUE(findText("好看"));
    ASSERT_TRUE(page->bottom_bg());
    EXPECT_FALSE(page->bottom_bg()->isHidden());
    // The 44-point input bar sits at the bottom, and the table shrinks to 568 − 64 − 44 = 460
    // points. Hidden again, the bar gives the table back its full 568 − 64.
    EXPECT_EQ(page->bottom_bg()->frame().minY(), 568 - 44);
    EXPECT_EQ(page->baseTableView()->frame().height(), 568 - 108);
    page->segment()->setSelectedSegmentIndex(Page::kYouWillLike);
    EXPECT_TRUE(page->bottom_bg()->isHidden());
    EXPECT_EQ(page->baseTableView()->frame().height(), 568 - 64);
    EXPECT_EQ(sent("/Video/getYouWillLikeVideoAPI"), 1u);
    EXPECT_EQ(sent("/VideoComment/getVideoCommentAPI"), 1u);
    // Each list was fetched once, except the players' list, which was fetched twice because of its
    // refusal.
    EXPECT_EQ(sent("/User/getNearPersonPlaySameGameAPI"), 2u);
}

TEST_F(GameVideoPlayerPageTest, CommentsAndRepliesAreSentEscapedAndTheListComesBackFromTheServer)
{
    signIn("7");
    auto page = openWithDetail();
    answer("/VideoComment/getVideoCommentAPI", kComments);
    page->segment()->setSelectedSegmentIndex(Page::kComments);
    ASSERT_TRUE(runUntil([&] { return rows(page) == 2; }));
    auto field = page->inputField();
    ASSERT_TRUE(field);

    // Empty text sends nothing; text with the query's own signs reaches the server unchanged.
    answer("/VideoComment/commentAPI", R"({"code":1})");
    // Empty text is only consumed: the method returns true and no comment request is sent.
    field->setText("");
    EXPECT_TRUE(page->textFieldShouldReturn(*field));
    drain();
    EXPECT_EQ(sent("/VideoComment/commentAPI"), 0u);
    // The ampersand, equals, plus, hash and space would break a query if sent raw. The server
    // reading back identical text shows that each one was escaped.
    const std::string text = "a&b=c+d #1 好";
    tap(*field);
    EXPECT_TRUE(field->isFirstResponder());
    field->setText(text);
    page->textFieldShouldReturn(*field);
    // The field is cleared and the keyboard put away as soon as the text is sent, without waiting
    // for the answer.
    EXPECT_EQ(field->text(), "") << "cleared before the answer";
    EXPECT_FALSE(field->isFirstResponder());
    auto comment = waitForRequest("/VideoComment/commentAPI");
    EXPECT_EQ(comment.queryValue("content"), text);
    // A plain comment is sent with type 1, from 2 and no touid. Once accepted, it causes a second
    // fetch of the comment list.
    EXPECT_EQ(comment.queryValue("type"), "1");
    EXPECT_EQ(comment.queryValue("from"), "2");
    EXPECT_EQ(comment.queryValue("uid"), "7");
    EXPECT_EQ(comment.queryValue("vid"), "21");
    EXPECT_FALSE(comment.queryValue("touid"));
    waitForRequest("/VideoComment/getVideoCommentAPI", 2);

    // A reply names the comment's author; abandoning it turns the next text into a comment.
    settle();
    showRows(page);
    ASSERT_TRUE(replyButton(page, 0));
    // Replying to row 0 names 乙 in the placeholder and raises the keyboard.
    tap(*replyButton(page, 0));
    EXPECT_EQ(field->placeholder(), "回复:乙");
    EXPECT_TRUE(field->isFirstResponder());
    field->setText(" ");
    page->textFieldShouldReturn(*field);
    auto reply = waitForRequest("/VideoComment/commentAPI", 2);
    // A reply is sent with type 2 and the author's uid as touid. Sending it puts the placeholder
    // back to "评论".
    EXPECT_EQ(reply.queryValue("content"), " ") << "only the empty text is ignored";
    EXPECT_EQ(reply.queryValue("type"), "2");
    EXPECT_EQ(reply.queryValue("touid"), "8");
    EXPECT_EQ(field->placeholder(), "评论");
    settle();
    ASSERT_TRUE(replyButton(page, 1));
    // replyComment is called directly here, so its result does not depend on a tap landing on row
    // 1.
    page->replyComment(*replyButton(page, 1));
    EXPECT_EQ(field->placeholder(), "回复:丙");
    settle();
    ASSERT_TRUE(page->tap());
    // Abandoning the reply removes the tap recogniser and restores the plain-comment placeholder,
    // so "新的" goes out as type 1.
    page->tapGestureAction();
    settle();
    EXPECT_FALSE(page->tap()) << "the tap recogniser goes with the keyboard";
    EXPECT_EQ(field->placeholder(), "评论");
    field->setText("新的");
    page->textFieldShouldReturn(*field);
    EXPECT_EQ(waitForRequest("/VideoComment/commentAPI", 3).queryValue("type"), "1");

    // A refused comment shows its tip, keeps nothing and fetches nothing.
    drain();
    // The number of fetches so far, to show that a refused comment sends no new fetch.
    const auto fetches = sent("/VideoComment/getVideoCommentAPI");
    answer("/VideoComment/commentAPI", R"({"code":0})");
    field->setText("不行");
    page->textFieldShouldReturn(*field);
    // Even when the comment is refused, the field has already been cleared.
    EXPECT_TRUE(waitForText("评论失败"));
    EXPECT_EQ(field->text(), "");
    drain();
    EXPECT_EQ(sent("/VideoComment/getVideoCommentAPI"), fetches);
}

// A video's comments may be thousands: the list shows having measured only the comments on
// the screen, measures the rest between events, each once, and shown again measures none.
TEST_F(GameVideoPlayerPageTest, ALongCommentListIsMeasuredAsItShowsAndEachCommentOnce)
{
    // Two thousand comments: every fifth one (i % 5 == 0) is long enough to wrap onto a second
    // line. texts holds their total length in UTF-16 units.
    constexpr int kCount = 2000;
    auto content = [](int i) {
        return "第" + std::to_string(i) + "条" + (i % 5 == 0 ? "评论，长得要折成两行才能放得下，说了又说" : "");
    };
    std::string body;
    std::size_t texts = 0;
    for (int i = 0; i < kCount; ++i) {
        texts += kit::utf16Length(content(i));
        body += (i ? "," : "") + std::string(R"({"uid":"8","nickname":"乙","ctime":"1","content":")") + content(i)
            + R"("})";
    }
    signIn("7");
    auto page = openWithDetail();
    answer("/VideoComment/getVideoCommentAPI", R"({"code":1,"body":[)" + body + "]}");
    auto table = page->baseTableView();
    const auto laid = kit::TextLayout::charactersLaidOut();
    page->segment()->setSelectedSegmentIndex(Page::kComments);
    ASSERT_TRUE(runUntil([&] { return rows(page) == kCount; }));
    showRows(page);
    // Laying out fewer than a tenth of all characters shows that only the rows on screen were
    // measured when the list first appeared.
    EXPECT_LT(kit::TextLayout::charactersLaidOut() - laid, texts / 10) << "the comments were measured at once";
    EXPECT_TRUE(findText(content(0)));

    // Layout runs in a loop until no row height is left as an estimate, which means every comment
    // has been measured.
    ASSERT_TRUE(runUntil([&] {
        window()->layoutIfNeeded();
        return table->estimatedRowCount() == 0;
    }));
    for (int row : { 0, 1, 5, kCount - 1 }) {
        SCOPED_TRACE(row);
        const double measured = CustomTools::getSizeWithText(
            content(row), { PeopleListCell::kCommentWidth, PeopleListCell::kCommentMaxHeight }, 14)
                                    .height();
        // Each row's height is its text measured at kCommentWidth, capped at kCommentMaxHeight in
        // size 14, plus 55. Rows 0 and 5 are long comments; rows 1 and 1999 are short.
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(kit::IndexPath::forRow(row, 0)).height(), measured + 55);
    }

    // Another list and back: the comments show again without a text measured again.
    const auto before = kit::TextLayout::charactersLaidOut();
    // Characters laid out from here on count only what showing the list again costs.
    page->segment()->setSelectedSegmentIndex(Page::kYouWillLike);
    window()->layoutIfNeeded();
    page->segment()->setSelectedSegmentIndex(Page::kComments);
    ASSERT_TRUE(runUntil([&] {
        window()->layoutIfNeeded();
        return rows(page) == kCount && table->estimatedRowCount() == 0;
    }));
    // The count stays under a tenth of the total, so the heights measured before were kept and
    // reused.
    EXPECT_LT(kit::TextLayout::charactersLaidOut() - before, texts / 10) << "the comments were measured again";
}

TEST_F(GameVideoPlayerPageTest, FlowersCollectingAndFollowingChangeThePageOnlyWhenTheServerAccepts)
{
    signIn("7");
    // The list entry starts at 3 flowers, matching the detail. Accepted flowers must raise both
    // the entry and the label.
    auto entry = std::make_shared<VideoItem>();
    entry->good_count = 3;
    auto page = openWithDetail({ .isCollect = 0, .rela = 2 }, entry);

    // Refused: only the server's text, nothing changes.
    answer("/Video/sendFollowerVideoAPI", R"({"code":0})");
    // All three actions are refused. Each request is still sent, but the label, the entry, the
    // selection and the title stay as they were.
    answer("/Video/collectOrCancelCollectVideoAPI", R"({"code":0})");
    answer("/User/followAndUnfollowAPI", R"({"code":0})");
    tap(*page->flowerButton());
    tap(*page->collectButton());
    tap(*page->followButton());
    waitForRequest("/Video/sendFollowerVideoAPI");
    waitForRequest("/Video/collectOrCancelCollectVideoAPI");
    waitForRequest("/User/followAndUnfollowAPI");
    drain();
    EXPECT_EQ(page->flowerLabel()->text(), "  人气:12  鲜花:3   粉丝:40");
    EXPECT_EQ(entry->good_count, 3);
    EXPECT_FALSE(page->collectButton()->isSelected());
    EXPECT_EQ(page->followButton()->currentTitle(), "关注");
    // Lets the refusal messages clear before the next round.
    settle();

    // Accepted: two quick flowers count twice, into the list entry too.
    answer("/Video/sendFollowerVideoAPI", R"({"code":1})");
    answer("/Video/collectOrCancelCollectVideoAPI", R"({"code":1})");
    answer("/User/followAndUnfollowAPI", R"({"code":1})");
    // The two calls are made back to back without waiting. Each accepted flower adds one, 3 → 5,
    // and this is the third flower request of the test.
    page->flowerAction();
    page->flowerAction();
    auto flower = waitForRequest("/Video/sendFollowerVideoAPI", 3);
    EXPECT_EQ(flower.queryValue("uid"), "7");
    EXPECT_EQ(flower.queryValue("vid"), "21");
    ASSERT_TRUE(runUntil([&] { return entry->good_count == 5; }));
    EXPECT_EQ(page->flowerLabel()->text(), "  人气:12  鲜花:5   粉丝:40");
    EXPECT_TRUE(findText("谢谢您的鲜花"));

    tap(*page->collectButton());
    // The type alternates between collect and cancel. The button's selection changes only once
    // each answer has been accepted.
    EXPECT_EQ(waitForRequest("/Video/collectOrCancelCollectVideoAPI", 2).queryValue("type"), "collect");
    ASSERT_TRUE(runUntil([&] { return page->collectButton()->isSelected(); }));
    tap(*page->collectButton());
    EXPECT_EQ(waitForRequest("/Video/collectOrCancelCollectVideoAPI", 3).queryValue("type"), "cancel");
    ASSERT_TRUE(runUntil([&] { return !page->collectButton()->isSelected(); }));

    tap(*page->followButton());
    auto follow = waitForRequest("/User/followAndUnfollowAPI", 2);
    // fid is the author's uid, 5, taken from the detail. Type 1 follows, and the detail's relation
    // becomes 1; type 0 unfollows, and the relation becomes 0.
    EXPECT_EQ(follow.queryValue("fid"), "5");
    EXPECT_EQ(follow.queryValue("type"), "1");
    ASSERT_TRUE(runUntil([&] { return page->followButton()->currentTitle() == "取消关注"; }));
    EXPECT_EQ(page->videoDetailObj()->body->user->rela, 1u);
    settle();
    tap(*page->followButton());
    EXPECT_EQ(waitForRequest("/User/followAndUnfollowAPI", 3).queryValue("type"), "0");
    ASSERT_TRUE(runUntil([&] { return page->followButton()->currentTitle() == "关注"; }));
    EXPECT_EQ(page->videoDetailObj()->body->user->rela, 0u);
    settle();

    // The share sheet opens with the detail, and the next share adds the same sheet.
    tap(*page->shareButton());
    // The share sheet is added to the page's own view and carries the detail object itself.
    ASSERT_TRUE(page->shareView());
    EXPECT_EQ(page->shareView()->superview(), page->view());
    EXPECT_EQ(page->shareView()->shareData(), page->videoDetailObj());
}

// A history entry counts flowers in good_count, while a collection entry counts them in flower.
// Both go from the detail's 3 to 4.
TEST_F(GameVideoPlayerPageTest, FlowersReachEveryKindOfListEntry)
{
    signIn("7");
    answer("/Video/sendFollowerVideoAPI", R"({"code":1})");
    auto history = std::make_shared<HistoryObject>();
    auto collection = std::make_shared<CollectionItem>();
    auto page = openWithDetail({}, history);
    page->flowerAction();
    ASSERT_TRUE(runUntil([&] { return history->good_count == 4; }));
    // The first page is popped before a new one opens for the second entry.
    page->returnAction();
    settle();
    page = openWithDetail({}, collection);
    page->flowerAction();
    ASSERT_TRUE(runUntil([&] { return collection->flower == 4; }));
}

TEST_F(GameVideoPlayerPageTest, SignedOutEveryActionOpensTheLoginInsteadAndSendsNothing)
{
    auto page = openWithDetail();
    answer("/VideoComment/getVideoCommentAPI", kComments);
    page->segment()->setSelectedSegmentIndex(Page::kComments);
    ASSERT_TRUE(runUntil([&] { return rows(page) == 2; }));
    settle();
    // Requests are cleared here, so the final count includes only what the signed-out actions
    // sent.
    server().clearRequests();
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        { "flower", [&] { tap(*page->flowerButton()); } },
        { "collect", [&] { tap(*page->collectButton()); } },
        { "follow", [&] { tap(*page->followButton()); } },
        { "share", [&] { tap(*page->shareButton()); } },
        { "reply",
            [&] {
                // The reply button is reached only with the rows on top. The header is brought
                // back afterwards, so the next action's button is on screen.
                showRows(page);
                tap(*replyButton(page, 0));
                showRows(page, false);
            } },
        { "comment field", [&] { tap(*page->inputField()); } },
    };
    for (const auto& [name, act] : actions) {
        SCOPED_TRACE(name);
        act();
        settle();
        EXPECT_TRUE(visible<IntroduceViewController>());
        EXPECT_FALSE(page->inputField()->isFirstResponder());
        // The login screen is dismissed, so each action starts again from the page.
        page->dismissViewControllerAnimated(false);
        settle();
    }
    drain();
    EXPECT_EQ(server().requestCount(), 0u);
    // A share tapped while signed out never builds the share sheet.
    EXPECT_FALSE(page->shareView());
}

TEST_F(GameVideoPlayerPageTest, ALateAnswerForThePreviousVideoNeverLandsOnTheCurrentOne)
{
    // The first video's detail and comments are held; the page moves on to another video.
    server().hold(apiRoute("/Video/getVideoDetailAPI") + "&vid=21",
        StandInAnswer::json(detailJson({ .video = "/media/old.mp4" })));
    // The hold matches only the route with "&vid=21", so this answer serves the second video's
    // detail at once.
    answer("/Video/getVideoDetailAPI", detailJson({ .width = 100, .height = 200, .video = "/media/22.mp4" }));
    answer("/Video/getYouWillLikeVideoAPI", kVideos);
    auto page = open("21");
    waitForRequest("/Video/getVideoDetailAPI");
    // The new id contains a space and an ampersand. Reading it back whole from the query shows it
    // was escaped.
    page->setVid("22 & 23");
    auto second = waitForRequest("/Video/getVideoDetailAPI", 2);
    EXPECT_EQ(second.queryValue("vid"), "22 & 23") << "the id is escaped";
    ASSERT_TRUE(runUntil([&] { return page->segment() != nullptr; }));
    server().release();
    drain();
    // After the old answer is released, the page keeps the second video's address. Its 100×200
    // shape gives orientation 0, and the only history record is for the current id.
    EXPECT_EQ(page->moviePlayer()->contentURL(), server().baseURL() + "/media/22.mp4");
    EXPECT_EQ(page->moviePlayer()->orientation(), 0);
    auto history = Zun_Application::sharedApplication().readHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]->vid, "22 & 23");
}

TEST_F(GameVideoPlayerPageTest, RowsOpenTheGameAndARelatedVideoOnAPageOfItsOwn)
{
    // The hook pushes each related video onto root's stack as a new page. It is reset to nullptr
    // at the end of the test so it does not reach later tests.
    GameVideoView::setDefaultOpenVideoPage([this](const GameVideoView::VideoPage& video) {
        auto next = Page::create();
        next->setVideoTitle(video.title);
        next->setVid(video.vid);
        next->setVideoUrl(video.videoUrl);
        next->setVObj(video.vObj);
        root->navigationController()->pushViewController(next, true);
    });
    auto page = openWithDetail();
    ASSERT_EQ(rows(page), 3);
    showRows(page);
    tap("第二关");
    settle();
    auto related = visible<Page>();
    ASSERT_TRUE(related);
    ASSERT_NE(related, page);
    EXPECT_EQ(related->vid(), "31");
    EXPECT_EQ(related->videoUrl(), server().url("/media/31.mp4"));
    // The related page receives the list item itself, the first in the list body, not a copy.
    EXPECT_EQ(related->vObj(), page->videoObj()->body->front());
    EXPECT_EQ(related->moviePlayer()->contentURL(), server().url("/media/31.mp4"));
    EXPECT_EQ(waitForRequest("/Video/getVideoDetailAPI", 2).queryValue("vid"), "31");
    // Two history records, one for each video viewed.
    ASSERT_TRUE(runUntil([&] { return Zun_Application::sharedApplication().readHistory().size() == 2; }));

    related->returnAction();
    settle();
    EXPECT_EQ(visible<Page>(), page);
    EXPECT_TRUE(page->moviePlayer()) << "the first page keeps its player";
    // Returning from the related page leaves the first page's player in its own header.
    EXPECT_EQ(page->moviePlayer()->view()->superview(), page->headerView());

    showRows(page);
    tap("天天跑酷");
    settle();
    auto store = visible<GameStoreViewController>();
    ASSERT_TRUE(store);
    // The store opens on the page's own game item.
    EXPECT_EQ(store->game(), page->gameitem());
    GameVideoView::setDefaultOpenVideoPage(nullptr);
}

TEST_F(GameVideoPlayerPageTest, ALandscapeVideoTurnsToFullScreenWithTheDeviceWhileThePageIsShown)
{
    auto& device = kit::Device::currentDevice();
    auto page = openWithDetail({ .width = 640, .height = 360 });
    ASSERT_EQ(page->moviePlayer()->orientation(), 1);
    device.setOrientation(kit::DeviceOrientation::LandscapeLeft);
    settle();
    // Turning the device to landscape moves the player onto the window and hides the status bar.
    // Turning it back returns the player to the header.
    EXPECT_TRUE(page->moviePlayer()->isfullScreen());
    EXPECT_TRUE(page->prefersStatusBarHidden());
    EXPECT_EQ(page->moviePlayer()->view()->superview(), window());
    renderPNG("full-screen");
    device.setOrientation(kit::DeviceOrientation::Portrait);
    settle();
    EXPECT_FALSE(page->moviePlayer()->isfullScreen());
    EXPECT_FALSE(page->prefersStatusBarHidden());
    EXPECT_EQ(page->moviePlayer()->view()->superview(), page->headerView());

    // Under another screen the page no longer follows the device, and leaving stops it.
    auto other = BaseViewController::create();
    // With another screen pushed over the page, turning the device no longer makes the player go
    // full screen.
    page->navigationController()->pushViewController(other, false);
    settle();
    device.setOrientation(kit::DeviceOrientation::LandscapeLeft);
    settle();
    EXPECT_FALSE(page->moviePlayer()->isfullScreen());
    device.setOrientation(kit::DeviceOrientation::Portrait);
    other->returnAction();
    settle();
    page->returnAction();
    settle();
    // Leaving the page releases its player.
    EXPECT_FALSE(page->moviePlayer());
    EXPECT_EQ(visibleScreen(), root);
}

// Real playback of a short movie served over HTTP, on the real clock.
class GameVideoPlayerPlaybackTest : public GameVideoPlayerPageTest {
protected:
    // The real clock is used, so pass runs real time instead of moving the manual clock forward.
    GameVideoPlayerPlaybackTest() { m_useManualClock = false; }

    void SetUp() override
    {
        GameVideoPlayerPageTest::SetUp();
        // SDL's disk audio driver writes its output to /dev/null, so playback needs no sound
        // device.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        auto path = makeMovie(home() / "movies", "21.mp4", { 320, 180, 1.5, 24, false });
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        // The movie's bytes are served at the path the default detail names as its video.
        server().answer("/media/21.mp4", StandInAnswer::text(bytes.str(), "video/mp4"));
    }

    static void onMobileNetwork(bool mobile)
    {
        auto& monitor = kit::Reachability::shared();
        // The probe reports a mobile connection or WiFi. start followed by check makes the monitor
        // apply the probe straight away.
        monitor.setProbe([mobile] { return mobile ? kit::Reachability::kViaWWAN : kit::Reachability::kViaWiFi; });
        monitor.start();
        monitor.check();
    }
};

TEST_F(GameVideoPlayerPlaybackTest, TheServerVideoPlaysAfterTheDetail)
{
    auto page = openWithDetail();
    auto player = page->moviePlayer();
    // Frames shown prove the movie was actually decoded and drawn, beyond being loaded.
    ASSERT_TRUE(runUntil([&] { return player->framesShown() > 0; }));
    EXPECT_EQ(player->playbackState(), kit::MoviePlayerController::kPlaybackPlaying);
    EXPECT_NEAR(player->duration(), 1.5, 0.1);
    EXPECT_FALSE(server().requestsTo("/media/21.mp4").empty());
}

TEST_F(GameVideoPlayerPlaybackTest, DraggingTheSeekKnobForwardSeeksAndKeepsThePage)
{
    auto page = openWithDetail();
    auto player = page->moviePlayer();
    ASSERT_TRUE(runUntil([&] { return player->framesShown() > 0 && player->duration() > 1; }));
    auto slider = player->control()->durationSlider();
    ASSERT_TRUE(slider);
    ASSERT_GT(slider->maximumValue(), 1);
    // The page was pushed, so a swipe to the right anywhere else would take it back.
    window()->layoutIfNeeded();
    // The slider's track is converted to window coordinates. The drag starts 2 points inside the
    // knob's current position and ends 1 point short of the track's right end.
    kit::Rect track = slider->convertRectTo(slider->bounds(), nullptr);
    double ratio = slider->value() / slider->maximumValue();
    kit::Point knob { track.x() + track.width() * ratio + 2, track.midY() };
    kit::Point end { track.maxX() - 1, track.midY() + 3 };
    window()->touchDown(knob);
    for (int step = 1; step <= 5; ++step)
        window()->touchMove({ knob.x + (end.x - knob.x) * step / 5, knob.y + step * 0.5 });
    window()->touchUp(end);
    pass(1);
    // A drag that missed the knob would be taken as the swipe back, leaving the page.
    EXPECT_EQ(visibleScreen(), page) << "the drag on the knob went back";
    EXPECT_GT(slider->value(), slider->maximumValue() * 0.9);
    EXPECT_GE(player->currentPlaybackTime(), 1.0) << "the player did not seek forward";
}

TEST_F(GameVideoPlayerPlaybackTest, OnAMobileNetworkTheVideoWaitsForTheViewersConfirmation)
{
    // With play on mobile networks switched on and a mobile connection reported, the page shows
    // the warning and waits. An explicit play starts the movie and removes the warning.
    Zun_Application::sharedApplication().setUsePushUnWifi(true);
    onMobileNetwork(true);
    auto page = openWithDetail();
    auto player = page->moviePlayer();
    ASSERT_TRUE(player->tip());
    EXPECT_TRUE(findText(ZunMoviePlayerController::kMobileNetworkWarning));
    EXPECT_NE(player->playbackState(), kit::MoviePlayerController::kPlaybackPlaying);
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->framesShown() > 0; }));
    EXPECT_FALSE(findText(ZunMoviePlayerController::kMobileNetworkWarning));
}

}
}
