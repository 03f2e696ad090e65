// The dynamics feed as a person uses it: pages of twenty with the load-more footer, the
// three sources, the feed after another account signs in, and comments, replies and
// deletes with the line shown before the server answers.

#include "Common/CustomTools.h"
#include "Common/Zun_Application.h"
#include "Controller/Dynamic/DynamicCommentHost.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Model/Dynamic/DynamicObject.h"
#include "View/Cell/DynamicCell.h"
#include "View/CustomView/CommentDisplayView.h"
#include "View/CustomView/CommentLabel.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TileGridView.h"
#include "support/ScreenFixture.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zun::test {
namespace {

// One dynamic of the answer: its id, its author, and its comments as a JSON array.
std::string dynamicJson(int id, const std::string& author, const std::string& comments = "null")
{
    // The id as text feeds every id-like field: id 5 gives id "5", uid "15", content "动态5" and
    // title "视频5", so each dynamic of a page is told apart by its number.
    const auto n = std::to_string(id);
    // The answer is joined by hand: author is pasted between quotes as it stands, so it must hold
    // no quote or backslash, and comments goes in unquoted, so it must already be JSON text such
    // as an array or null.
    return R"({"id":")" + n + R"(","uid":"1)" + n + R"(","d_type":"1","content":"动态)" + n + R"(","title":"视频)" + n
        + R"(","nickname":")" + author + R"(","create_time":"0","game":"游戏","flower":3,"pop":9,"comment":)" + comments
        + "}";
}

// Builds a successful page answer holding count dynamics numbered first to first + count - 1, all
// by one author; pageJson(21, 7) gives ids 21 to 27, and a count of 0 gives an empty body array.
std::string pageJson(int first, int count, const std::string& author = "作者")
{
    std::string body;
    // A comma goes before every item but the first, so the array stays valid JSON for any count.
    for (int i = 0; i < count; ++i)
        body += (i ? "," : "") + dynamicJson(first + i, author);
    return R"({"code":1,"message":"","body":[)" + body + "]}";
}

// Drives the dynamics screen through the window and the test server: helpers lay out before
// reading or tapping, since rows exist only once the table is laid out.
class DynamicScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        // The fixture's own setup runs first; the keyboard reset below depends on the centre it
        // makes.
        ScreenFixture::SetUp();
        // The keyboard listens again to the text inputs after the fixture's fresh centre.
        kit::Keyboard::shared().reset();
    }
    // The table lays out its rows when the window is drawn; the readers look after that.
    bool shows(std::string_view text)
    {
        // Lays out first so rows added by a late answer have cells before the text is searched.
        window()->layoutIfNeeded();
        return findText(text) != nullptr;
    }
    bool waitForShown(std::string_view text)
    {
        // Polls shows until it is true and returns whatever runUntil returns, so callers can
        // assert on a text that arrives with a network answer.
        return runUntil([&] { return shows(text); });
    }
    void tapShown(std::string_view text)
    {
        // Layout before the tap puts the row's cells on screen, so the tap can find the text.
        window()->layoutIfNeeded();
        tap(text);
    }
    std::shared_ptr<DynamicViewController> showFeed(int type = DynamicViewController::kFeed)
    {
        // The source is set before the screen is shown, so the first request already goes to that
        // source's list.
        auto feed = DynamicViewController::create();
        feed->setDynType(type);
        return show(feed);
    }
    static int rows(const std::shared_ptr<DynamicViewController>& feed)
    {
        // Reads the table's own count for section 0, which is the model's list as the table sees
        // it.
        return feed->baseTableView()->numberOfRowsInSection(0);
    }
    bool waitForRows(const std::shared_ptr<DynamicViewController>& feed, int count)
    {
        return runUntil([&] { return rows(feed) == count; });
    }
    static bool hasFooter(const std::shared_ptr<DynamicViewController>& feed)
    {
        // The table's own empty footer is not the load-more footer.
        auto footer = feed->baseTableView()->tableFooterView();
        // Pointer equality with refreshFootView; a missing footer gives false.
        return footer && footer == feed->refreshFootView();
    }
    std::shared_ptr<DynamicCell> cellAt(const std::shared_ptr<DynamicViewController>& feed, int row)
    {
        auto table = feed->baseTableView();
        // Scrolling the row to the top without animation and laying out makes the table create a
        // cell for it, even for a row that was off screen.
        table->scrollToRowAtIndexPath(kit::IndexPath::forRow(row, 0), kit::TableViewScrollPosition::Top, false);
        table->layoutIfNeeded();
        // The cast gives null if there is no cell or it is not a DynamicCell; callers assert on
        // it.
        return std::dynamic_pointer_cast<DynamicCell>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0)));
    }
    // Types the text into the comment input and presses return.
    static void typeAndSend(const std::shared_ptr<DynamicViewController>& feed, const std::string& text)
    {
        // The text is set directly and then the return key is played, which the screen treats as
        // the send action.
        auto field = feed->commentHost()->inputField();
        field->setText(text);
        field->insertReturn();
    }
};

// The footer stays only for a page exactly as long as the limit of 20: 19 and 0 are short, and 21
// is not equal either, so only the first case keeps it.
TEST_F(DynamicScreenTest, OnlyAFullPageKeepsTheFooterAndTheNextPageIsAppended)
{
    struct Case {
        int count;
        bool footer;
    };
    const Case cases[] = { { 20, true }, { 19, false }, { 21, false }, { 0, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Old requests are dropped so waitForRequest below sees this case's load and not an
        // earlier one.
        server().clearRequests();
        signIn("7");
        answer("/Other/getMyDync", pageJson(1, c.count));
        auto feed = showFeed();
        auto sent = waitForRequest("/Other/getMyDync");
        EXPECT_EQ(sent.queryValue("uid"), "7");
        EXPECT_EQ(sent.queryValue("page"), "1");
        EXPECT_EQ(sent.queryValue("limit"), "20");
        // Rows are counted only after the answer has been read into the model.
        ASSERT_TRUE(runUntil([&] { return feed->dynamic() != nullptr; }));
        EXPECT_EQ(rows(feed), c.count);
        EXPECT_EQ(hasFooter(feed), c.footer);
    }

    answer("/Other/getMyDync", pageJson(21, 7));
    // The feed left on screen is the last case's, which showed no rows and no footer.
    auto feed = visible<DynamicViewController>();
    ASSERT_TRUE(feed);
    server().clearRequests();
    answer("/Other/getMyDync", pageJson(1, 20));
    // A reload with a full page of 20 brings the footer back, which the load-more step needs.
    feed->reloadData();
    ASSERT_TRUE(runUntil([&] { return hasFooter(feed); }));
    answer("/Other/getMyDync", pageJson(21, 7));
    // The second request to the route is the load-more one; page 2 follows page 1 at the same
    // limit.
    feed->loadmoreData();
    auto next = waitForRequest("/Other/getMyDync", 2);
    EXPECT_EQ(next.queryValue("page"), "2");
    // 20 rows plus 7 gives 27, and 7 is short of 20, so the footer goes away.
    ASSERT_TRUE(waitForRows(feed, 27));
    EXPECT_FALSE(hasFooter(feed));
    // Index 26 holds id 27, so the second page is appended after the first rather than replacing
    // it.
    EXPECT_EQ((*feed->dynamic()->body)[26]->ID, "27");
    renderPNG();
}

TEST_F(DynamicScreenTest, EachSourceAsksItsOwnListUnderItsOwnTitle)
{
    struct Case {
        int type;
        const char* action;
        const char* title;
        bool pulls;
    };
    // The single dynamic is asked by its did, has no pull-to-refresh header, no message button and
    // no footer; the two lists are asked by uid and keep all three.
    const Case cases[] = {
        { DynamicViewController::kFeed, "/Other/getMyDync", "动态", true },
        { DynamicViewController::kOwnDynamics, "/Owner/getOwnerDync", "我的动态", true },
        { DynamicViewController::kOneDynamic, "/Other/getOneDync", "我的动态", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        signIn("7");
        // The one dynamic comes as a single object, which is read as a list of one.
        answer(c.action,
            c.type == DynamicViewController::kOneDynamic ? R"({"code":1,"body":)" + dynamicJson(5, "作者") + "}"
                                                         : pageJson(1, 20));
        auto feed = DynamicViewController::create();
        feed->setDynType(c.type);
        // The did is set on every case; only the single-dynamic source is checked for sending it.
        feed->setDid("5");
        show(feed);
        auto sent = waitForRequest(c.action);
        if (c.type == DynamicViewController::kOneDynamic) {
            EXPECT_EQ(sent.queryValue("did"), "5");
            ASSERT_TRUE(waitForRows(feed, 1));
        } else {
            EXPECT_EQ(sent.queryValue("uid"), "7");
            ASSERT_TRUE(waitForRows(feed, 20));
        }
        EXPECT_TRUE(findText(c.title));
        // The header and the message button are compared with the pulls flag, so a list source
        // must have both and the single dynamic neither.
        EXPECT_EQ(feed->refreshHeaderView() != nullptr, c.pulls);
        EXPECT_EQ(feed->messageBtn() != nullptr, c.pulls);
        EXPECT_EQ(hasFooter(feed), c.type != DynamicViewController::kOneDynamic);
    }
}

TEST_F(DynamicScreenTest, AnotherAccountSeesItsOwnFeedAfterASignOutAndASignIn)
{
    // Answers depend on the uid asked: uid 7 gets 3 dynamics by "给7" from id 1, any other uid gets
    // 2 from id 100 by "给" plus the uid, so uid 8 gets ids 100 and 101 by "给8".
    server().on(apiRoute("/Other/getMyDync"), [](const StandInRequest& request) {
        const auto uid = request.queryValue("uid").value_or("");
        return StandInAnswer::json(pageJson(uid == "7" ? 1 : 100, uid == "7" ? 3 : 2, "给" + uid));
    });
    signIn("7");
    auto feed = showFeed();
    ASSERT_TRUE(waitForRows(feed, 3));
    ASSERT_TRUE(waitForShown("给7"));

    // Forgetting the user empties the feed at once, without waiting for any answer.
    Zun_Application::sharedApplication().forgetSignedInUser();
    EXPECT_EQ(rows(feed), 0) << "nobody sees the account before";
    EXPECT_FALSE(shows("给7"));

    signIn("8");
    // The feed asks again by itself after the new sign-in; the second request to the route must
    // carry uid 8.
    auto sent = waitForRequest("/Other/getMyDync", 2);
    EXPECT_EQ(sent.queryValue("uid"), "8");
    ASSERT_TRUE(waitForRows(feed, 2));
    EXPECT_TRUE(shows("给8"));
    EXPECT_FALSE(shows("给7"));
}

// A slow answer for account 7 released after account 8 is shown must not replace or extend the
// rows of account 8.
TEST_F(DynamicScreenTest, ALateAnswerForTheAccountBeforeIsDropped)
{
    signIn("7");
    // The route names uid 7, so only the first account's load is held back; uid 8 is answered at
    // once.
    server().hold(apiRoute("/Other/getMyDync&uid=7"), StandInAnswer::json(pageJson(1, 3, "旧")));
    answer("/Other/getMyDync&uid=8", pageJson(100, 2, "新"));
    auto feed = showFeed();
    waitForRequest("/Other/getMyDync");
    Zun_Application::sharedApplication().forgetSignedInUser();
    signIn("8");
    ASSERT_TRUE(waitForRows(feed, 2));
    server().release();
    waitForShown("新");
    // The extra settle and run give the released answer time to land before the rows are checked.
    settle(1);
    runFor(0.5);
    EXPECT_EQ(rows(feed), 2);
    EXPECT_FALSE(shows("旧"));
}

TEST_F(DynamicScreenTest, ACommentShowsAtOnceAndTakesTheIdOfItsAnswer)
{
    signIn("7");
    answer("/Other/getMyDync", pageJson(1, 2));
    server().hold(apiRoute("/Other/commentDync"), StandInAnswer::json(R"({"code":1,"body":"501"})"));
    auto feed = showFeed();
    ASSERT_TRUE(waitForRows(feed, 2));
    auto cell = cellAt(feed, 1);
    ASSERT_TRUE(cell);
    // Tapping the cell's comment button starts a plain comment, so the input takes focus with the
    // "评论" placeholder.
    tap(*cell->comment());
    EXPECT_TRUE(feed->commentHost()->inputField()->isFirstResponder());
    EXPECT_EQ(feed->commentHost()->inputField()->placeholder(), "评论");
    settle(1);
    // The screen is 568 points high; once the keyboard has risen the bar's top sits more than 200
    // points above the bottom.
    EXPECT_LT(feed->commentHost()->bottom_bg()->frame().minY(), 568 - 200) << "the bar rides on the keyboard";

    typeAndSend(feed, "好 & 棒");
    auto sent = waitForRequest("/Other/commentDync");
    EXPECT_EQ(sent.method, "POST");
    // Row 1 is the second dynamic, whose id is "2", since pageJson numbers from 1.
    EXPECT_EQ(sent.formValue("did"), "2");
    EXPECT_EQ(sent.formValue("uid"), "7");
    EXPECT_EQ(sent.formValue("content"), "好 & 棒");
    // A reference into the model: the new comment is appended to this dynamic's thread before the
    // server answers.
    auto& thread = *(*feed->dynamic()->body)[1]->comment;
    ASSERT_EQ(thread.size(), 1u);
    EXPECT_TRUE(shows("user 7 好 & 棒")) << "the line shows before the answer";
    // The comment has no id while the answer is held.
    EXPECT_FALSE(thread[0]->ID);

    server().release();
    ASSERT_TRUE(runUntil([&] { return thread[0]->ID.has_value(); }));
    // The answer's body, "501", becomes the comment's id.
    EXPECT_EQ(thread[0]->ID, "501");
    EXPECT_EQ(feed->commentHost()->inputField()->text(), "");
    renderPNG();
}

// A refusal with a failing code and an HTTP 500 both remove the first comment only, even though a
// second comment was added and confirmed after it.
TEST_F(DynamicScreenTest, ARefusedCommentTakesAwayExactlyItsOwnLine)
{
    struct Case {
        const char* name;
        StandInAnswer answer;
    };
    const Case cases[] = {
        { "refused", StandInAnswer::json(R"({"code":20053,"message":""})") },
        { "no answer", StandInAnswer::failure(500) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn("7");
        answer("/Other/getMyDync", pageJson(1, 1));
        // The first comment is held with the answer of the case; later ones are taken.
        const StandInAnswer held = StandInAnswer::held(c.answer);
        server().on(apiRoute("/Other/commentDync"), [held](const StandInRequest& request) {
            return request.formValue("content") == "first" ? held : StandInAnswer::json(R"({"code":1,"body":9})");
        });
        auto feed = showFeed();
        ASSERT_TRUE(waitForRows(feed, 1));
        auto button = cellAt(feed, 0)->comment();
        tap(*button);
        typeAndSend(feed, "first");
        waitForRequest("/Other/commentDync");
        tap(*cellAt(feed, 0)->comment());
        typeAndSend(feed, "second");
        auto& thread = *(*feed->dynamic()->body)[0]->comment;
        // The second comment gets id "9" while the first is still waiting, so the thread holds
        // both lines.
        ASSERT_TRUE(runUntil([&] { return thread.size() == 2 && thread[1]->ID == "9"; }));

        server().release();
        // Releasing the held failure leaves one line, and it is "second", so the line taken away
        // is the failed one, not the last one.
        ASSERT_TRUE(runUntil([&] { return thread.size() == 1; }));
        EXPECT_EQ(thread[0]->content, "second");
        EXPECT_TRUE(waitForText("评论失败"));
        EXPECT_FALSE(shows("user 7 first"));
        // Answers and requests are cleared so the next case's route and waitForRequest start
        // fresh.
        server().clearAnswers();
        server().clearRequests();
    }
}

TEST_F(DynamicScreenTest, AnotherUsersLineStartsAReplyAndAnOwnLineOffersTheDelete)
{
    signIn("7");
    // The own line's uid is "007" while the signed-in user is "7"; the screen still treats it as
    // the user's own.
    const std::string comments = R"([{"id":"c1","uid":"8","nickname":"乙","content":"好"},)"
                                 R"({"id":"c2","uid":"007","nickname":"user 7","content":"我的"}])";
    answer("/Other/getMyDync", R"({"code":1,"body":[)" + dynamicJson(1, "甲", comments) + "]}");
    answer("/Other/commentDync", R"({"code":1,"body":"77"})");
    answer("/Other/deleteComment", R"({"code":1})");
    auto feed = showFeed();
    ASSERT_TRUE(waitForRows(feed, 1));

    // Tapping another user's line starts a reply to that user, shown in the placeholder and in
    // commentType.
    tapShown("乙 好");
    EXPECT_EQ(feed->commentHost()->inputField()->placeholder(), "回复:乙");
    EXPECT_EQ(feed->commentType(), DynamicCommentHost::kReply);
    settle(1);
    // A tap on a line while the keyboard is up only ends the input.
    tapShown("乙 好");
    settle(1);
    EXPECT_FALSE(feed->commentHost()->inputField()->isFirstResponder());
    // No action sheet is shown for that tap.
    EXPECT_TRUE(kit::ActionSheet::visibleSheets().empty());

    tapShown("乙 好");
    typeAndSend(feed, "谢谢");
    auto reply = waitForRequest("/Other/commentDync");
    // The reply is addressed to uid 8, the author of the tapped line.
    EXPECT_EQ(reply.formValue("to_uid"), "8");
    EXPECT_EQ(reply.formValue("content"), "谢谢");
    // A sent reply shows as "user 7 回复 乙: 谢谢" before the answer confirms it.
    ASSERT_TRUE(waitForShown("user 7 回复 乙: 谢谢"));
    settle(1);

    // The own line (the ids differ only by leading zeros) asks before deleting.
    tapShown("user 7 我的");
    auto sheets = kit::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->title(), "删除评论?");
    renderPNG("_sheet");
    // The destructive button confirms the delete; the request follows.
    sheets[0]->clickButtonAtIndex(sheets[0]->destructiveButtonIndex());
    auto removal = waitForRequest("/Other/deleteComment");
    // The uid is sent as the comment carries it, "007", not as the signed-in "7".
    EXPECT_EQ(removal.queryValue("uid"), "007");
    EXPECT_EQ(removal.queryValue("id"), "c2");
    EXPECT_EQ(feed->commentType(), DynamicCommentHost::kDelete);
    // Only the deleted line disappears; the other user's line stays.
    ASSERT_TRUE(runUntil([&] { return !shows("user 7 我的"); }));
    EXPECT_TRUE(shows("乙 好"));

    // The reply sent a moment ago is deleted with the id its answer carried.
    tapShown("user 7 回复 乙: 谢谢");
    // Button index 0 leads to the delete here, as the request that follows shows.
    kit::ActionSheet::visibleSheets()[0]->clickButtonAtIndex(0);
    auto second = waitForRequest("/Other/deleteComment", 2);
    // The reply's id is "77", taken from the answer to its comment request.
    EXPECT_EQ(second.queryValue("id"), "77");
}

TEST_F(DynamicScreenTest, AnEmptyInputSendsNothingButBlanksAreSent)
{
    signIn("7");
    answer("/Other/getMyDync", pageJson(1, 1));
    answer("/Other/commentDync", R"({"code":1,"body":"3"})");
    auto feed = showFeed();
    ASSERT_TRUE(waitForRows(feed, 1));
    tap(*cellAt(feed, 0)->comment());
    // An empty text ends the input and sends nothing.
    typeAndSend(feed, "");
    EXPECT_FALSE(feed->commentHost()->inputField()->isFirstResponder());
    // Waiting 0.3 seconds gives any request time to reach the server before counting.
    runFor(0.3);
    EXPECT_EQ(server().requestsTo(apiRoute("/Other/commentDync")).size(), 0u);

    tap(*cellAt(feed, 0)->comment());
    // Two blanks are sent as they stand, so only an empty text is held back, not a blank one.
    typeAndSend(feed, "  ");
    EXPECT_EQ(waitForRequest("/Other/commentDync").formValue("content"), "  ");
}

}
}

namespace zun::test {
namespace {

TEST_F(DynamicScreenTest, TheBarRidesOnTheKeyboardAndAShortFeedNeverScrollsAboveItsTop)
{
    signIn("7");
    answer("/Other/getMyDync", pageJson(1, 1));
    auto feed = showFeed();
    ASSERT_TRUE(waitForRows(feed, 1));
    auto host = feed->commentHost();
    auto table = feed->baseTableView();
    // 568 is the screen's bottom; the bar waits there while no keyboard shows.
    EXPECT_EQ(host->bottom_bg()->frame().minY(), 568) << "below the screen until the keyboard shows";

    tap(*cellAt(feed, 0)->comment());
    // Once the input has focus the bar sits right on the keyboard: 568 minus the keyboard height
    // minus the bar's own height.
    EXPECT_EQ(host->bottom_bg()->frame().minY(), 568 - kit::Keyboard::kHeight - host->bottom_bg()->frame().height());
    // A feed of one row stays at or below its top offset even with the bar up.
    EXPECT_GE(table->contentOffset().y, 0);
    // The tap that ends input is added only after the keyboard has finished rising.
    EXPECT_FALSE(host->tap()) << "the table's tap comes when the keyboard has risen";
    settle(1);
    ASSERT_TRUE(host->tap());
    EXPECT_EQ(host->tap()->view(), table);

    // Calling the tap's action ends input; after settling the bar is back at 568 and the
    // recognizer is gone.
    host->tapGestureAction();
    EXPECT_FALSE(host->inputField()->isFirstResponder());
    settle(1);
    EXPECT_EQ(host->bottom_bg()->frame().minY(), 568);
    EXPECT_FALSE(host->tap());
    // Every recognizer left on the table is checked, so no tap of this kind stays after the
    // keyboard leaves.
    for (const auto& recognizer : table->gestureRecognizers())
        EXPECT_NE(recognizer->kind(), kit::GestureKind::Tap) << "a tap is left on the table";
}

}
}

namespace zun::test {
namespace {

// One dynamic with ten thousand comments, every seventh one long enough to take several
// lines: the line of comment i reads "乙<i> 第<i>条…".
class LongThreadTest : public DynamicScreenTest {
protected:
    // Enough comments that making a view for every line would be far too much; the tests check
    // only a few stay made.
    static constexpr int kComments = 10000;
    static std::string content(int i)
    {
        std::string text = "第" + std::to_string(i) + "条";
        // Comments 3, 10, 17 and so on, where i % 7 is 3, get the long tail, so line heights
        // differ.
        if (i % 7 == 3)
            text += " 一条长长的评论，说了很多很多的话，一行放不下，要折成好几行才能放得下";
        return text;
    }
    // Nickname, a space and the content, as the screen shows the line; lineOf(3) is "乙3 第3条"
    // followed by the long text.
    static std::string lineOf(int i) { return "乙" + std::to_string(i) + " " + content(i); }
    // The first lines are the signed-in user's own, so that the line views made for them
    // are used again for other users' lines further down, and back.
    static constexpr int kOwnLines = 40;
    // Comment 39 is still the user's own, comment 40 belongs to uid "100040".
    static std::string uidOf(int i) { return i < kOwnLines ? "7" : std::to_string(100000 + i); }
    std::shared_ptr<DynamicViewController> showThread()
    {
        // The comment ids run "c0" to "c9999"; the nickname of comment i is "乙" with i.
        std::string comments = "[";
        for (int i = 0; i < kComments; ++i) {
            comments += (i ? R"(,{"id":"c)" : R"({"id":"c)") + std::to_string(i) + R"(","uid":")" + uidOf(i)
                + R"(","nickname":"乙)" + std::to_string(i) + R"(","content":")" + content(i) + R"("})";
        }
        comments += "]";
        signIn("7");
        answer("/Other/getMyDync", R"({"code":1,"body":[)" + dynamicJson(1, "甲", comments) + "]}");
        auto feed = showFeed();
        // Thousands of comments take a while to arrive and parse in a sanitised build on a busy machine.
        runUntil([&] { return rows(feed) == 1; }, 60);
        return feed;
    }
    // The comment line views on the screen, made for the lines that show and next to them.
    std::vector<std::shared_ptr<CommentLabel>> madeLines() const { return findAll<CommentLabel>(); }
    // Scrolls the feed so that the line of comment i is 100 points below the table's top.
    static void scrollToLine(const std::shared_ptr<DynamicViewController>& feed, const CommentDisplayView& block, int i)
    {
        auto table = feed->baseTableView();
        // The line's tile rectangle is turned into table coordinates, so it can be used as a
        // scroll offset.
        const auto line = block.lineGrid()->convertRectTo(block.lineGrid()->rectForTileAtIndex(i), table.get());
        // The offset is capped at the table's maximum, so lines near the end, such as 9999, are
        // shown as low as the table allows.
        table->setContentOffset({ 0, std::min(line.minY() - 100, table->maximumContentOffset().y) });
        table->layoutIfNeeded();
    }
};

TEST_F(LongThreadTest, TheRowIsAsTallAsAllItsLinesWhichAreMeasuredOnceButOnlyTheLinesOnScreenAreMade)
{
    // Once the answer is in, the single dynamic holds every comment.
    auto feed = showThread();
    ASSERT_EQ(rows(feed), 1);
    auto table = feed->baseTableView();
    window()->layoutIfNeeded();
    auto item = (*feed->dynamic()->body)[0];
    ASSERT_EQ(item->comment->size(), std::size_t(kComments));

    // The row height is the sum of every line measured as it is shown, with the gaps.
    double lines = 0;
    // Each line is measured at the label's width with the 568 height as a limit, and each adds 5
    // points of gap.
    for (int i = 0; i < kComments; ++i)
        lines += CustomTools::getSizeWithText(lineOf(i), { CommentLabel::kMeasureWidth, 568 }, CommentLabel::kFontSize)
                     .height()
            + 5;
    // A copy without comments gives the row's height without the block; 15 more points come with
    // the block.
    DynamicItem bare = *item;
    bare.comment.reset();
    const double expected = DynamicCell::getCellHeightWithDynamicItem(bare) + lines + 15;
    EXPECT_DOUBLE_EQ(feed->heightForRowAtIndexPath(*table, kit::IndexPath::forRow(0, 0)).value_or(0), expected);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(kit::IndexPath::forRow(0, 0)).height(), expected);
    // Only the lines near the screen get views, at most 30 of the 10000.
    EXPECT_LE(madeLines().size(), 30u);
    EXPECT_TRUE(shows(lineOf(0)));

    // Asking for the row height again, reloading and scrolling measure no line again.
    const auto measured = CommentLabel::measuredLineCount();
    for (int i = 0; i < 3; ++i) {
        (void)feed->heightForRowAtIndexPath(*table, kit::IndexPath::forRow(0, 0));
        table->reloadData();
        // Offsets of 5000, 10000 and 15000 points lay out lines far from the top.
        table->setContentOffset({ 0, 5000.0 * (i + 1) });
        window()->layoutIfNeeded();
    }
    EXPECT_EQ(CommentLabel::measuredLineCount(), measured);
    table->setContentOffset({ 0, 0 });

    // A finger's scroll down the whole row meets every line and keeps only a few made.
    auto cell = std::dynamic_pointer_cast<DynamicCell>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell && cell->commentDisplayView());
    auto grid = cell->commentDisplayView()->lineGrid();
    ASSERT_TRUE(grid);
    std::set<std::size_t> met;
    const double end = table->maximumContentOffset().y;
    // Steps of 300 points down to the end; the last step is capped at the maximum offset, so the
    // end is reached too.
    for (double y = 0; y < end + 300; y += 300) {
        table->setContentOffset({ 0, std::min(y, end) });
        for (auto index : grid->indexesOfMadeTiles())
            met.insert(index);
        // At every step the grid holds at most 30 subviews.
        ASSERT_LE(grid->subviews().size(), 30u) << y;
    }
    // Every index from 0 to 9999 was made at some step, so no line is skipped.
    EXPECT_EQ(met.size(), std::size_t(kComments));
    window()->layoutIfNeeded();
    EXPECT_LE(madeLines().size(), 30u);
    // The end of the row shows the last comment inside the table.
    auto last = std::dynamic_pointer_cast<CommentLabel>(grid->tileAtIndex(kComments - 1));
    ASSERT_TRUE(last && last->attributedText());
    EXPECT_EQ(last->attributedText()->string(), lineOf(kComments - 1));
    const auto shown = last->convertRectTo(last->bounds(), table.get());
    // The last line lies fully inside the visible table.
    EXPECT_GE(shown.minY(), table->bounds().minY());
    EXPECT_LE(shown.maxY(), table->bounds().maxY());
    renderPNG();
}

TEST_F(LongThreadTest, ATapOnALineAfterScrollingActsOnItsCommentAndOnlyTheNewLineIsMeasured)
{
    auto feed = showThread();
    ASSERT_EQ(rows(feed), 1);
    window()->layoutIfNeeded();
    // Counter before the three replies; each reply adds one line.
    const auto measured = CommentLabel::measuredLineCount();
    answer("/Other/commentDync", R"({"code":1,"body":"c-new"})");
    // Lines in the middle, at the end and back up, so the grid's tiles are reused in both
    // directions.
    for (const int line : { 4999, 9999, 1234 }) {
        SCOPED_TRACE(line);
        auto cell = cellAt(feed, 0);
        ASSERT_TRUE(cell && cell->commentDisplayView());
        scrollToLine(feed, *cell->commentDisplayView(), line);
        tapShown(lineOf(line));
        // The tap points at the comment of that line, not at a reused view's old one.
        EXPECT_EQ(feed->commentHost()->commentIndex(), line);
        EXPECT_EQ(feed->commentHost()->inputField()->placeholder(), "回复:乙" + std::to_string(line));
        typeAndSend(feed, "回" + std::to_string(line));
        auto reply = waitForRequest("/Other/commentDync");
        EXPECT_EQ(reply.formValue("to_uid"), uidOf(line));
        server().clearRequests();
        settle(1);
    }
    // Each reply adds one comment, so 10000 plus 3.
    EXPECT_EQ((*feed->dynamic()->body)[0]->comment->size(), std::size_t(kComments + 3));
    EXPECT_LE(madeLines().size(), 30u);
    EXPECT_TRUE(kit::ActionSheet::visibleSheets().empty()) << "no other user's line offered the delete";

    // Back at the top, an own line offers the delete again.
    ASSERT_TRUE(cellAt(feed, 0));
    tapShown(lineOf(3));
    auto sheets = kit::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(feed->commentHost()->commentIndex(), 3);
    // The cancel button leaves the comment in place.
    sheets[0]->clickButtonAtIndex(sheets[0]->cancelButtonIndex());
    EXPECT_EQ(CommentLabel::measuredLineCount(), measured + 3) << "the three replies";
}

}
}

namespace zun::test {
namespace {

// Measuring is what a long feed costs: each dynamic's text is measured once, not at every
// time the feed shows again, and a dynamic that gains or loses a comment counts it.
TEST_F(DynamicScreenTest, ARowIsMeasuredOnceAcrossShowingsUntilItsCommentsChange)
{
    // A long feed in one answer, so measuring every row again would show in the counter.
    constexpr int kItems = 2000;
    signIn("7");
    answer("/Other/getMyDync", pageJson(1, kItems));
    answer("/Other/commentDync", R"({"code":1,"body":"88"})");
    answer("/Other/deleteComment", R"({"code":1})");
    auto feed = showFeed();
    auto table = feed->baseTableView();
    // The rows are all in and the table reports no estimated rows left.
    auto measuredAll = [&] {
        window()->layoutIfNeeded();
        return rows(feed) == kItems && table->estimatedRowCount() == 0;
    };
    ASSERT_TRUE(runUntil(measuredAll));
    // The total UTF-16 length of every row's text, the amount a full measure would lay out.
    std::size_t texts = 0;
    for (const auto& item : *feed->dynamic()->body)
        texts += kit::utf16Length(DynamicCell::rowText(*item));

    // Another screen over the feed and back: the feed reloads and measures no text again.
    auto laid = kit::TextLayout::charactersLaidOut();
    feed->navigationController()->pushViewController(BaseViewController::create(), false);
    settle();
    feed->navigationController()->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(runUntil(measuredAll));
    // Coming back must lay out less than a tenth of that total.
    EXPECT_LT(kit::TextLayout::charactersLaidOut() - laid, texts / 10) << "the feed's texts were measured again";

    // A comment makes its row taller by its line at once, and the rows below move down.
    const auto first = kit::IndexPath::forRow(0, 0);
    const double before = table->rectForRowAtIndexPath(first).height();
    tap(*cellAt(feed, 0)->comment());
    typeAndSend(feed, "新的评论");
    window()->layoutIfNeeded();
    // The height of the new line as the screen measures it, with the signed-in user's name before
    // it.
    const double line
        = CustomTools::getSizeWithText("user 7 新的评论", { CommentLabel::kMeasureWidth, 568 }, CommentLabel::kFontSize)
              .height();
    // A first comment adds its line, the 5-point gap and the block's 15 points.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(first).height(), before + line + 5 + 15);
    // Row 1 starts where row 0 now ends, so the rows below moved down.
    EXPECT_DOUBLE_EQ(
        table->rectForRowAtIndexPath(kit::IndexPath::forRow(1, 0)).y(), table->rectForRowAtIndexPath(first).maxY());
    auto& thread = *(*feed->dynamic()->body)[0]->comment;
    // The comment takes id "88" from the answer before it is deleted.
    ASSERT_TRUE(runUntil([&] { return thread.size() == 1 && thread[0]->ID == "88"; }));
    settle();

    // Deleting it gives the row back its height.
    tapShown("user 7 新的评论");
    auto sheets = kit::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    sheets[0]->clickButtonAtIndex(sheets[0]->destructiveButtonIndex());
    ASSERT_TRUE(runUntil([&] { return thread.empty(); }));
    window()->layoutIfNeeded();
    // Deleting the only comment gives the row exactly its earlier height.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(first).height(), before);
    ASSERT_TRUE(runUntil(measuredAll));
    const auto footer = table->tableFooterView();
    // The content ends at the last row plus the footer, if the table has one.
    EXPECT_DOUBLE_EQ(table->contentSize().height,
        table->rectForRowAtIndexPath(kit::IndexPath::forRow(kItems - 1, 0)).maxY()
            + (footer ? footer->frame().height() : 0));
}

}
}
