// The collections as a person sees them: the whole list asked for the signed-in user at
// each appearance, so that a video uncollected on the video page is gone on return; a
// refused or failed answer keeps the rows shown; an answer overtaken by a newer request
// is dropped; a row opens its video with its entry.

#include "Controller/Video/MyCollectsViewController.h"
#include "Model/Video/CollectionItem.h"
#include "Model/Video/CollectionObject.h"
#include "View/Cell/GameVideoView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "support/ScreenFixture.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zun::test {
namespace {

constexpr const char* kMyLike = "/Other/getMyLike";

std::string collection(const std::vector<int>& vids, int code = 1)
{
    auto body = nlohmann::json::array();
    for (int vid : vids)
        body.push_back({ { "vid", std::to_string(vid) }, { "title", "收藏" + std::to_string(vid) },
            { "nickname", "作者" }, { "game", "游戏" }, { "pop", 9 }, { "flower", 2 }, { "length", 30 } });
    return nlohmann::json { { "code", code }, { "message", "" }, { "body", body } }.dump();
}

class MyCollectsScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        GameVideoView::setDefaultOpenVideoPage(
            [this](const GameVideoView::VideoPage& page) { openedVideos.push_back(page); });
    }
    void TearDown() override
    {
        GameVideoView::setDefaultOpenVideoPage({});
        ScreenFixture::TearDown();
    }
    static std::size_t rows(const MyCollectsViewController& screen)
    {
        const auto& list = screen.collectionObj();
        return list && list->body ? list->body->size() : 0;
    }
    void layout()
    {
        if (auto shown = window())
            shown->layoutIfNeeded();
    }
    // Leaves the collections for another screen and comes back, as from a video page.
    void leaveAndReturn(MyCollectsViewController& screen)
    {
        screen.navigationController()->pushViewController(BaseViewController::create(), true);
        settle();
        screen.navigationController()->popViewControllerAnimated(true);
        settle();
    }

    std::vector<GameVideoView::VideoPage> openedVideos;
};

TEST_F(MyCollectsScreenTest, AsksAtEachAppearanceSoAnUncollectedVideoIsGoneOnReturn)
{
    signIn("7");
    answer(kMyLike, collection({ 1, 2, 3 }));
    auto screen = show(MyCollectsViewController::create());
    EXPECT_TRUE(findText("我的收藏"));
    EXPECT_EQ(waitForRequest(kMyLike).queryValue("uid"), "7");
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 3; }));
    layout();
    EXPECT_TRUE(findText("收藏2"));
    EXPECT_FALSE(screen->refreshFootView()) << "the whole list comes at once";
    renderPNG();

    tap("收藏2");
    ASSERT_EQ(openedVideos.size(), 1u);
    EXPECT_EQ(openedVideos[0].vid, "2");
    EXPECT_EQ(openedVideos[0].vObj, (*screen->collectionObj()->body)[1]);

    // Uncollected on the video page.
    answer(kMyLike, collection({ 1, 3 }));
    leaveAndReturn(*screen);
    waitForRequest(kMyLike, 2);
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 2; }));
    layout();
    EXPECT_FALSE(findText("收藏2"));

    struct KeepCase {
        const char* name;
        StandInAnswer answerToList;
    };
    const KeepCase cases[] = {
        { "refused", StandInAnswer::json(collection({}, 0)) },
        { "failed", StandInAnswer::failure(500) },
    };
    std::size_t asked = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().answer(apiRoute(kMyLike), c.answerToList);
        screen->reloadData(); // a pull to refresh
        waitForRequest(kMyLike, ++asked);
        runFor(0.3);
        EXPECT_EQ(rows(*screen), 2u);
    }
}

TEST_F(MyCollectsScreenTest, AnAnswerOvertakenByANewerRequestIsDropped)
{
    signIn("7");
    server().hold(apiRoute(kMyLike), StandInAnswer::json(collection({ 1, 2, 3 })));
    auto screen = show(MyCollectsViewController::create());
    waitForRequest(kMyLike);
    // The user comes back after uncollecting a video while the first answer is on its way.
    server().answer(apiRoute(kMyLike), StandInAnswer::json(collection({ 1, 3 })));
    screen->reloadData();
    waitForRequest(kMyLike, 2);
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 2; }));
    server().release();
    runFor(0.5);
    EXPECT_EQ(rows(*screen), 2u);
}

}
}
