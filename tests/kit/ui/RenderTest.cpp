#include "UiTestSupport.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/MemoryWatch.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScaledImageCache.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace kit;
using zun::test::sz;

namespace {

class RenderTest : public zun::test::Fixture { };

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

bool isDark(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80;
}

// Counts dark pixels in a rectangle of the image.
int darkPixels(const Image& image, Rect r)
{
    int count = 0;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y)
        for (int x = int(r.minX()); x < int(r.maxX()); ++x)
            count += isDark(image.pixelAt(x, y));
    return count;
}

TEST_F(RenderTest, ASmallTreeHasTheExpectedPixels)
{
    auto root = View::create({ 0, 0, 120, 100 });
    root->setBackgroundColor(Color::whiteColor());

    auto red = View::create({ 10, 10, 30, 30 });
    red->setBackgroundColor(Color::rgb(1, 0, 0));
    root->addSubview(red);
    auto hidden = View::create({ 10, 10, 30, 30 });
    hidden->setBackgroundColor(Color::rgb(0, 0, 1));
    hidden->setHidden(true);
    root->addSubview(hidden);

    // A round clip: the blue child fills the square but shows only inside the circle.
    auto round = View::create({ 60, 0, 40, 40 });
    round->setBackgroundColor(Color::rgb(0, 1, 0));
    round->setCornerRadius(20);
    round->setClipsToBounds(true);
    auto fill = View::create({ 0, 0, 40, 40 });
    fill->setBackgroundColor(Color::rgb(0, 0, 1));
    round->addSubview(fill);
    root->addSubview(round);

    // A 2 x 1 image stretched over 40 x 20: left half green, right half blue.
    auto picture = Image::createPixels(2, 1);
    auto* px = reinterpret_cast<uint32_t*>(picture->mutablePixels());
    px[0] = kGreen;
    px[1] = kBlue;
    auto stretched = ImageView::create(Rect { 10, 50, 40, 20 });
    stretched->setImage(picture);
    root->addSubview(stretched);

    // A stretchable 3 x 1 image keeps its one-pixel caps and stretches its middle.
    auto capped = Image::createPixels(3, 1);
    auto* cp = reinterpret_cast<uint32_t*>(capped->mutablePixels());
    cp[0] = kRed;
    cp[1] = kGreen;
    cp[2] = kBlue;
    auto nine = ImageView::create(Rect { 10, 80, 40, 10 });
    nine->setImage(capped->resizableImageWithCapInsets({ 0, 1, 0, 1 }));
    root->addSubview(nine);

    auto label = Label::create({ 60, 50, 50, 30 });
    label->setText("Zun");
    label->setFont(Font::boldSystemFont(20));
    root->addSubview(label);

    // Through PNG and back, as the window and the screenshots see it.
    auto png = root->render(1)->pngData();
    ASSERT_TRUE(png.has_value());
    auto decoded = Image::fromData(*png);
    ASSERT_TRUE(decoded.has_value());
    auto image = *decoded;
    ASSERT_EQ(image->pixelWidth(), 120);
    EXPECT_EQ(image->pixelAt(5, 5), kWhite);
    EXPECT_EQ(image->pixelAt(25, 25), kRed) << "the hidden view above is not drawn";
    EXPECT_EQ(image->pixelAt(80, 20), kBlue);
    EXPECT_EQ(image->pixelAt(61, 1), kWhite) << "the corner is clipped away";
    EXPECT_EQ(image->pixelAt(15, 60), kGreen);
    EXPECT_EQ(image->pixelAt(45, 60), kBlue);
    EXPECT_EQ(image->pixelAt(10, 85), kRed);
    EXPECT_EQ(image->pixelAt(30, 85), kGreen);
    EXPECT_EQ(image->pixelAt(49, 85), kBlue);
    EXPECT_GT(darkPixels(*image, label->frame()), 20) << "text is drawn inside the label";
    EXPECT_EQ(darkPixels(*image, { 60, 80, 60, 20 }), 0) << "and not below it";
}

TEST_F(RenderTest, AlphaBorderTransformAndScale)
{
    auto root = View::create({ 0, 0, 100, 100 });
    root->setBackgroundColor(Color::whiteColor());
    auto half = View::create({ 0, 0, 50, 50 });
    half->setBackgroundColor(Color::black());
    half->setAlpha(0.5);
    // A child of the translucent view blends once with the background, not twice.
    auto inner = View::create({ 0, 0, 50, 50 });
    inner->setBackgroundColor(Color::black());
    half->addSubview(inner);
    root->addSubview(half);

    auto framed = View::create({ 50, 50, 40, 40 });
    framed->setBorderWidth(4);
    framed->setBorderColor(Color::rgb(1, 0, 0));
    root->addSubview(framed);

    auto moved = View::create({ 0, 60, 10, 10 });
    moved->setBackgroundColor(Color::rgb(0, 0, 1));
    moved->setTransform(AffineTransform::scale(2, 2));
    root->addSubview(moved);

    auto image = root->render(2);
    ASSERT_EQ(image->pixelWidth(), 200);
    uint32_t grey = image->pixelAt(20, 20);
    EXPECT_NEAR(double((grey >> 16) & 0xFF), 128, 2);
    EXPECT_EQ(image->pixelAt(102, 140), kRed) << "border at the left edge";
    EXPECT_EQ(image->pixelAt(140, 140), kWhite) << "no fill inside the border";
    // The 10 x 10 view scaled about its centre covers (-5, 55) to (15, 75).
    EXPECT_EQ(image->pixelAt(25, 115), kBlue);
    EXPECT_EQ(image->pixelAt(40, 152), kWhite);
}

// A view that draws itself, as the app's segment strip does.
class Corner : public View {
public:
    static std::shared_ptr<Corner> create(Rect frame) { return View::make<Corner>(frame); }
    bool sawCurrentContext = false;
    void drawRect(GraphicsContext& context, Rect rect) override
    {
        sawCurrentContext = GraphicsContext::current() == &context;
        context.setFillColor(Color::rgb(1, 0, 0));
        context.fillRect({ rect.x(), rect.y(), 5, 5 });
    }

protected:
    friend class View;
    using View::View;
};

TEST_F(RenderTest, DrawRectDrawsInTheViewsOwnCoordinatesUnderItsSubviews)
{
    auto root = View::create({ 0, 0, 60, 60 });
    root->setBackgroundColor(Color::whiteColor());
    auto scrolled = View::create({ 20, 20, 30, 30 });
    scrolled->setBounds({ 2, 2, 30, 30 });
    root->addSubview(scrolled);
    auto corner = Corner::create({ 0, 0, 20, 20 });
    corner->setBackgroundColor(Color::rgb(0, 0, 1));
    scrolled->addSubview(corner);
    auto cover = View::create({ 3, 3, 2, 2 });
    cover->setBackgroundColor(Color::rgb(0, 1, 0));
    corner->addSubview(cover);

    auto image = root->render(1);
    EXPECT_TRUE(corner->sawCurrentContext);
    // The corner view sits at (18, 18) in the root because its parent's bounds start at (2, 2).
    EXPECT_EQ(image->pixelAt(18, 18), kRed);
    EXPECT_EQ(image->pixelAt(21, 21), kGreen) << "subviews above drawRect";
    EXPECT_EQ(image->pixelAt(24, 24), kBlue);
    EXPECT_EQ(image->pixelAt(17, 17), kWhite);
}

TEST_F(RenderTest, LabelAndButtonSizesComeFromTextMeasuring)
{
    auto label = Label::create();
    label->setFont(Font::systemFont(14));
    label->setText("游戏视频");
    Size one = label->sizeThatFits({ 0, 0 });
    EXPECT_EQ(one, TextLayout::sizeWithFont("游戏视频", Font::systemFont(14)));
    EXPECT_GT(one.width, 50);

    // Wrapped within a width, as many lines as needed.
    label->setNumberOfLines(0);
    label->setText("游戏视频游戏视频游戏视频");
    Size wrapped = label->sizeThatFits({ 60, 0 });
    EXPECT_LE(wrapped.width, 60);
    EXPECT_GE(wrapped.height, 2.5 * one.height);
    label->sizeToFit();
    EXPECT_EQ(label->frame().size, label->sizeThatFits(label->bounds().size));

    auto button = Button::create(ButtonType::Custom, { 0, 0, 200, 40 });
    button->setTitle("下载");
    button->titleLabel()->setFont(Font::systemFont(15));
    auto icon = Image::withColor(Color::rgb(1, 0, 0), { 20, 20 });
    button->setImage(icon);
    button->setTitleEdgeInsets({ 0, 10, 0, 0 });
    button->layoutIfNeeded();
    Size title = TextLayout::sizeWithFont("下载", Font::systemFont(15));
    double left = (200 - 20 - title.width) / 2;
    EXPECT_DOUBLE_EQ(button->imageView()->frame().x(), left);
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().x(), left + 20 + 5);
    EXPECT_EQ(button->sizeThatFits({}), sz(20 + title.width, std::max(20.0, title.height)));
}

TEST_F(RenderTest, AButtonAsWideAsItsPictureStillShowsItsTitleWhereTheInsetsMoveIt)
{
    const Size titleSize = TextLayout::sizeWithFont("相册", Font::systemFont(14));
    struct Case {
        const char* name;
        double width; // of the button; the picture is 57 x 57
        EdgeInsets insets;
        double titleWidth; // laid out
        double titleDown; // of the title's centre below the picture's
    };
    const Case cases[] = {
        { "title moved under the picture", 57, { 0, 0, -80, 0 }, titleSize.width, 40 },
        { "picture and title side by side", 57, {}, titleSize.width, 0 },
        { "room to spare", 160, { 0, 0, -80, 0 }, titleSize.width, 40 },
        { "narrower than the title", 20, {}, 20, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = View::create({ 0, 0, 240, 160 });
        root->setBackgroundColor(Color::whiteColor());
        auto button = Button::create(ButtonType::Custom, { 80, 20, c.width, 57 });
        button->setImage(Image::withColor(Color::rgb(1, 0, 0), { 57, 57 }));
        button->setTitle("相册");
        button->setTitleColor(Color::black());
        button->titleLabel()->setFont(Font::systemFont(14));
        button->setTitleEdgeInsets(c.insets);
        root->addSubview(button);
        auto image = root->render(1);
        ASSERT_TRUE(image);

        Rect picture = button->convertRectTo(button->imageView()->frame(), root.get());
        Rect title = button->convertRectTo(button->titleLabel()->frame(), root.get());
        EXPECT_DOUBLE_EQ(title.width(), c.titleWidth);
        EXPECT_NEAR(title.midY() - picture.midY(), c.titleDown, 0.5);
        // The pair stays centred on the button, the title right of the picture.
        EXPECT_NEAR((picture.minX() + title.maxX()) / 2, 80 + c.width / 2, 0.5);
        EXPECT_GE(title.minX(), picture.maxX() - 0.5);
        // And the whole title is drawn, also where it reaches past the button.
        if (c.titleWidth == titleSize.width) {
            EXPECT_GT(darkPixels(*image, title), 20);
        }
    }
}

TEST_F(RenderTest, ButtonStatesFallBackToNormal)
{
    auto button = Button::create();
    button->setTitle("关注");
    button->setTitle("已关注", ControlState::Selected);
    button->setTitleColor(Color::rgb(1, 0, 0), ControlState::Highlighted);
    auto normal = Image::withColor(Color::whiteColor(), { 4, 4 });
    button->setBackgroundImage(normal);

    EXPECT_EQ(button->currentTitle(), "关注");
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "已关注");
    EXPECT_EQ(button->titleLabel()->text(), "已关注");
    EXPECT_EQ(button->currentBackgroundImage(), normal);
    button->setSelected(false);
    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitle(), "关注");
    EXPECT_EQ(button->currentTitleColor(), Color::rgb(1, 0, 0));
    button->setTitle(std::nullopt, ControlState::Normal);
    EXPECT_EQ(button->currentTitle(), std::nullopt);
}

// A photo as a camera takes it: red on the left, blue on the right, and a band of one-pixel
// black and white checks on top that shows grey only where every pixel is averaged in.
std::shared_ptr<Image> photo(int width, int height)
{
    auto image = Image::createPixels(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->mutablePixels() + std::ptrdiff_t(y) * image->bytesPerRow());
        for (int x = 0; x < width; ++x)
            row[x] = y < height / 4 ? ((x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u) : x < width / 2 ? kRed : kBlue;
    }
    return image;
}

// How many pixels of two pictures of one size differ by more than `tolerance` in a channel.
int differingPixels(const Image& a, const Image& b, int tolerance = 0)
{
    int differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) {
            bool differs = false;
            for (int shift : { 0, 8, 16, 24 })
                differs = differs
                    || std::abs(int((a.pixelAt(x, y) >> shift) & 0xFF) - int((b.pixelAt(x, y) >> shift) & 0xFF))
                        > tolerance;
            differing += differs;
        }
    }
    return differing;
}

// A picture with many more pixels than the view shows is drawn from one copy at the size
// shown, made at the first frame and used by the next ones; it looks as the whole picture
// drawn at that size does. A small picture is drawn as it is, and the memory warning lets
// the copies go.
TEST_F(RenderTest, ALargePictureIsDrawnFromOneCopyAtTheSizeShown)
{
    auto& copies = ScaledImageCache::shared();
    auto large = photo(2000, 1500);
    struct Case {
        const char* name;
        ViewContentMode mode;
        Rect frame;
    };
    const Case cases[] = {
        { "fill", ViewContentMode::ScaleToFill, { 20, 20, 160, 120 } },
        { "fit", ViewContentMode::ScaleAspectFit, { 20, 20, 150, 150 } },
        { "aspect fill", ViewContentMode::ScaleAspectFill, { 20, 20, 100, 160 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = View::create({ 0, 0, 200, 200 });
        root->setBackgroundColor(Color::whiteColor());
        auto view = ImageView::create(c.frame);
        view->setContentMode(c.mode);
        view->setImage(large);
        root->addSubview(view);

        auto made = copies.copiesMade();
        auto first = root->render(2);
        auto second = root->render(2);
        EXPECT_EQ(copies.copiesMade(), made + 1);
        EXPECT_EQ(differingPixels(*first, *second), 0);

        // The whole picture drawn into the same place, as every frame drew it before.
        auto expected = Image::create({ 200, 200 }, 2);
        GraphicsContext context(expected);
        context.setFillColor(Color::whiteColor());
        context.fillRect({ 0, 0, 200, 200 });
        if (c.mode == ViewContentMode::ScaleToFill)
            context.drawImage(*large, c.frame);
        else if (c.mode == ViewContentMode::ScaleAspectFit)
            context.drawImageAspectFit(*large, c.frame);
        else
            context.drawImageAspectFill(*large, c.frame);
        // Alike inside; where the picture does not start on a whole pixel, its outermost rows
        // and columns of pixels may be covered a little differently.
        EXPECT_LE(differingPixels(*first, *expected, 6), 2 * 2 * int(c.frame.width() + c.frame.height()));
        // The checks came out grey, the halves red and blue.
        Rect shown = c.mode == ViewContentMode::ScaleToFill ? c.frame
            : c.mode == ViewContentMode::ScaleAspectFit
            ? GraphicsContext::aspectFitRect(large->size(), c.frame)
            : GraphicsContext::aspectFillRect(large->size(), c.frame).intersection(c.frame);
        uint32_t grey = first->pixelAt(int(shown.x() * 2 + 40), int(shown.y() * 2 + 4));
        EXPECT_NEAR(int((grey >> 8) & 0xFF), 128, 8);
        EXPECT_EQ(first->pixelAt(int(shown.midX() * 2 - 20), int(shown.maxY() * 2 - 30)), kRed);
        EXPECT_EQ(first->pixelAt(int(shown.midX() * 2 + 20), int(shown.maxY() * 2 - 30)), kBlue);
    }

    // Not much larger than shown: drawn as it is.
    auto small = photo(400, 300);
    auto view = ImageView::create({ 0, 0, 160, 120 });
    view->setImage(small);
    auto made = copies.copiesMade();
    (void)view->render(2);
    EXPECT_EQ(copies.copiesMade(), made);

    view->setImage(large);
    view->setFrame({ 0, 0, 140, 105 });
    (void)view->render(2);
    EXPECT_EQ(copies.copiesMade(), made + 1);
    EXPECT_GT(copies.count(), 0u);
    NotificationCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification);
    EXPECT_EQ(copies.count(), 0u);
    EXPECT_EQ(copies.totalBytes(), 0u);
    (void)view->render(2);
    EXPECT_EQ(copies.copiesMade(), made + 2);
}

// An animated present comes up from the bottom edge in the picture and a dismiss takes the
// screen down again, while everything but the picture sees the screen where it lies; the
// window draws frames meanwhile and is drawn afresh when the slide ends.
TEST_F(RenderTest, APresentedScreenSlidesUpInThePictureAndDownAsItIsDismissed)
{
    auto window = Window::create({ 0, 0, 320, 568 });
    window->makeKeyAndVisible();
    auto below = ViewController::create();
    below->view()->setBackgroundColor(Color::rgb255(255, 0, 0));
    window->addSubview(below->view());
    auto presented = ViewController::create();
    presented->view()->setBackgroundColor(Color::rgb255(0, 0, 255));
    // Row 100 lies above the half-way slide (284 points down) and row 500 below it.
    auto rows = [&] {
        auto picture = window->render(1);
        return std::pair { picture->pixelAt(160, 100), picture->pixelAt(160, 500) };
    };
    using Rows = std::pair<uint32_t, uint32_t>;

    below->presentViewController(presented, true);
    EXPECT_EQ(presented->view()->frame(), window->bounds());
    EXPECT_EQ(window->hitTest({ 160, 100 }, nullptr), presented->view());
    EXPECT_EQ(rows(), (Rows { kRed, kRed }));
    EXPECT_GT(Animation::runningCount(), 0u) << "the desktop window would draw no frames";
    advance(ViewController::kPresentDuration / 2);
    EXPECT_EQ(rows(), (Rows { kRed, kBlue }));
    (void)View::takeChangedArea();
    advance(ViewController::kPresentDuration / 2);
    auto changed = View::takeChangedArea();
    EXPECT_TRUE(changed.everything || std::ranges::any_of(changed.parts, [](Rect part) {
        return part.minX() <= 0 && part.minY() <= 0 && part.maxX() >= 320 && part.maxY() >= 568;
    })) << "the last frame of the slide would stay shown";
    EXPECT_EQ(rows(), (Rows { kBlue, kBlue }));
    EXPECT_EQ(Animation::runningCount(), 0u);

    presented->dismissViewControllerAnimated(true);
    EXPECT_EQ(rows(), (Rows { kBlue, kBlue }));
    advance(ViewController::kPresentDuration / 2);
    EXPECT_EQ(rows(), (Rows { kRed, kBlue }));
    advance(ViewController::kPresentDuration / 2);
    EXPECT_FALSE(presented->view()->superview());
    EXPECT_EQ(rows(), (Rows { kRed, kRed }));

    // Presented again without animation, it shows at once where it lies.
    below->presentViewController(presented, false);
    EXPECT_EQ(rows(), (Rows { kBlue, kBlue }));
}

// An animated push slides the new screen in from the right over the old one, which moves a
// little to the left; a pop takes it away to the right the same way back. Only the picture
// moves: the tree and hit-testing see the end state at once.
TEST_F(RenderTest, APushedScreenSlidesInFromTheRightAndAPopTakesItBack)
{
    auto window = Window::create({ 0, 0, 320, 568 });
    window->makeKeyAndVisible();
    // The first screen is red with a green stripe along its left edge, which shows whether
    // it moved aside.
    auto first = ViewController::create();
    first->view()->setBackgroundColor(Color::rgb255(255, 0, 0));
    auto stripe = View::create({ 0, 0, 60, 568 });
    stripe->setBackgroundColor(Color::rgb255(0, 255, 0));
    first->view()->addSubview(stripe);
    auto nav = NavigationController::create(first);
    nav->view()->setFrame(window->bounds());
    window->addSubview(nav->view());
    nav->beginAppearanceTransition(true, false);
    nav->endAppearanceTransition();
    auto second = ViewController::create();
    second->view()->setBackgroundColor(Color::rgb255(0, 0, 255));
    // At half time the pushed screen's edge is at x 160 and the covered one has moved 48
    // points left, taking its stripe to x 12.
    using Row = std::array<uint32_t, 3>;
    auto row = [&] {
        auto picture = window->render(1);
        return Row { picture->pixelAt(30, 300), picture->pixelAt(100, 300), picture->pixelAt(240, 300) };
    };
    const Row firstShown { kGreen, kRed, kRed };
    const Row halfWay { kRed, kRed, kBlue };
    const Row secondShown { kBlue, kBlue, kBlue };

    nav->pushViewController(second, true);
    EXPECT_EQ(window->hitTest({ 240, 300 }, nullptr), second->view());
    EXPECT_EQ(row(), firstShown);
    EXPECT_GT(Animation::runningCount(), 0u) << "the desktop window would draw no frames";
    advance(NavigationController::kPushDuration / 2);
    EXPECT_EQ(row(), halfWay);
    (void)View::takeChangedArea();
    advance(NavigationController::kPushDuration / 2);
    auto changed = View::takeChangedArea();
    EXPECT_TRUE(changed.everything || std::ranges::any_of(changed.parts, [](Rect part) {
        return part.minX() <= 0 && part.minY() <= 0 && part.maxX() >= 320 && part.maxY() >= 568;
    })) << "the last frame of the slide would stay shown";
    EXPECT_EQ(row(), secondShown);
    EXPECT_EQ(Animation::runningCount(), 0u);

    nav->popViewControllerAnimated(true);
    EXPECT_FALSE(second->view()->superview());
    EXPECT_EQ(window->hitTest({ 240, 300 }, nullptr), first->view());
    EXPECT_EQ(row(), secondShown);
    advance(NavigationController::kPushDuration / 2);
    EXPECT_EQ(row(), halfWay);
    advance(NavigationController::kPushDuration / 2);
    EXPECT_EQ(row(), firstShown);

    // Without animation the screens change at once.
    nav->pushViewController(second, false);
    EXPECT_EQ(row(), secondShown);
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(row(), firstShown);
}

}
