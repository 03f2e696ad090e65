// The screens that show numbers of their answers in their own labels (a video page's counts,
// a game page's players and size, another user's counts), each answered with the extremes a
// server can write in JSON: the labels show whole numbers that are never negative and never
// cut short, and ordinary values as they always read.

#include "Controller/BaseViewController/BaseViewController.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "Model/Game/GameItem.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "support/ScreenFixture.h"

#include <string>
#include <vector>

namespace zun::test {
namespace {

// A number as a server may write it in an answer, and what a label shows of it.
struct Written {
    const char* json;
    // A count kept in a signed or in an unsigned field, and a size in bytes in mebibytes.
    const char* count;
    const char* unsignedCount;
    const char* megabytes;
};

const Written kWritten[] = {
    { "1e300", "1亿+", "0", "1亿+" },
    { "9.3e18", "1亿+", "0", "1亿+" },
    { "9223372036854775808", "1亿+", "0", "1亿+" },
    { "-1", "0", "0", "0" },
    { "0", "0", "0", "0" },
    { "12", "12", "12", "0" },
    { "1572864", "1572864", "1572864", "1" },
    { "5368709120", "1亿+", "1亿+", "5120" },
    { "99999999", "99999999", "99999999", "95" },
    { "100000000", "1亿+", "1亿+", "95" },
};

class ShownNumbersScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        kit::Keyboard::shared().reset();
    }
    void TearDown() override
    {
        kit::Keyboard::shared().reset();
        ScreenFixture::TearDown();
    }

    // Pushes the screen over a bare root, as its openers do, and lets the push end.
    template<typename Screen> std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen)
    {
        auto root = show(BaseViewController::create());
        screen->setHidesBottomBarWhenPushed(true);
        root->navigationController()->pushViewController(screen, true);
        settle();
        return screen;
    }

    // The shown label or button title that reads exactly the text; a failure names the texts
    // that show instead.
    std::shared_ptr<kit::Label> shown(const std::string& text)
    {
        window()->layoutIfNeeded();
        auto view = findText(text);
        if (auto button = std::dynamic_pointer_cast<kit::Button>(view))
            return button->titleLabel();
        auto label = std::dynamic_pointer_cast<kit::Label>(view);
        if (!label) {
            std::string all;
            for (const auto& each : texts())
                all += "[" + each + "] ";
            ADD_FAILURE() << "nothing shows " << text << "; shown: " << all;
        }
        return label;
    }
    // The label shows its whole text, none of it cut off at its end.
    static void expectWhole(const std::shared_ptr<kit::Label>& label)
    {
        if (!label)
            return;
        double width = kit::TextLayout(label->text(), label->font(), 0).size().width;
        EXPECT_LE(width, label->bounds().width()) << label->text();
    }
};

TEST_F(ShownNumbersScreenTest, AVideoPagesCounts)
{
    answer("/Video/getYouWillLikeVideoAPI", R"({"code":1,"body":[]})");
    for (const auto& written : kWritten) {
        SCOPED_TRACE(written.json);
        const std::string n = written.json;
        answer("/Video/getVideoDetailAPI",
            R"({"code":1,"body":{"title":"第一关","length":)" + n + R"(,"view_count":)" + n + R"(,"good_count":)" + n
                + R"(,"width":640,"height":360,"video":"/media/21.mp4","user":{"uid":"5","nickname":"小明","fans_count":)"
                + n + "}}}");
        auto page = GameVideoPlayerViewController::create();
        page->setVid(std::string("21"));
        push(page);
        const std::string c = written.count;
        ASSERT_TRUE(waitForText("  人气:" + c + "  鲜花:" + c + "   粉丝:" + c));
        expectWhole(page->flowerLabel());
    }
}

TEST_F(ShownNumbersScreenTest, AGamePagesPlayersAndSize)
{
    answer("/Video/getHotVideoAPI", R"({"code":1,"body":[]})");
    for (const auto& written : kWritten) {
        SCOPED_TRACE(written.json);
        const std::string n = written.json;
        answer("/Category/getGameInfoAPI",
            R"({"code":1,"body":{"about":"赛车。","version":"1.2","lasttime":"1418000000","filesize":)" + n + "}}");
        // The game comes from a list's answer, with the players of that answer.
        auto game = BaseObject::withDictionary<GameItem>(
            nlohmann::json::parse(R"({"gid":"9","title":"极品飞车","player_nums":)" + n + "}"));
        auto page = GameStoreViewController::create();
        page->setGame(game);
        push(page);
        expectWhole(shown(std::string(written.count) + "人在玩"));

        page->segmentControl()->setSelectedSegmentIndex(1);
        ASSERT_TRUE(runUntil([&] { return page->gameDetailObj() != nullptr; }));
        page->baseTableView()->scrollToRowAtIndexPath({ 0, 2 }, kit::TableViewScrollPosition::Bottom, false);
        expectWhole(shown("大小: " + std::string(written.megabytes) + "M"));
    }
}

TEST_F(ShownNumbersScreenTest, AnotherUsersCounts)
{
    signIn("7");
    for (const auto& written : kWritten) {
        SCOPED_TRACE(written.json);
        const std::string n = written.json;
        answer("/User/getUserInfoByParamAPI",
            R"({"code":1,"body":{"uid":"5","nickname":"小明","create_time":"0","photos":[],"rela":0,)"
            R"("follows_count":)"
                + n + R"(,"fans_count":)" + n + R"(,"video_count":)" + n + R"(,"game_count":)" + n + R"(,"dync_count":)"
                + n + "}}");
        auto page = OthersInfoViewController::create();
        page->setUid("5");
        page->setNickname("小明");
        push(page);
        ASSERT_TRUE(runUntil([&] { return page->segmentControl() != nullptr; }));
        const std::string u = written.unsignedCount;
        expectWhole(shown("关注" + u));
        expectWhole(shown("粉丝 " + u));
        EXPECT_EQ(page->segmentControl()->items(),
            (std::vector<std::string> { "资料详情", "动态(" + u + ")", "视频(" + u + ")", "在玩(" + u + ")" }));
    }
}

}
}
