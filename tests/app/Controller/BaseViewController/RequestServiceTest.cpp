// The request services of the base screen: what a completed request shows and whether the
// screen's block runs and the pull-to-refresh closes; the paging footer; following; the
// profile and head-picture fetches.

#include "BaseTestSupport.h"

#include "Common/SQLManager/MessageManager.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Model/Message/MessageObject.h"
#include "Model/User/UserBody.h"
#include "Model/Video/VideoObject.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/RefreshTableHeaderView.h"

#include <nlohmann/json.hpp>

namespace zun {
namespace {

using test::StandInAnswer;

// A list screen as the games and users features build theirs: pull-to-refresh over the
// standard table, pages of 20, the footer while another page may exist.
class PagedScreen : public BaseViewController {
public:
    static std::shared_ptr<PagedScreen> create() { return std::shared_ptr<PagedScreen>(new PagedScreen()); }
    void viewDidLoad() override
    {
        BaseViewController::viewDidLoad();
        addTableView(0, 1, true);
        addPullRefreshTableHeadView();
    }
    void reloadData() override
    {
        m_page = 1;
        load();
    }
    void loadmoreData() override
    {
        ++m_page;
        ++loadMores;
        load();
    }
    void load()
    {
        std::string url = kit::Settings::string("apiBaseURL") + "/Video/getVideoListAPI"
            + "&page=" + std::to_string(m_page) + "&limit=" + std::to_string(kPageSize);
        getCurrentDataWithUrl(url, std::nullopt, className,
            [this](const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
                ++answers;
                lastError = error.has_value();
                lastCode = result.object ? result.object->code : 0;
                auto videos = std::dynamic_pointer_cast<VideoObject>(result.object);
                std::size_t count = videos && videos->body ? videos->body->size() : 0;
                rows = m_page == 1 ? count : rows + count;
                if (count == kPageSize)
                    addRefreshTableFootView();
                else
                    removeRefreshTableFootView();
                baseTableView()->reloadData();
            });
    }
    int numberOfRowsInSection(kit::TableView&, int) override { return static_cast<int>(rows); }
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, kit::IndexPath) override { return 44; }

    std::optional<std::string> className = "VideoObject";
    std::size_t rows = 0;
    int answers = 0;
    int loadMores = 0;
    bool lastError = false;
    std::uint32_t lastCode = 0;

private:
    PagedScreen() = default;
    int m_page = 1;
};

std::string videoPage(std::size_t count)
{
    nlohmann::json body = nlohmann::json::array();
    for (std::size_t i = 0; i < count; ++i)
        body.push_back({ { "vid", std::to_string(i) }, { "title", "video" } });
    return nlohmann::json { { "code", 1 }, { "body", body } }.dump();
}

// A page of a list longer than an answer may be.
std::string tooLarge()
{
    std::string text = videoPage(0);
    return text.substr(0, text.size() - 2) + "{\"title\":\"" + std::string(kit::kHttpMaxAnswerBytes, 'v') + "\"}]}";
}

class RequestServiceTest : public test::BaseScreenFixture {
protected:
    const std::string kList = apiRoute("/Video/getVideoListAPI");

    std::shared_ptr<PagedScreen> showPagedScreen()
    {
        auto screen = PagedScreen::create();
        showTabs({ screen });
        return screen;
    }
    // A person pulls the list down far enough to refresh it.
    void pullToRefresh() { window->drag({ 160, 120 }, { 160, 420 }, 6); }
    // A person drags the list up until it rests at its end.
    void dragToBottom(PagedScreen& screen)
    {
        auto& table = *screen.baseTableView();
        for (int i = 0; i < 8; ++i) {
            window->drag({ 160, 500 }, { 160, 80 }, 6);
            advance(0.5);
            if (table.contentOffset().y >= table.maximumContentOffset().y - 0.5)
                return;
        }
    }
};

TEST_F(RequestServiceTest, CompletionShowsTheErrorTextRunsTheBlockAndClosesTheRefresh)
{
    struct Case {
        const char* name;
        std::optional<std::string> className;
        StandInAnswer answer;
        std::string shown; // the error state's text, empty for none
        bool blockRuns;
        bool refreshEnds;
    } cases[] = {
        { "model, code 1", "VideoObject", StandInAnswer::json(videoPage(3)), "", true, true },
        { "model, code 20033", "VideoObject", StandInAnswer::json(R"({"code":20033})"), "你已经送过花了", true, true },
        { "model, failed", "VideoObject", StandInAnswer::failure(500), "网络错误", true, true },
        { "model, dropped", "VideoObject", StandInAnswer::dropped(), "网络错误", true, true },
        { "model, too large", "VideoObject", StandInAnswer::json(tooLarge()), "网络错误", true, true },
        { "no model, code 1", std::nullopt, StandInAnswer::json(R"({"code":"1"})"), "", true, true },
        { "no model, code 20033", std::nullopt, StandInAnswer::json(R"({"code":20033})"), "你已经送过花了", true,
            true },
        // No map: the block does not run and the refresh keeps spinning, as the screens
        // that send such requests expect.
        { "no model, list", std::nullopt, StandInAnswer::json("[1,2]"), "数据异常", false, false },
        { "no model, not JSON", std::nullopt, StandInAnswer::text("<html>"), "数据异常", false, false },
        { "no model, failed", std::nullopt, StandInAnswer::failure(500), "数据异常", false, false },
        { "no model, too large", std::nullopt, StandInAnswer::json(tooLarge()), "数据异常", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().answer(kList, c.answer);
        auto screen = showPagedScreen();
        screen->className = c.className;
        pullToRefresh();
        ASSERT_TRUE(screen->isReloading());
        EXPECT_EQ(screen->refreshHeaderView()->state(), kit::PullRefreshState::Loading);
        ASSERT_TRUE(
            runUntil([&] { return screen->answers > 0 || kit::ProgressHUD::state() == kit::ProgressHUDState::Error; }));
        EXPECT_EQ(screen->answers, c.blockRuns ? 1 : 0);
        EXPECT_EQ(hudStatus(), c.shown);
        if (!c.shown.empty()) {
            EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Error);
        }
        EXPECT_EQ(screen->isReloading(), !c.refreshEnds);
        EXPECT_EQ(screen->refreshHeaderView()->state() == kit::PullRefreshState::Loading, !c.refreshEnds);
        settle();
        EXPECT_FALSE(kit::ProgressHUD::isVisible());
        // A person sees the list back at its top, the header closed, or still held open
        // while the refresh goes on.
        EXPECT_EQ(screen->baseTableView()->contentOffset().y,
            c.refreshEnds ? 0 : -kit::RefreshTableHeaderView::kLoadingInset);
    }
}

TEST_F(RequestServiceTest, ErrorStateReleasesAScreenThatShowedTheIndicator)
{
    server().answer(kList, StandInAnswer::json(R"({"code":20033})"));
    auto screen = showPagedScreen();
    // The base hook blocks the window with its indicator, as a screen's own wait does.
    screen->BaseViewController::reloadData();
    EXPECT_EQ(hudStatus(), "由子类实现!");
    EXPECT_FALSE(window->isUserInteractionEnabled());
    bool ran = false;
    screen->getCurrentDataWithUrl(server().url(kList), std::nullopt, "BaseObject",
        [&](const RequestTool::Answer&, const std::optional<kit::Error>&) { ran = true; });
    ASSERT_TRUE(runUntil([&] { return ran; }));
    EXPECT_EQ(hudStatus(), "你已经送过花了");
    EXPECT_TRUE(window->isUserInteractionEnabled());
}

TEST_F(RequestServiceTest, FooterShowsExactlyWhileAnotherPageMayExist)
{
    server().answerOnce(kList, StandInAnswer::json(videoPage(20)));
    auto screen = showPagedScreen();
    screen->reloadData();
    ASSERT_TRUE(runUntil([&] { return screen->answers == 1; }));
    ASSERT_TRUE(screen->refreshFootView());
    EXPECT_EQ(screen->baseTableView()->tableFooterView(), screen->refreshFootView());
    EXPECT_EQ(screen->refreshFootView()->frame(), (kit::Rect { 0, 0, 320, 40 }));

    // A drag to the end asks for page 2, which holds 19: the footer goes.
    server().answerOnce(kList, StandInAnswer::json(videoPage(19)));
    dragToBottom(*screen);
    ASSERT_TRUE(runUntil([&] { return screen->answers == 2; }));
    EXPECT_EQ(screen->loadMores, 1);
    EXPECT_EQ(server().lastRequest()->queryValue("page"), "2");
    EXPECT_EQ(server().lastRequest()->queryValue("limit"), "20");
    EXPECT_EQ(screen->rows, 39u);
    EXPECT_FALSE(screen->baseTableView()->tableFooterView());

    // Now a drag to the end only says that everything is loaded.
    std::size_t requests = server().requestCount();
    dragToBottom(*screen);
    EXPECT_EQ(screen->loadMores, 1);
    EXPECT_EQ(server().requestCount(), requests);
    auto toasts = toastTexts();
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "已全部加载完了!"), toasts.end());
    settle();

    // A new first page of 20 brings it back; a failed page takes it away.
    server().answerOnce(kList, StandInAnswer::json(videoPage(20)));
    screen->reloadData();
    ASSERT_TRUE(runUntil([&] { return screen->answers == 3; }));
    EXPECT_EQ(screen->baseTableView()->tableFooterView(), screen->refreshFootView());
    server().answerOnce(kList, StandInAnswer::failure(500));
    screen->loadmoreData();
    ASSERT_TRUE(runUntil([&] { return screen->answers == 4; }));
    EXPECT_FALSE(screen->baseTableView()->tableFooterView());
    EXPECT_EQ(screen->rows, 20u);
}

TEST_F(RequestServiceTest, FollowChecksTheUserThenCountsOnlyAnsweredChanges)
{
    const std::string kFollow = apiRoute("/User/followAndUnfollowAPI");
    auto screen = showPagedScreen();
    int ran = 0;
    auto block = [&] { ++ran; };

    // Signed out: the login screen, no request, the block dropped.
    screen->followUid("8", 1, block);
    settle();
    auto presented = std::dynamic_pointer_cast<CustomNavigationController>(tabs->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(std::dynamic_pointer_cast<IntroduceViewController>(presented->topViewController()));
    presented->dismissViewControllerAnimated(false);

    signIn("7");
    auto body = std::make_shared<UserBody>();
    app().setUserbody(body);
    // One's own id, written differently, is still oneself.
    screen->followUid("007", 1, block);
    EXPECT_EQ(toastTexts(), std::vector<std::string>({ "您不能关注自己哟" }));
    settle();
    EXPECT_EQ(server().requestsTo(kFollow).size(), 0u);

    struct Case {
        int type;
        const char* answer;
        const char* toast;
        std::uint32_t countAfter;
        int ranAfter;
    } cases[] = {
        { 1, R"({"code":1})", "关注成功", 1, 1 },
        { 0, R"({"code":1})", "已取消关注", 0, 2 },
        // At 0 an unfollow leaves the unsigned count at 0.
        { 0, R"({"code":1})", "已取消关注", 0, 3 },
        { 1, R"({"code":20001})", nullptr, 0, 3 },
        { 2, R"({"code":1})", nullptr, 0, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + c.answer);
        server().answer(kFollow, StandInAnswer::json(c.answer));
        std::size_t before = server().requestsTo(kFollow).size();
        int ranBefore = ran;
        screen->followUid("8", c.type, block);
        ASSERT_TRUE(
            runUntil([&] { return ran > ranBefore || kit::ProgressHUD::state() == kit::ProgressHUDState::Error; }));
        EXPECT_EQ(ran, c.ranAfter);
        ASSERT_EQ(server().requestsTo(kFollow).size(), before + 1);
        auto request = server().requestsTo(kFollow).back();
        EXPECT_EQ(request.queryValue("uid"), "7");
        EXPECT_EQ(request.queryValue("fid"), "8");
        EXPECT_EQ(request.queryValue("type"), std::to_string(c.type));
        EXPECT_EQ(body->follows_count, c.countAfter);
        if (c.toast)
            EXPECT_EQ(toastTexts(), std::vector<std::string>({ c.toast }));
        else
            EXPECT_TRUE(toastTexts().empty());
        settle();
    }
}

TEST_F(RequestServiceTest, ProfileAndHeadPictureArriveFromTheServer)
{
    signIn("7");
    server().answerJSON(apiRoute("/User/getUserInfoByParamAPI"),
        R"({"code":1,"body":{"uid":"7","nickname":"阿祖","follows_count":"12"}})");
    auto list = MessageViewController::create();
    showTabs({ list });
    list->getUserInfo();
    ASSERT_TRUE(runUntil([&] { return app().userbody() != nullptr; }));
    EXPECT_EQ(server().lastRequest()->queryValue("value"), "7");
    EXPECT_EQ(app().userbody()->nickname, "阿祖");
    EXPECT_EQ(app().userbody()->follows_count, 12u);

    // A new partner is announced by the state object; the shown screen fetches the face.
    server().answerJSON(apiRoute("/Other/getUserFaceByUidList"), R"({"code":1,"body":[{"userface":"/face/9.png"}]})");
    auto partner = std::make_shared<MessageObject>("9", "小九", "");
    app().insertMessageObject(partner);
    ASSERT_TRUE(runUntil([&] { return partner->userface && !partner->userface->empty(); }));
    EXPECT_EQ(server().lastRequest()->method, "POST");
    EXPECT_EQ(server().lastRequest()->formValue("uidlist"), "9");
    EXPECT_EQ(*partner->userface, kit::Settings::string("mediaBaseURL") + "/face/9.png");
    auto stored = MessageManager::sharedInstance().readAllMessageSender();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->userface, partner->userface);

    // A known partner is not fetched again.
    std::size_t requests = server().requestCount();
    app().insertMessageObject(std::make_shared<MessageObject>("9", "小九", ""));
    advance(1);
    EXPECT_EQ(server().requestCount(), requests);
}

TEST_F(RequestServiceTest, PictureUploadHandsTheAnswerOverUntouched)
{
    const std::string kUpload = apiRoute("/User/uploadUserFaceAPI");
    server().answer(kUpload, StandInAnswer::json(R"({"code":20033})"));
    // A pull-to-refresh runs meanwhile: its page is held by the server.
    server().hold(kList);
    auto screen = showPagedScreen();
    pullToRefresh();
    ASSERT_TRUE(screen->isReloading());
    std::shared_ptr<BaseObject> answer;
    screen->uploadImageWithUrl(server().url(kUpload), RequestTool::Parameters { { "uid", "7" } },
        kit::Image::withColor(kit::Color::rgb255(0, 128, 0), { 20, 20 }), "BaseObject",
        [&](const RequestTool::Answer& result, const std::optional<kit::Error>&) { answer = result.object; });
    ASSERT_TRUE(runUntil([&] { return answer != nullptr; }));
    EXPECT_EQ(answer->code, 20033u);
    // No error text, and the pull-to-refresh is not this request's to end.
    EXPECT_FALSE(kit::ProgressHUD::isVisible());
    EXPECT_TRUE(screen->isReloading());
    auto request = server().requestsTo(kUpload).back();
    ASSERT_TRUE(request.part("file"));
    EXPECT_EQ(request.part("file")->contentType, "image/jpeg");
    ASSERT_TRUE(request.part("uid"));
    EXPECT_EQ(request.part("uid")->data, "7");
}

}
}
