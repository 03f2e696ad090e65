/*
 * Checks the hot-game tile: its layout at three widths, the check-mark overlay's picture, badge
 * and caption, filling it from a game item, and how taps flip the mark and the item's is_play and
 * report to a registered target. The edge cases covered are a tile with no game, a target that is
 * missing or already released, a null member pointer, and a tap recogniser added by the owner that
 * takes the tap first. Tiles come from the fixture's host, so taps reach them through hit-testing
 * on a shown screen. Owner copies is_play at the moment of each callback, so the tests can show
 * the tile writes the new value before it calls the target.
 */
#include "View/CustomView/ZunHotGameView.h"
#include "Common/CustomTools.h"
#include "View/CustomView/GameIconView.h"
#include "app/View/GameViewFixture.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TapGestureRecognizer.h"

using zun::CustomTools;
using zun::GameItem;
using zun::ZunHotGameView;

namespace {

// An owner that records what each tap told it, reading is_play at the time of the call.
struct Owner {
    // One callback as received: the game passed in, and that game's is_play read during the call.
    struct Call {
        std::shared_ptr<GameItem> game;
        std::int32_t isPlay;
    };
    std::vector<Call> calls;
    // A null game is recorded with isPlay -1, so a call without a game can still be told apart.
    void gameTapped(std::shared_ptr<GameItem> game) { calls.push_back({ game, game ? game->is_play : -1 }); }
};

class ZunHotGameViewTest : public zun::test::GameViewFixture {
protected:
    // With the default width of 106, the 57-point icon is centred at x (106 - 57) / 2 = 24.5.
    std::shared_ptr<ZunHotGameView> tile(kit::Rect frame = { 20, 100, 106, 92 })
    {
        return host(ZunHotGameView::create(frame));
    }
    // Whether the check mark is over the icon.
    static bool marked(const ZunHotGameView& tile)
    {
        // The mark counts as shown only when the overlay's superview is the icon view itself.
        // After removal the superview is null, which never equals the icon, so the check reads
        // false.
        return tile.selectedView()->superview().get() == tile.gameView().get();
    }
};

TEST_F(ZunHotGameViewTest, LaysOutTheIconTheNameAndTheCheckMarkForTheTileWidth)
{
    struct Case {
        double width;
        double iconX;
    } cases[] = { { 57, 0 }, { 106, 24.5 }, { 125, 34 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto view = ZunHotGameView::create({ 0, 0, c.width, 92 });
        // The icon is 57 x 57 at y 10, so its bottom is at 67, where the name label below begins.
        EXPECT_EQ(view->gameView()->frame(), (kit::Rect { c.iconX, 10, 57, 57 }));
        EXPECT_EQ(view->gameName()->frame(), (kit::Rect { 0, 67, c.width, 20 }));
        // A tile created without data has an empty name and no mark.
        EXPECT_EQ(view->gameName()->text(), "");
        EXPECT_EQ(view->gameName()->textAlignment(), kit::TextAlignment::Center);
        EXPECT_EQ(view->gameName()->font(), kit::Font::systemFont(14));
        EXPECT_EQ(view->gameName()->textColor(), kit::Color::black());
        EXPECT_FALSE(view->isSelected());
        EXPECT_FALSE(marked(*view));
    }

    // The check mark: its picture at its own size, the playing badge and the white line.
    auto view = ZunHotGameView::create({ 0, 0, 106, 92 });
    const auto& overlay = view->selectedView();
    auto select = CustomTools::getLocalImageWithName("register_icon_hotgame_select");
    ASSERT_NE(select, nullptr);
    // The overlay takes its picture's own size at the origin rather than the icon's 57 x 57.
    EXPECT_EQ(overlay->frame(), (kit::Rect { {}, select->size() }));
    // Subview order is part of the check: index 0 must be the badge and index 1 the caption.
    ASSERT_EQ(overlay->subviews().size(), 2u);
    auto badge = std::dynamic_pointer_cast<kit::ImageView>(overlay->subviews()[0]);
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(samePixels(badge->image(), CustomTools::getLocalImageWithName("add_game_playing")));
    EXPECT_EQ(badge->frame().origin, (kit::Point { 11, 5 }));
    auto line = std::dynamic_pointer_cast<kit::Label>(overlay->subviews()[1]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "我在玩");
    // The caption fills the overlay's bottom 20 points across its full width.
    EXPECT_EQ(line->frame(), (kit::Rect { 0, select->size().height - 20, select->size().width, 20 }));
    EXPECT_EQ(line->font(), kit::Font::systemFont(12));
    EXPECT_EQ(line->textColor(), kit::Color::whiteColor());
    EXPECT_EQ(line->textAlignment(), kit::TextAlignment::Center);
}

TEST_F(ZunHotGameViewTest, FillingFromAGameShowsItAndMarksOnlyAGameTheUserPlays)
{
    // Every game in the loop uses this one answered picture, so each tile should end up showing
    // the same pixels.
    server().answer("/game/icon.png", picture(kit::Color::rgb(1, 0, 0)));
    struct Case {
        int isPlay;
        bool marked;
    } cases[] = { { 1, true }, { 0, false }, { 2, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isPlay);
        auto item = game({ { "gid", "8" }, { "title", "王者之路" }, { "image", "/game/icon.png" },
            { "is_play", c.isPlay }, { "player_nums", 12 } });
        auto view = tile();
        view->setHotGameWithItem(item);
        EXPECT_EQ(view->data(), item);
        EXPECT_EQ(view->gameName()->text(), "王者之路");
        EXPECT_EQ(view->isSelected(), c.marked);
        EXPECT_EQ(marked(*view), c.marked);
        // Filling only reads is_play: a value of 2 stays 2 and is not normalised.
        EXPECT_EQ(item->is_play, c.isPlay);
        // The icon loads asynchronously and shows the placeholder until then, so the test waits
        // for a different image.
        ASSERT_TRUE(runUntil([&] { return view->gameView()->image() != placeholder(); }));
        // The top-left pixel must carry the colour answered above, which proves the downloaded
        // picture replaced the placeholder.
        EXPECT_EQ(view->gameView()->image()->pixelAt(0, 0), 0xFFFF0000u);
    }
    EXPECT_EQ(server().lastRequest()->path, "/game/icon.png");
}

TEST_F(ZunHotGameViewTest, EachTapSwitchesTheMarkAndTheTargetReadsTheNewValue)
{
    auto owner = std::make_shared<Owner>();
    auto item = game({ { "gid", "8" }, { "title", "王者之路" }, { "is_play", 1 } });
    auto view = tile();
    view->setHotGameWithItem(item);
    view->addTarget(owner, &Owner::gameTapped);
    EXPECT_EQ(view->delegate().get(), owner.get());
    // The rendered picture captures the marked state, since is_play is 1 here.
    renderPNG("-marked");

    struct Step {
        bool marked;
        std::int32_t isPlay;
    } steps[] = { { false, 0 }, { true, 1 }, { false, 0 } };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        tap(*view);
        EXPECT_EQ(view->isSelected(), steps[i].marked);
        EXPECT_EQ(marked(*view), steps[i].marked);
        EXPECT_EQ(item->is_play, steps[i].isPlay);
        ASSERT_EQ(owner->calls.size(), i + 1);
        EXPECT_EQ(owner->calls[i].game, item);
        // The value recorded during the call already matches the new state, so the tile writes
        // is_play before it notifies the target.
        EXPECT_EQ(owner->calls[i].isPlay, steps[i].isPlay);
    }
    // A tap on the name flips the tile as well: the label passes it up to the tile.
    tap(*view->gameName());
    EXPECT_TRUE(view->isSelected());
    EXPECT_EQ(owner->calls.size(), 4u);
}

// A tile filled through the title and thumb setters has no item, yet a tap still toggles it and
// calls the target.
TEST_F(ZunHotGameViewTest, ATileFilledByItsPartsHasNoGameAndTellsItsTargetNone)
{
    auto owner = std::make_shared<Owner>();
    auto view = tile();
    view->setgameTitle("新游戏");
    view->setGameThumb("");
    view->addTarget(owner, &Owner::gameTapped);
    EXPECT_EQ(view->data(), nullptr);
    EXPECT_EQ(view->gameName()->text(), "新游戏");
    tap(*view);
    EXPECT_TRUE(view->isSelected());
    EXPECT_TRUE(marked(*view));
    ASSERT_EQ(owner->calls.size(), 1u);
    // The target receives a null game, and Owner records -1 for it.
    EXPECT_EQ(owner->calls[0].game, nullptr);
}

TEST_F(ZunHotGameViewTest, AGoneTargetOrNoneIsSkippedAndTheTileStillSwitches)
{
    auto item = game({ { "title", "王者之路" }, { "is_play", 0 } });
    auto view = tile();
    view->setHotGameWithItem(item);
    // With no target at all, the tap still flips is_play from 0 to 1.
    tap(*view); // no target at all
    EXPECT_EQ(item->is_play, 1);

    auto owner = std::make_shared<Owner>();
    view->addTarget(owner, &Owner::gameTapped);
    owner.reset();
    // Once the only shared owner is released, the delegate reads null, so the tile does not keep
    // the owner alive.
    EXPECT_EQ(view->delegate(), nullptr);
    // Tapping with the released target flips the tile back to 0 without any call.
    tap(*view);
    EXPECT_FALSE(view->isSelected());
    EXPECT_EQ(item->is_play, 0);

    auto other = std::make_shared<Owner>();
    // A live target with a null member pointer is also skipped: the tile flips to 1 and the
    // recorded calls stay empty.
    view->addTarget(other, static_cast<void (Owner::*)(std::shared_ptr<GameItem>)>(nullptr));
    tap(*view);
    EXPECT_EQ(item->is_play, 1);
    EXPECT_TRUE(other->calls.empty());
}

TEST_F(ZunHotGameViewTest, AnOwnersTapRecogniserTakesTheTapAndTheTileDoesNotSwitch)
{
    auto owner = std::make_shared<Owner>();
    auto item = game({ { "title", "王者之路" }, { "is_play", 0 } });
    auto view = tile({ 20, 100, 57, 92 });
    view->setHotGameWithItem(item);
    view->addTarget(owner, &Owner::gameTapped);
    int recognised = 0;
    auto recogniser = kit::TapGestureRecognizer::create();
    recogniser->addAction([&](kit::GestureRecognizer&) { ++recognised; });
    // A recogniser attached to the tile consumes the tap, so the tile's own toggle and its target
    // never run.
    view->addGestureRecognizer(recogniser);
    tap(*view);
    EXPECT_EQ(recognised, 1);
    EXPECT_FALSE(view->isSelected());
    EXPECT_FALSE(marked(*view));
    EXPECT_EQ(item->is_play, 0);
    EXPECT_TRUE(owner->calls.empty());
}

TEST_F(ZunHotGameViewTest, MarkingInCodeWritesThePlayingValue)
{
    auto item = game({ { "title", "王者之路" }, { "is_play", 0 } });
    auto view = tile();
    view->setHotGameWithItem(item);
    // Adding the overlay twice must leave a single subview on the icon, and it sets is_play to 1.
    view->addSelectedView();
    view->addSelectedView();
    EXPECT_EQ(item->is_play, 1);
    EXPECT_TRUE(marked(*view));
    EXPECT_EQ(view->gameView()->subviews().size(), 1u);
    // Removing the overlay writes is_play back to 0 and takes it off the icon.
    view->removeSelectedView();
    EXPECT_EQ(item->is_play, 0);
    EXPECT_FALSE(marked(*view));
}

}
