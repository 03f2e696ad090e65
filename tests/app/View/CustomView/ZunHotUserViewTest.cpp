// The hot-user tile on the games home and in registration: where its head and nickname
// sit, what a ranked user writes into it, and what a tap does: open the user when the
// caller gave the head an id and nickname, else toggle the mark and the item's follow.

#include "View/CustomView/ZunHotUserView.h"
#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Common/RemoteImageMemoryCache.h"
#include "Model/Game/HotUserItem.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"
#include "support/ScreenFixture.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zun::test {
namespace {

class ZunHotUserViewTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The shared image cache is emptied so no picture loaded by an earlier test is reused.
        RemoteImage::sharedImageCache()->reset();
        // The opener's first function runs its block at once; the second records each open as
        // uid/nickname, with /own added when the user is the signed-in one.
        UserHeadView::setOpener({
            [](std::function<void()> block) { block(); },
            [this](const std::string& uid, const std::string& nickname, bool own) {
                opened.push_back(uid + "/" + nickname + (own ? "/own" : ""));
            },
        });
        screen = kit::ViewController::create();
        showRoot(screen);
    }
    void TearDown() override
    {
        // The opener is cleared because the recorder captures this fixture, which does not outlive
        // the test.
        UserHeadView::setOpener({});
        ScreenFixture::TearDown();
    }
    std::shared_ptr<ZunHotUserView> addTile(kit::Rect frame, const nlohmann::json& user)
    {
        auto tile = ZunHotUserView::create(frame);
        // Items are built from the dictionary through the model mapping, just as the server's
        // answer would be.
        tile->setHotUserWithItem(BaseObject::withDictionary<HotUserItem>(user));
        screen->view()->addSubview(tile);
        return tile;
    }
    static bool marked(const ZunHotUserView& tile)
    {
        // Unlike the game tile, the mark needs the overlay both on the head and not hidden.
        return tile.selectedView()->superview() == tile.headView() && !tile.selectedView()->isHidden();
    }

    std::shared_ptr<kit::ViewController> screen;
    std::vector<std::string> opened;
};

TEST_F(ZunHotUserViewTest, TheHeadSitsCentredAboveTheNicknameInTilesOfEitherSize)
{
    // One tile 57 wide and one a third of 320 wide.
    const kit::Rect frames[] = { { 10, 100, 57, 92 }, { 0, 220, 320.0 / 3, 90 } };
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.size.width);
        auto tile = addTile(
            frame, { { "uid", "3" }, { "nickname", "大神" }, { "userface", "/face/3.png" }, { "is_follow", 1 } });
        // The 55-point head is centred: for a width of 57, x = (57 - 55) / 2 = 1.
        EXPECT_EQ(tile->headView()->frame(), (kit::Rect { (frame.size.width - 55) / 2, 10, 55, 55 }));
        // The head ignores touches, so a tap falls through to the tile.
        EXPECT_FALSE(tile->headView()->isUserInteractionEnabled());
        EXPECT_NE(tile->headView()->image(), nullptr); // the normal style
        EXPECT_EQ(tile->nick()->frame(), (kit::Rect { 0, 65, frame.size.width, 20 }));
        EXPECT_EQ(tile->nick()->font(), kit::Font::systemFont(14));
        EXPECT_EQ(tile->nick()->textColor(), kit::Color::black());
        EXPECT_EQ(tile->nick()->textAlignment(), kit::TextAlignment::Center);
        EXPECT_EQ(tile->nick()->text(), "大神");
        EXPECT_EQ(tile->headView()->headImageUrl(), server().url("/face/3.png"));
        // The item's id does not reach the head, and the tile starts unmarked even for a
        // followed user.
        EXPECT_EQ(tile->headView()->uid(), std::nullopt);
        EXPECT_EQ(tile->headView()->nickname(), std::nullopt);
        EXPECT_FALSE(tile->isSelected());
        EXPECT_FALSE(marked(*tile));
        // The item's is_follow of 1 is left untouched even though the tile shows no mark.
        EXPECT_EQ(tile->data()->is_follow, 1u);
        // The overlay takes the size of its picture.
        EXPECT_EQ(tile->selectedView()->frame().size, CustomTools::getLocalImageWithName("register_icon_fans")->size());
    }
}

TEST_F(ZunHotUserViewTest, ATapOpensTheUserOfAnIdentifiedHeadOrElseTogglesTheMark)
{
    // The signed-in uid 7 differs from the tile's 3, so the opens below carry no /own suffix.
    signIn("7");
    struct Case {
        const char* name;
        std::optional<std::string> uid;
        std::optional<std::string> nickname;
        // After each of three taps: whether the mark shows, and the item's is_follow.
        std::vector<std::pair<bool, std::uint32_t>> states;
        std::vector<std::string> opened;
    } cases[] = {
        { "registration: no id", std::nullopt, std::nullopt, { { true, 1 }, { false, 0 }, { true, 1 } }, {} },
        { "only a nickname", std::nullopt, "大神", { { true, 1 }, { false, 0 }, { true, 1 } }, {} },
        { "games home: id and nickname", "3", "大神", { { false, 0 }, { false, 0 }, { false, 0 } },
            { "3/大神", "3/大神", "3/大神" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // Each case starts from a fresh tile with no is_follow, so the first toggle gives 1.
        auto tile = addTile({ 100, 200, 57, 92 }, { { "uid", "3" }, { "nickname", "大神" } });
        tile->headView()->setUid(c.uid);
        tile->headView()->setNickname(c.nickname);
        for (const auto& [mark, follow] : c.states) {
            tap(*tile);
            EXPECT_EQ(tile->isSelected(), mark);
            EXPECT_EQ(marked(*tile), mark);
            EXPECT_EQ(tile->data()->is_follow, follow);
        }
        EXPECT_EQ(opened, c.opened);
        // The tile is removed so the next case's tile, at the same frame, is the one hit by the
        // tap.
        tile->removeFromSuperview();
    }
}

TEST_F(ZunHotUserViewTest, TilesOfTheRegistrationFlowForAPersonToLookAt)
{
    const char* names[] = { "小红", "大神", "路人甲" };
    for (int i = 0; i < 3; ++i) {
        auto tile = addTile(
            { i * 320.0 / 3, 100, 320.0 / 3, 90 }, { { "uid", std::to_string(i + 1) }, { "nickname", names[i] } });
        // Only the middle tile is marked, so the rendered picture shows both looks.
        if (i == 1)
            tile->addSelectedView();
    }
    renderPNG();
}

}
}
