/*
 * Checks GameIconView, a rounded, clipped image view that shows a placeholder until a picture
 * loaded from an address string arrives. One test checks the look and the placeholder right after
 * the view is created. Another shows that an earlier picture gives way to the placeholder as soon
 * as a load starts. A third shows that the whole address is percent-escaped before it is
 * requested. The last shows that empty, malformed, missing or undecodable addresses leave the
 * placeholder in place. Each load is served by the fixture's server and waited on with runUntil.
 */
#include "View/CustomView/GameIconView.h"
#include "app/View/GameViewFixture.h"
#include "kit/ui/Window.h"

using zun::GameIconView;
using zun::RemoteImage;
using zun::test::StandInAnswer;

namespace {

class GameIconViewTest : public zun::test::GameViewFixture { };

TEST_F(GameIconViewTest, IsRoundedClippedAndShowsThePlaceholderFromTheStart)
{
    auto icon = GameIconView::create({ 10, 80, 57, 57 });
    EXPECT_EQ(icon->frame(), (kit::Rect { 10, 80, 57, 57 }));
    EXPECT_EQ(icon->cornerRadius(), 10);
    EXPECT_TRUE(icon->clipsToBounds());
    EXPECT_EQ(icon->backgroundColor(), kit::Color::clear());
    ASSERT_NE(placeholder(), nullptr);
    EXPECT_EQ(icon->image(), placeholder());
}

TEST_F(GameIconViewTest, ThePictureReplacesThePlaceholderOnlyWhenItArrives)
{
    // Serves a red picture; the pixel check below expects opaque red.
    server().answer("/game/icon.png", picture(kit::Color::rgb(1, 0, 0)));
    auto icon = host(GameIconView::create({ 10, 80, 57, 57 }));
    // A picture shown before stays only until the new load starts.
    icon->setImage(kit::Image::withColor(kit::Color::rgb(0, 0, 1), { 4, 4 }, 1));
    icon->setImageWithUrlString(server().url("/game/icon.png"));
    // Starting the load replaces the blue picture with the placeholder at once, before any answer
    // arrives.
    EXPECT_EQ(icon->image(), placeholder());
    ASSERT_TRUE(runUntil([&] { return icon->image() != placeholder(); }));
    EXPECT_EQ(icon->image()->pixelAt(0, 0), 0xFFFF0000u);
    renderPNG();
}

TEST_F(GameIconViewTest, AnAddressIsEscapedAsAWholeBeforeItIsLoaded)
{
    // The server answers only the escaped path, so the load succeeds only if the space and the
    // non-ASCII character were percent-escaped.
    server().answer("/game/my%20icon%E6%B8%B8.png", picture(kit::Color::rgb(0, 1, 0)));
    auto icon = host(GameIconView::create({ 10, 80, 57, 57 }));
    icon->setImageWithUrlString(server().url("/game/my icon游.png"));
    ASSERT_TRUE(runUntil([&] { return icon->image() != placeholder(); }));
    EXPECT_EQ(server().lastRequest()->path, "/game/my%20icon%E6%B8%B8.png");
}

TEST_F(GameIconViewTest, APictureThatNeverComesLeavesThePlaceholder)
{
    // Served with an image content type, but the body is not a PNG, so decoding it fails.
    server().answer("/game/broken.png", StandInAnswer::text("not a picture", "image/png"));
    struct Case {
        const char* name;
        std::string address;
    } cases[] = {
        { "empty", "" },
        { "not an address", "::not an address::" },
        { "no such picture", server().url("/game/missing.png") },
        { "not a picture", server().url("/game/broken.png") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto icon = host(GameIconView::create({ 10, 80, 57, 57 }));
        icon->setImageWithUrlString(c.address);
        // Waits for the load to end rather than for a picture, since none ever arrives.
        ASSERT_TRUE(runUntil([&] { return !RemoteImage::isLoading(*icon); }));
        EXPECT_EQ(icon->image(), placeholder());
    }
}

}
