// What the screens show at 320 x 568, rendered: no control covers another (a finger on one
// would reach the other, a title would run under the neighbour's picture), no control runs
// past the screen's edges (every screen of the gallery, and the recordings row in each of
// its upload states), and the rows of a list line their titles up.

#include "Controller/Discover/DiscoverViewController.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Game/MyGamesViewController.h"
#include "Controller/Record/RecordMyScreenViewController.h"
#include "Record/RecordingSupport.h"
#include "View/Cell/RecordVideoCell.h"
#include "e2e/GalleryScreens.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "support/ScreenEdges.h"
#include "support/ScreenFixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace zun::test {
namespace {

class ScreenLayoutTest : public ScreenFixture { };

bool hasAncestor(const kit::View& view, const std::function<bool(const kit::View&)>& test)
{
    for (auto v = view.superview(); v; v = v->superview())
        if (test(*v))
            return true;
    return false;
}

struct Shown {
    std::shared_ptr<kit::View> view;
    kit::Rect frame; // in the window, cut to its bounds
    std::string name;
};

std::string describe(const kit::View& view, kit::Rect frame)
{
    std::string name = typeid(view).name();
    if (auto button = dynamic_cast<const kit::Button*>(&view); button && button->currentTitle())
        name += " \"" + *button->currentTitle() + "\"";
    return name + " at (" + std::to_string(frame.x()) + ", " + std::to_string(frame.y()) + ", "
        + std::to_string(frame.width()) + " x " + std::to_string(frame.height()) + ")";
}

// The controls of the screen a finger can reach: controls and views that take taps, apart
// from the rows and tiles of lists (they scroll) and the parts of a control.
std::vector<Shown> controlsOf(const std::vector<std::shared_ptr<kit::View>>& shown, kit::Rect windowBounds)
{
    std::vector<Shown> found;
    for (const auto& view : shown) {
        if (!takesTaps(*view))
            continue;
        if (hasAncestor(*view, [](const kit::View& v) {
                return dynamic_cast<const kit::ScrollView*>(&v) || dynamic_cast<const kit::Control*>(&v);
            }))
            continue;
        kit::Rect frame = view->convertRectTo(view->bounds(), nullptr).intersection(windowBounds);
        if (frame.isEmpty())
            continue;
        found.push_back({ view, frame, describe(*view, frame) });
    }
    return found;
}

TEST_F(ScreenLayoutTest, NoControlCoversAnotherAt320x568)
{
    signIn("7");
    struct Case {
        const char* name;
        std::function<std::shared_ptr<kit::ViewController>()> make;
        std::size_t controls; // at least so many are found
    };
    const Case cases[] = {
        { "games home", [] { return GameViewController::create(); }, 3 },
        { "my games", [] { return MyGamesViewController::create(); }, 3 },
        { "record page", [] { return RecordMyScreenViewController::create(); }, 4 },
        { "discover", [] { return DiscoverViewController::create(); }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.make());
        settle(1);
        ASSERT_EQ(window()->bounds().size, kit::Size(320, 568));
        ASSERT_TRUE(window()->render(1));
        auto controls = controlsOf(findAll<kit::View>(), window()->bounds());
        EXPECT_GE(controls.size(), c.controls);
        for (std::size_t i = 0; i < controls.size(); ++i)
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i].frame.intersects(controls[j].frame))
                    << controls[i].name << " covers " << controls[j].name;
        renderPNG(std::string("-") + c.name);
    }
}

// Each screen of the gallery as the stand-in's answers leave it (the server refuses what it
// is not told to answer), signed in, on the narrowest screen.
TEST_F(ScreenLayoutTest, NoControlOfAnyGalleryScreenRunsPastTheScreenAt320x568)
{
    signIn("7");
    for (const GalleryScreen& screen : galleryScreens()) {
        SCOPED_TRACE(screen.name);
        show(screen.make());
        settle(1);
        ASSERT_EQ(window()->bounds().size, kit::Size(320, 568));
        ASSERT_TRUE(window()->render(1));
        for (const std::string& control : controlsPastTheEdges(findAll<kit::View>(), window()->bounds()))
            ADD_FAILURE() << control << " runs past the screen";
        settle(3);
    }
}

// The recordings row holds its edit and upload buttons side by side: the upload button's
// longest title ("正在上传") stays on the screen, in every upload state and orientation.
TEST_F(ScreenLayoutTest, TheRecordingsRowKeepsItsButtonsOnTheScreenInEveryUploadState)
{
    storeRecording("1418000000", 1024, 0, 1);
    storeRecording("1418000001", 1024, 0, 0);
    storeRecording("1418000002", 1024, 2, 1);
    auto list = show(MyRecordsViewController::create());
    runFor(0.2);
    // The portrait recording is being uploaded, as the uploader marks it once it starts.
    for (const auto& record : *list->dataList())
        if (record->time == "1418000001")
            record->status = 1;
    list->baseTableView()->reloadData();
    settle(1);
    ASSERT_TRUE(window()->render(1));
    auto cells = findAll<RecordVideoCell>();
    ASSERT_EQ(cells.size(), 3u);
    std::vector<std::string> titles;
    for (const auto& cell : cells)
        titles.push_back(cell->upload()->currentTitle().value_or(""));
    std::ranges::sort(titles);
    EXPECT_EQ(titles, (std::vector<std::string> { "上传", "上传", "正在上传" }));
    for (const auto& cell : cells) {
        kit::Rect upload = cell->upload()->convertRectTo(cell->upload()->bounds(), nullptr);
        EXPECT_LE(upload.maxX(), 320) << cell->upload()->currentTitle().value_or("");
        EXPECT_FALSE(upload.intersects(cell->edit()->convertRectTo(cell->edit()->bounds(), nullptr)));
        // The title fits its button whole.
        auto title = cell->upload()->titleLabel();
        EXPECT_LE(title->sizeThatFits({ 0, 0 }).width, upload.width()) << title->text();
    }
    for (const std::string& control : controlsPastTheEdges(findAll<kit::View>(), window()->bounds()))
        ADD_FAILURE() << control << " runs past the screen";
    renderPNG();
}

TEST_F(ScreenLayoutTest, DiscoverRowsLineUpTheirTitles)
{
    signIn("7");
    show(DiscoverViewController::create());
    settle(1);
    (void)window()->render(1);
    std::vector<double> starts;
    for (const auto& cell : findAll<kit::TableViewCell>()) {
        auto label = cell->textLabel();
        if (label && !label->text().empty()) {
            starts.push_back(label->convertRectTo(label->bounds(), nullptr).x());
            SCOPED_TRACE(label->text());
            EXPECT_DOUBLE_EQ(starts.back(), starts.front());
        }
    }
    EXPECT_GE(starts.size(), 5u);
}

}
}
