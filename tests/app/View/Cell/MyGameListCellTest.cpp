/*
 * Tests of the game list row: a new row's icon, title, stars and player count, each placed in the
 * content view with a fixed frame, font and colour; then how an update fills them from a game
 * dictionary. The icon starts as the fixture's placeholder and changes only once a download or the
 * memory cache supplies a picture. The last test reuses a row while its first download is still
 * pending, and checks that the late answer does not reach the row.
 */
#include "View/Cell/MyGameListCell.h"
#include "Common/CustomTools.h"
#include "View/CustomView/GameIconView.h"
#include "View/CustomView/StarView.h"
#include "app/View/GameViewFixture.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

using zun::CustomTools;
using zun::MyGameListCell;
using zun::test::StandInAnswer;

namespace {

class MyGameListCellTest : public zun::test::GameViewFixture { };

TEST_F(MyGameListCellTest, BuildsTheIconTitleStarsAndPlayersInTheContentView)
{
    auto cell = MyGameListCell::create(kit::TableViewCellStyle::Default, "MyGameListCell");
    EXPECT_EQ(cell->reuseIdentifier(), "MyGameListCell");
    // The labels' width follows the main screen's width, not the row's, so the expected width is
    // taken from the screen here.
    double textWidth = kit::Screen::mainScreen().bounds().size.width - 87;
    const auto& content = cell->contentView();
    // Each part is cast to a plain view so the braced list has one element type to iterate.
    for (const auto* part : { static_cast<const kit::View*>(cell->imgView().get()),
             static_cast<const kit::View*>(cell->title().get()), static_cast<const kit::View*>(cell->starView().get()),
             static_cast<const kit::View*>(cell->numOfPerson().get()) })
        EXPECT_EQ(part->superview(), content);

    EXPECT_EQ(cell->imgView()->frame(), (kit::Rect { 10, 0, 57, 57 }));
    EXPECT_EQ(cell->imgView()->autoresizingMask(), kit::View::FlexibleTopMargin | kit::View::FlexibleBottomMargin);
    // Before any game is given, the icon shows the placeholder, which later tests use to tell when
    // a picture has arrived.
    EXPECT_EQ(cell->imgView()->image(), placeholder());

    struct LabelCase {
        const char* name;
        std::shared_ptr<kit::Label> label;
        kit::Rect frame;
        double fontSize;
        kit::Color colour;
    } labels[] = {
        { "title", cell->title(), { 77, 10, textWidth, 16 }, 14, kit::Color::rgb255(154, 26, 17) },
        { "players", cell->numOfPerson(), { 77, 51, textWidth, 14 }, 10, kit::Color::white(0.5) },
    };
    for (const auto& c : labels) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label->frame(), c.frame);
        EXPECT_EQ(c.label->font(), kit::Font::systemFont(c.fontSize));
        EXPECT_EQ(c.label->textColor(), c.colour);
        EXPECT_EQ(c.label->textAlignment(), kit::TextAlignment::Left);
        EXPECT_EQ(c.label->autoresizingMask(), kit::View::FlexibleBottomMargin);
        EXPECT_EQ(c.label->text(), "");
    }

    // Three filled stars whatever the game's own rating.
    EXPECT_EQ(cell->starView()->frame(), (kit::Rect { 77, 26, 125, 25 }));
    // Stars are compared by pixels with the bundle picture, not by pointer, so a freshly loaded
    // copy of the same image still matches.
    auto filled = CustomTools::getLocalImageWithName("add_game_star");
    std::vector<bool> shown;
    for (const auto& star : cell->starView()->subviews())
        shown.push_back(samePixels(std::static_pointer_cast<kit::ImageView>(star)->image(), filled));
    EXPECT_EQ(shown, (std::vector<bool> { true, true, true, false, false }));
}

TEST_F(MyGameListCellTest, ShowsTheGamesTitlePlayersAndIcon)
{
    // The icon answer is one colour, so any single pixel shows whether the downloaded picture is
    // the one displayed.
    server().answer("/game/icon.png", picture(kit::Color::rgb(0, 0, 1)));
    struct Case {
        nlohmann::json game;
        std::string title;
        std::string players;
    } cases[] = {
        { { { "title", "王者之路" }, { "player_nums", 1234 }, { "game_star", "5" }, { "image", "/game/icon.png" } },
            "王者之路", "1234人在玩" },
        { { { "title", "新游戏" }, { "player_nums", 0 }, { "image", "/game/icon.png" } }, "新游戏", "0人在玩" },
        { { { "title", "" }, { "player_nums", "7" }, { "image", "/game/icon.png" } }, "", "7人在玩" },
    };
    double top = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        // Each case builds a fresh row, so only the first download reaches the server.
        auto cell = host(MyGameListCell::create());
        // Rows of the owners' height, one under the other as a list shows them.
        cell->setFrame({ 0, top, 320, 75 });
        top += 75;
        cell->updateCellWithGameItem(game(c.game));
        EXPECT_EQ(cell->title()->text(), c.title);
        EXPECT_EQ(cell->numOfPerson()->text(), c.players);
        // The first row downloads the picture; the others get it from the memory cache.
        ASSERT_TRUE(runUntil([&] { return cell->imgView()->image() != placeholder(); }));
        EXPECT_EQ(cell->imgView()->image()->pixelAt(0, 0), 0xFF0000FFu);
        // The stars stay three, whatever the rating.
        EXPECT_EQ(cell->starView()->subviews().size(), 5u);
    }
    renderPNG();
}

TEST_F(MyGameListCellTest, AReusedRowNeverShowsThePictureOfItsEarlierGame)
{
    // The held answer keeps the request open until release is called, so the row can be reused
    // while its download is still pending.
    server().answer("/game/slow.png", StandInAnswer::held(picture(kit::Color::rgb(1, 0, 0))));
    auto cell = host(MyGameListCell::create());
    cell->updateCellWithGameItem(game({ { "title", "慢" }, { "image", "/game/slow.png" } }));
    // Waiting for the request makes sure the download is in flight before the row is given a game
    // with no picture address.
    ASSERT_TRUE(runUntil([&] { return server().requestCount() == 1; }));
    cell->updateCellWithGameItem(game({ { "title", "无图" }, { "image", "" } }));
    server().release();
    // Settling lets the released answer arrive; the row must still show the placeholder and the
    // second game's title.
    settle(1);
    EXPECT_EQ(cell->imgView()->image(), placeholder());
    EXPECT_EQ(cell->title()->text(), "无图");
}

}
