#include "View/CustomView/TabSegmentControl.h"
#include "Category/ImageTools.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using zun::ImageTools;
using zun::TabSegmentControl;

namespace {

// A screen that owns a strip and counts what its action saw.
struct Screen {
    std::vector<int> selected;
    void segmentChanged(kit::Control& sender)
    {
        selected.push_back(static_cast<kit::SegmentedControl&>(sender).selectedSegmentIndex());
    }
};

class TabSegmentControlTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = kit::Window::create({ 0, 0, 320, 568 });
        screen = std::make_shared<Screen>();
    }

    std::shared_ptr<TabSegmentControl> strip(std::vector<std::string> items, kit::Rect frame)
    {
        auto control = TabSegmentControl::create(std::move(items));
        control->setFrame(frame);
        window->addSubview(control);
        control->addTarget(screen, &Screen::segmentChanged, kit::ControlEvent::ValueChanged);
        return control;
    }

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<Screen> screen;
};

TEST_F(TabSegmentControlTest, SettingTheIndexInCodeRunsTheActionOnce)
{
    auto control = strip({ "热门", "最新", "好友" }, { 0, 64, 320, 40 });
    EXPECT_EQ(control->selectedSegmentIndex(), kit::SegmentedControl::kNoSegment);
    control->setSelectedSegmentIndex(0);
    EXPECT_EQ(screen->selected, (std::vector<int> { 0 }));
    // As the games home does when the login state changes: both actions run.
    control->setSelectedSegmentIndex(2);
    control->setSelectedSegmentIndex(1);
    EXPECT_EQ(screen->selected, (std::vector<int> { 0, 2, 1 }));
}

TEST_F(TabSegmentControlTest, TouchesSelectTheSegmentUnderThemAsTheyLand)
{
    struct Case {
        std::optional<std::vector<double>> widths;
        double width;
        int items;
        double x;
        int segment; // kNoSegment: nothing changes
    } cases[] = {
        { std::vector<double> { 34, 70 }, 104, 2, 40, 1 },
        { std::vector<double> { 34, 70 }, 104, 2, 20, 0 },
        { std::vector<double> { 34, 70 }, 104, 2, 34, 1 },
        { std::vector<double> { 34, 70 }, 104, 2, 33.9, 0 },
        // The widths of the list, not the control's, decide: past their sum is no segment.
        { std::vector<double> { 34, 50 }, 104, 2, 90, kit::SegmentedControl::kNoSegment },
        { std::nullopt, 320, 3, 214, 2 }, // floor(214 x 3 / 320) = 2
        { std::nullopt, 320, 3, 213, 1 },
        { std::nullopt, 320, 3, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        std::vector<std::string> items(static_cast<std::size_t>(c.items), "段");
        auto control = strip(items, { 0, 100, c.width, 40 });
        control->setSegmentItem_widthList(c.widths);
        screen->selected.clear();
        window->touchDown({ c.x, 120 });
        if (c.segment == kit::SegmentedControl::kNoSegment) {
            EXPECT_TRUE(screen->selected.empty());
        } else {
            EXPECT_EQ(screen->selected, (std::vector<int> { c.segment }));
            EXPECT_EQ(control->selectedSegmentIndex(), c.segment);
        }
        window->touchUp({ c.x, 120 });
        EXPECT_EQ(screen->selected.size(), c.segment == kit::SegmentedControl::kNoSegment ? 0u : 1u);
        control->removeFromSuperview();
    }
}

TEST_F(TabSegmentControlTest, ATapOnTheSelectedSegmentRunsTheActionAgain)
{
    auto control = strip({ "视频", "评论" }, { 0, 100, 320, 40 });
    control->setSelectedSegmentIndex(0);
    window->tap({ 10, 110 });
    window->tap({ 10, 110 });
    EXPECT_EQ(screen->selected, (std::vector<int> { 0, 0, 0 }));
}

TEST_F(TabSegmentControlTest, WithoutItemsNothingIsDrawnAndTouchesAreIgnored)
{
    auto control = strip({}, { 0, 100, 320, 40 });
    control->setColorSeparator(kit::Color::black());
    window->tap({ 100, 110 });
    EXPECT_TRUE(screen->selected.empty());
    auto image = control->render(1);
    for (int x = 0; x < 320; x += 7)
        ASSERT_EQ(image->pixelAt(x, 20), 0u) << x;
}

TEST_F(TabSegmentControlTest, DrawsItsOwnSegmentsSeparatorsAndSelection)
{
    auto control = strip({ "全部", "我的游戏" }, { 0, 100, 104, 40 });
    control->setSegmentItem_widthList(std::vector<double> { 34, 70 });
    control->setColorSeparator(kit::Color::rgb(0, 1, 0));
    control->setImgSelected(ImageTools::imageLineWithColor(kit::Color::rgb(1, 0, 0)));
    control->setSelectedSegmentIndex(1);

    // Only its own drawing shows: the base's segment views are gone after layout.
    control->layoutIfNeeded();
    EXPECT_TRUE(control->subviews().empty());

    auto image = control->render(2);
    ASSERT_EQ(image->pixelWidth(), 208);
    // The separator is one point wide, 30 high, centred on x = 34: pixels 67 and 68, rows
    // 10 to 69. Above it lies the selected picture of the second segment.
    for (int y : { 12, 40, 69 }) {
        EXPECT_EQ(image->pixelAt(67, y), 0xFF00FF00u) << y;
        EXPECT_EQ(image->pixelAt(68, y), 0xFF00FF00u) << y;
    }
    EXPECT_EQ(image->pixelAt(66, 12), 0u);
    EXPECT_EQ(image->pixelAt(69, 12), 0xFFFF0000u);
    EXPECT_EQ(image->pixelAt(67, 9), 0u);
    EXPECT_EQ(image->pixelAt(68, 9), 0xFFFF0000u);
    EXPECT_EQ(image->pixelAt(68, 70), 0xFFFF0000u);
    // The selected picture fills the second segment up to the clip half a point inside
    // the right edge; the first segment shows only its title.
    EXPECT_EQ(image->pixelAt(200, 2), 0xFFFF0000u);
    EXPECT_EQ(image->pixelAt(207, 2), 0u);
    EXPECT_EQ(image->pixelAt(60, 2), 0u);
}

// A strip of hundreds of games is drawn only near the screen: what shows must be what the
// games around the screen draw there when their strip is drawn whole, titles that overflow
// their segments across the screen's edges and separators included.
TEST_F(TabSegmentControlTest, AStripWiderThanTheScreenDrawsInViewWhatItsGamesDrawWhole)
{
    constexpr int kGames = 600;
    std::vector<std::string> titles;
    std::vector<double> widths;
    for (int n = 0; n < kGames; ++n) {
        // Wider than the segments: each title overflows to both sides.
        titles.push_back("名字很长的热门游戏" + std::to_string(n));
        widths.push_back(30 + (n % 5) * 10);
    }
    struct Case {
        const char* name;
        bool listedWidths;
        int offset;
    };
    const Case cases[] = {
        { "equal segments, one across each edge", false, 40 * 300 + 17 },
        { "equal segments, at the far end", false, 40 * kGames - 320 },
        { "listed widths, one across each edge", true, 50 * 250 + 23 },
        { "listed widths, at the start", true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto startOf = [&](int n) {
            double x = 0;
            for (int i = 0; i < n; ++i)
                x += c.listedWidths ? widths[std::size_t(i)] : 40;
            return x;
        };
        auto stripOf = [&](int from, int to) {
            auto control
                = TabSegmentControl::create(std::vector<std::string>(titles.begin() + from, titles.begin() + to));
            if (c.listedWidths)
                control->setSegmentItem_widthList(std::vector<double>(widths.begin() + from, widths.begin() + to));
            control->setFrame({ startOf(from), 0, startOf(to) - startOf(from), 40 });
            control->setColorSeparator(kit::Color::rgb(0, 1, 0));
            return control;
        };
        // The whole strip in a scroll view of the screen's width, scrolled to the offset.
        auto scroll = kit::ScrollView::create({ 0, 100, 320, 40 });
        scroll->addSubview(stripOf(0, kGames));
        scroll->setContentSize({ startOf(kGames), 40 });
        scroll->setContentOffset({ double(c.offset), 0 });
        window->addSubview(scroll);
        auto shown = window->render(2);
        scroll->removeFromSuperview();
        // The games around the screen, a dozen on either side, drawn whole.
        int first = 0;
        while (first + 1 < kGames && startOf(first + 1) <= c.offset)
            ++first;
        const int from = std::max(0, first - 12);
        auto nearby = stripOf(from, std::min(kGames, first + 24));
        window->addSubview(nearby);
        auto whole = nearby->render(2);
        nearby->removeFromSuperview();
        const int shift = int(2 * (c.offset - startOf(from)));
        int differing = 0;
        int separators = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 640; ++x) {
                std::uint32_t pixel = shown->pixelAt(x, 200 + y);
                differing += pixel != whole->pixelAt(x + shift, y);
                separators += pixel == 0xFF00FF00u;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(separators, 0) << "no separator in view";
    }
}

TEST_F(TabSegmentControlTest, SettersRedrawOnlyOnChange)
{
    auto control = strip({ "一", "二" }, { 0, 100, 320, 40 });
    EXPECT_EQ(control->font(), kit::Font::boldSystemFont(18));
    EXPECT_EQ(control->selectedItemColor(), kit::Color::whiteColor());
    unsigned before = control->displayRequests();
    control->setFont(kit::Font::boldSystemFont(18));
    control->setSelectedItemColor(kit::Color::whiteColor());
    control->setColorSeparator(std::nullopt);
    control->setSegmentItem_widthList(std::vector<double> { 100, 220 });
    EXPECT_EQ(control->displayRequests(), before);
    control->setFont(kit::Font::systemFont(14));
    control->setUnselectedItemColor(kit::Color::black());
    EXPECT_EQ(control->displayRequests(), before + 2);
}

}
