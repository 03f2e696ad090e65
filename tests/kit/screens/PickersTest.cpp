/*
 * Tests the image picker's library folder, its album grid and its duration text, and then the web
 * view's load checks, the edit menu, the date sheet, the message composer and pull-to-refresh. The
 * fixture makes a key window on the main screen, and files are written under home(), where the
 * picker's library folder lives. Recorders collect delegate callbacks, so each test checks what
 * was reported and in what order. Library files get their write times set by hand, because the
 * picker lists items newest first by last write time.
 */
#include "kit/foundation/Directories.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Button.h"
#include "kit/ui/DatePickerSheet.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/MenuController.h"
#include "kit/ui/MessageComposeViewController.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/RefreshTableHeaderView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/WebView.h"
#include "support/Fixture.h"
#include "support/MovieMaker.h"

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

using namespace kit;

namespace {

class PickersTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = ApplicationWindow::create(Screen::mainScreen().bounds());
        window->makeKeyAndVisible();
    }
    std::shared_ptr<ApplicationWindow> window;
};

// Keeps each picked info whole, so later checks can read its images and paths.
struct PickerRecorder : ImagePickerControllerDelegate {
    std::vector<ImagePickerMediaInfo> picked;
    int cancelled = 0;
    void didFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerMediaInfo& info) override
    {
        picked.push_back(info);
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
};

TEST_F(PickersTest, ImagePickerOffersTheLibraryFolderByMediaType)
{
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_TRUE(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::Camera).empty());

    auto library = ImagePickerController::libraryDirectory();
    EXPECT_EQ(library, home() / "PhotoLibrary");
    std::filesystem::create_directories(library);
    // A 4 by 3 red picture, encoded as PNG.
    auto png = Image::withColor(Color::rgb(1, 0, 0), { 4, 3 })->pngData();
    ASSERT_TRUE(png);
    ASSERT_TRUE(writeFileAtomically(library / "a.png", std::string(png->begin(), png->end())));
    ASSERT_TRUE(writeFileAtomically(library / "b.MOV", "movie bytes"));
    // c.png has a picture's extension but no picture data, for the refusal checked below.
    ASSERT_TRUE(writeFileAtomically(library / "c.png", "not a picture"));
    ASSERT_TRUE(writeFileAtomically(library / "notes.txt", "ignored"));

    // Written in the order of their names, a minute apart.
    auto now = std::filesystem::file_time_type::clock::now();
    for (const char* name : { "a.png", "b.MOV", "c.png" }) {
        std::filesystem::last_write_time(library / name, now);
        now += std::chrono::minutes(1);
    }

    auto recorder = std::make_shared<PickerRecorder>();
    auto picker = ImagePickerController::create();
    picker->setDelegate(recorder);
    // Editing crops the picture to a square, so the 4 by 3 original becomes 3 by 3.
    picker->setAllowsEditing(true);
    // Newest first.
    EXPECT_EQ(picker->items(), std::vector<std::filesystem::path>({ library / "c.png", library / "a.png" }));

    ASSERT_TRUE(picker->pickItem(library / "a.png"));
    ASSERT_EQ(recorder->picked.size(), 1u);
    EXPECT_EQ(recorder->picked[0].mediaType, ImagePickerController::kMediaTypeImage);
    ASSERT_TRUE(recorder->picked[0].editedImage);
    EXPECT_EQ(recorder->picked[0].originalImage->size(), Size(4, 3));
    EXPECT_EQ(recorder->picked[0].editedImage->size(), Size(3, 3));
    // 0xFFFF0000 is opaque red, with the bytes in alpha, red, green, blue order.
    EXPECT_EQ(recorder->picked[0].editedImage->pixelAt(1, 1), 0xFFFF0000u);
    // An unreadable picture and a file outside the library are refused, nothing reported.
    EXPECT_FALSE(picker->pickItem(library / "c.png"));
    EXPECT_FALSE(picker->pickItem(home() / "settings.json"));
    EXPECT_FALSE(picker->pickItem(library / "b.MOV")) << "movies are not among the media types";
    EXPECT_EQ(recorder->picked.size(), 1u);

    // Movies come as a copy in tmp, so the app may move it away and the library keeps its file.
    picker->setMediaTypes({ ImagePickerController::kMediaTypeMovie });
    picker->setVideoQuality(ImagePickerQuality::Type640x480);
    ASSERT_TRUE(picker->pickItem(library / "b.MOV"));
    // The movie's info carries mediaURL, which points at the copy in tmp.
    ASSERT_TRUE(recorder->picked[1].mediaURL);
    auto copy = *recorder->picked[1].mediaURL;
    EXPECT_EQ(copy.parent_path(), Directories::tmp());
    EXPECT_EQ(readFile(copy), "movie bytes");
    std::filesystem::remove(copy);
    EXPECT_TRUE(std::filesystem::exists(library / "b.MOV"));

    // Presented, the picker shows the items as cells that pick on a tap.
    auto presenter = ViewController::create();
    window->setRootViewController(presenter);
    // With both types the list holds c.png, b.MOV and a.png, newest first, so row 1 is the movie.
    picker->setMediaTypes({ ImagePickerController::kMediaTypeImage, ImagePickerController::kMediaTypeMovie });
    presenter->presentViewController(picker, false);
    ASSERT_EQ(picker->listView()->subviews().size(), 3u);
    auto row = picker->listView()->subviews()[1];
    Rect r = row->convertRectTo(row->bounds(), nullptr);
    window->tap({ r.midX(), r.midY() });
    ASSERT_EQ(recorder->picked.size(), 3u);
    EXPECT_EQ(recorder->picked[2].referenceURL, library / "b.MOV");
    std::filesystem::remove(*recorder->picked[2].mediaURL);
    picker->dismissViewControllerAnimated(false);

    // Cancelling after the picker was dismissed still reaches the delegate once.
    picker->cancel();
    EXPECT_EQ(recorder->cancelled, 1);
    picker->setSourceType(ImagePickerSourceType::Camera);
    // The camera source lists nothing, since no camera is available here.
    EXPECT_TRUE(picker->items().empty());
}

TEST_F(PickersTest, TheAlbumIsAGridOfThumbnailsNewestFirstReadInTheBackground)
{
    auto library = ImagePickerController::libraryDirectory();
    std::filesystem::create_directories(library);
    struct Item {
        std::string name;
        std::uint32_t colour; // of its picture; 0 for the movie
    };
    // Oldest first; the grid shows them the other way round.
    const std::vector<Item> written = {
        { "red.png", 0xFFFF0000u },
        { "game.mp4", 0 },
        { "green.jpg", 0xFF00FF00u },
        { "blue.png", 0xFF0000FFu },
        { "white.png", 0xFFFFFFFFu },
    };
    // Starts an hour back so every time stays in the past, with the five items a minute apart.
    auto now = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& item : written) {
        if (item.colour == 0) {
            auto made = home() / "made";
            std::filesystem::create_directories(made);
            std::filesystem::rename(zun::test::makeMovie(made, item.name, {}), library / item.name);
        } else {
            // Splits the colour into three channels from 0 to 1. For example, 0xFF00FF00 gives 0,
            // 1 and 0.
            auto picture = Image::withColor(Color::rgb(((item.colour >> 16) & 0xFF) / 255.0,
                                                ((item.colour >> 8) & 0xFF) / 255.0, (item.colour & 0xFF) / 255.0),
                { 400, 300 });
            // The extension decides the encoding. JPEG at quality 0.9 may shift colours slightly,
            // which is why the check below allows a tolerance of 8.
            auto bytes = item.name.ends_with(".jpg") ? picture->jpegData(0.9) : picture->pngData();
            ASSERT_TRUE(bytes);
            ASSERT_TRUE(writeFileAtomically(library / item.name, std::string(bytes->begin(), bytes->end())));
        }
        std::filesystem::last_write_time(library / item.name, now);
        now += std::chrono::minutes(1);
    }

    auto recorder = std::make_shared<PickerRecorder>();
    auto picker = ImagePickerController::create();
    picker->setDelegate(recorder);
    picker->setMediaTypes({ ImagePickerController::kMediaTypeImage, ImagePickerController::kMediaTypeMovie });
    auto presenter = ViewController::create();
    window->setRootViewController(presenter);
    presenter->presentViewController(picker, false);
    // Only Button subviews count as cells, which leaves out any other views in the list.
    std::vector<std::shared_ptr<View>> cells;
    for (const auto& view : picker->listView()->subviews())
        if (std::dynamic_pointer_cast<Button>(view))
            cells.push_back(view);
    ASSERT_EQ(cells.size(), written.size());
    // Returns null both when the cell has no image view with that tag and when its image has not
    // arrived yet.
    auto thumbnailOf = [&](std::size_t i) {
        auto view = std::dynamic_pointer_cast<ImageView>(cells[i]->viewWithTag(ImagePickerController::kThumbnailTag));
        return view ? view->image() : nullptr;
    };
    // The screen is there before any thumbnail: they are read off the main thread.
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_FALSE(thumbnailOf(i)) << i;
    // Polls until every cell has its thumbnail; runUntil's result says whether that happened.
    ASSERT_TRUE(runUntil([&] {
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (!thumbnailOf(i))
                return false;
        return true;
    })) << "the thumbnails did not arrive";

    // A grid: square cells, four to a row, the fifth starting the next row.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        Rect frame = cells[i]->frame();
        EXPECT_EQ(frame.width(), frame.height());
        EXPECT_GE(frame.width(), 70);
        // Cells 0 to 3 share the first row's y, and cell 4 starts the next row. i / 4 * 4 is the
        // index of the row's first cell, e.g. 6 / 4 * 4 = 4.
        EXPECT_EQ(frame.y(), cells[i / 4 * 4]->frame().y());
        if (i % 4) {
            // The comparison is strict, so a gap separates neighbouring cells.
            EXPECT_GT(frame.x(), cells[i - 1]->frame().maxX());
        }
    }
    EXPECT_EQ(cells[4]->frame().x(), cells[0]->frame().x());
    EXPECT_GT(cells[4]->frame().y(), cells[0]->frame().maxY());

    // Newest first, each cell showing its own item's picture, a movie its first one.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The grid is newest first, so cell i shows written[4 - i] and cell 3 shows game.mp4.
        const auto& item = written[written.size() - 1 - i];
        SCOPED_TRACE(item.name);
        auto thumbnail = thumbnailOf(i);
        auto duration = std::dynamic_pointer_cast<Label>(cells[i]->viewWithTag(ImagePickerController::kDurationTag));
        if (item.colour == 0) {
            // The movie's thumbnail is its frame at second 0.
            EXPECT_EQ(zun::test::movieSecondShown(*thumbnail), 0);
            ASSERT_TRUE(duration);
            EXPECT_FALSE(duration->isHidden());
            // The movie made with default options lasts 2 s, which reads as 0:02.
            EXPECT_EQ(duration->text(), "0:02");
        } else {
            std::uint32_t middle = thumbnail->pixelAt(thumbnail->pixelWidth() / 2, thumbnail->pixelHeight() / 2);
            for (int shift : { 0, 8, 16 })
                EXPECT_NEAR(int((middle >> shift) & 0xFF), int((item.colour >> shift) & 0xFF), 8);
            EXPECT_FALSE(duration);
        }
        // No larger than the cell needs on this screen.
        EXPECT_LE(std::min(thumbnail->pixelWidth(), thumbnail->pixelHeight()),
            int(cells[i]->frame().width() * Screen::mainScreen().scale()) + 1);
    }

    // A tap on a cell picks its item.
    Rect movieCell = cells[3]->convertRectTo(cells[3]->bounds(), nullptr);
    // Cell 3 holds game.mp4, the second oldest of the five items.
    window->tap({ movieCell.midX(), movieCell.midY() });
    ASSERT_EQ(recorder->picked.size(), 1u);
    EXPECT_EQ(recorder->picked[0].referenceURL, library / "game.mp4");
    std::filesystem::remove(*recorder->picked[0].mediaURL);
    picker->dismissViewControllerAnimated(false);
}

TEST(ImagePickerDurationTest, ReadsAsMinutesAndSeconds)
{
    // 59.6 s rounds to 60 s and carries into 1:00. 3725 s is 1 h 2 min 5 s, which adds an hour
    // field. A negative value reads 0:00.
    const std::pair<double, const char*> cases[] = {
        { 0, "0:00" },
        { 2, "0:02" },
        { 59.6, "1:00" },
        { 125, "2:05" },
        { 3725, "1:02:05" },
        { -1, "0:00" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ImagePickerController::durationText(seconds), text) << seconds;
}

TEST_F(PickersTest, WebViewAsksItsDelegateBeforeEveryLoad)
{
    struct Decider : WebViewDelegate {
        std::vector<std::string> asked;
        bool shouldStartLoadWithRequest(WebView&, const URLRequest& request, WebViewNavigationType) override
        {
            // Records every request it is asked about, including the ones it refuses.
            asked.push_back(*request.absoluteString());
            // Refuses exactly one URL and allows every other.
            return request.url != "https://blocked.example/";
        }
    };
    auto decider = std::make_shared<Decider>();
    auto web = WebView::create({ 0, 64, 320, 504 });
    web->setDelegate(decider);
    EXPECT_TRUE(web->loadRequest({ "http://127.0.0.1/page?username=a" }));
    EXPECT_TRUE(web->loadRequest({ "http://127.0.0.1/s?k=%E6%90%9C#top" }));
    // navigate asks the delegate but returns false for a scheme that is not web, so nothing is
    // loaded.
    EXPECT_FALSE(web->navigate({ "com.zunogame://start_record" })) << "asked, but only the web loads";
    EXPECT_FALSE(web->navigate({ "https://blocked.example/" }));
    // Malformed addresses fail before the delegate is asked, as the asked list below confirms.
    EXPECT_FALSE(web->loadRequest({ "not an address" }));
    EXPECT_FALSE(web->loadRequest({ "" }));
    EXPECT_FALSE(web->loadRequest({ "http://127.0.0.1/搜索" })) << "unescaped text is no URL";
    EXPECT_FALSE(web->loadRequest({ "http://127.0.0.1/a%zz" }));
    EXPECT_FALSE(web->loadRequest({ "http://127.0.0.1/a b" }));
    EXPECT_EQ(decider->asked,
        std::vector<std::string>({ "http://127.0.0.1/page?username=a", "http://127.0.0.1/s?k=%E6%90%9C#top",
            "com.zunogame://start_record", "https://blocked.example/" }));
    EXPECT_EQ(web->loadedURLs(),
        std::vector<std::string>({ "http://127.0.0.1/page?username=a", "http://127.0.0.1/s?k=%E6%90%9C#top" }));
    // The last accepted load is still under way.
    EXPECT_TRUE(web->isLoading());
}

TEST_F(PickersTest, EditMenuCopiesToThePasteboard)
{
    auto label = Label::create({ 20, 200, 200, 30 });
    label->setText("你好 hello");
    window->addSubview(label);
    auto& menu = MenuController::sharedMenuController();
    // One item, whose action copies the label's text. It captures the label by shared pointer, so
    // the label outlives the menu item.
    menu.setMenuItems({ { "复制", [label] { Pasteboard::generalPasteboard().setString(label->text()); } } });
    // The target rect is given in the window's coordinates. The label is a direct subview, so its
    // frame is already in those coordinates.
    menu.setTargetRect(label->frame(), window);
    menu.setMenuVisible(true, true);
    ASSERT_TRUE(menu.isMenuVisible());
    auto view = menu.menuView();
    ASSERT_TRUE(view);
    // The target's top is at 200, so the menu's bottom must be at or above it, with a tolerance of
    // 0.5.
    EXPECT_LT(view->frame().maxY(), 200.5) << "the menu stands above its target";
    Rect item = view->subviews().at(0)->convertRectTo(view->subviews().at(0)->bounds(), nullptr);
    window->tap({ item.midX(), item.midY() });
    // Tapping an item runs its action and hides the menu.
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), "你好 hello");
}

TEST_F(PickersTest, DatePickerSheetReportsTheChosenDate)
{
    struct Recorder : DatePickerSheetDelegate {
        std::vector<double> dates;
        int cancels = 0;
        void didSelectDate(DatePickerSheet&, double date) override { dates.push_back(date); }
        void dateSelectionViewControllerDidCancel(DatePickerSheet&) override { ++cancels; }
    };
    auto recorder = std::make_shared<Recorder>();
    auto sheet = DatePickerSheet::create();
    sheet->setDelegate(recorder);
    sheet->setDatePickerMode(DatePickerMode::Date);
    sheet->setHideNowButton(true);
    sheet->setMinuteInterval(5);
    sheet->setDate(978307200); // 2001-01-01 00:00:00 UTC
    sheet->show();
    EXPECT_EQ(sheet->superview(), window);
    sheet->setDate(631152000); // the user turns the wheels to 1990-01-01
    // The wheels are year 0, month 1 and day 2. Turning the month back past January also changes
    // the year.
    sheet->turnWheel(1, -1); // 1989-12-01
    sheet->turnWheel(2, 30); // 1989-12-31
    sheet->turnWheel(1, 2); // February has no 31st: 1990-02-28
    EXPECT_EQ(formatDate(sheet->date(), "yyyy-MM-dd"), "1990-02-28");
    // Two years back on wheel 0. The day stays 28 even though February 1988 has a 29th.
    sheet->turnWheel(0, -2);
    EXPECT_EQ(formatDate(sheet->date(), "yyyy-MM-dd"), "1988-02-28");
    sheet->setDate(631152000);
    sheet->select();
    // A second select reports nothing more, so only one date is recorded.
    sheet->select();
    EXPECT_EQ(recorder->dates, std::vector<double>({ 631152000 }));
    // Shown again so that cancel has something to close. Cancel also removes the sheet from the
    // window.
    sheet->show();
    sheet->cancel();
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(PickersTest, MessageComposerCannotSendHere)
{
    struct Recorder : MessageComposeViewControllerDelegate {
        std::vector<MessageComposeResult> results;
        void didFinishWithResult(MessageComposeViewController&, MessageComposeResult result) override
        {
            results.push_back(result);
        }
    };
    EXPECT_FALSE(MessageComposeViewController::canSendText());
    auto recorder = std::make_shared<Recorder>();
    auto composer = MessageComposeViewController::create();
    composer->setMessageComposeDelegate(recorder);
    composer->setBody("invite");
    composer->setRecipients({ "13800000000" });
    // Sending is not possible here, so send reports Failed to the delegate instead of reporting
    // nothing.
    composer->send();
    EXPECT_EQ(recorder->results, std::vector<MessageComposeResult>({ MessageComposeResult::Failed }));
}

// Plays the role of the table's data source. A trigger starts a load, which lasts until the test
// clears reloading.
struct RefreshOwner : RefreshTableHeaderDelegate {
    bool reloading = false;
    int triggered = 0;
    // The last-updated time reported to the header, in seconds. The header stores it under
    // kLastRefreshKey.
    double lastUpdated = 1418000000;
    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) override
    {
        ++triggered;
        reloading = true;
    }
    bool refreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView&) override { return reloading; }
    std::optional<double> refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView&) override
    {
        return lastUpdated;
    }
};

TEST_F(PickersTest, PullToRefreshTriggersOnceAndClosesWhenLoadingFinishes)
{
    auto table = ScrollView::create({ 0, 64, 320, 455 });
    table->setContentSize({ 320, 1000 });
    auto owner = std::make_shared<RefreshOwner>();
    // The header sits above the content at y -455, its own full height, so it shows only when the
    // table is pulled down.
    auto header = RefreshTableHeaderView::create({ 0, -455, 320, 455 });
    header->setDelegate(owner);
    table->addSubview(header);
    // Reads the date from the delegate and stores it in user defaults.
    header->refreshLastUpdatedDate();
    EXPECT_FALSE(header->lastUpdatedText().empty());
    EXPECT_EQ(UserDefaults::standard().dateForKey(RefreshTableHeaderView::kLastRefreshKey), 1418000000);

    // A short pull springs back without a refresh.
    table->beginDragging();
    table->dragBy({ 0, 60 });
    // The header is told about scrolling and the end of dragging by hand. A 60-point pull leaves
    // it in Normal.
    header->refreshScrollViewDidScroll(*table);
    EXPECT_EQ(header->state(), PullRefreshState::Normal);
    header->refreshScrollViewDidEndDragging(*table);
    table->endDragging();
    EXPECT_EQ(owner->triggered, 0);
    // Lets the spring-back finish before the next drag.
    advance(1);

    // A long pull arms the header, and letting go triggers the refresh once.
    table->beginDragging();
    table->dragBy({ 0, 200 });
    ASSERT_LT(table->contentOffset().y, -RefreshTableHeaderView::kTriggerDistance);
    header->refreshScrollViewDidScroll(*table);
    EXPECT_EQ(header->state(), PullRefreshState::Pulling);
    header->refreshScrollViewDidEndDragging(*table);
    table->endDragging();
    EXPECT_EQ(owner->triggered, 1);
    EXPECT_EQ(header->state(), PullRefreshState::Loading);
    // While loading, the header stays open because the content is inset by kLoadingInset.
    EXPECT_EQ(table->contentInset().top, RefreshTableHeaderView::kLoadingInset);
    advance(1);

    // While loading another pull does not trigger again.
    table->beginDragging();
    table->dragBy({ 0, 200 });
    // No scroll call is made and the owner still reports loading, so there is no second trigger.
    header->refreshScrollViewDidEndDragging(*table);
    table->endDragging();
    EXPECT_EQ(owner->triggered, 1);

    owner->reloading = false;
    owner->lastUpdated = 1418003600;
    // Once loading ends, the header returns to Normal, drops the inset and stores the new
    // last-updated time.
    header->refreshScrollViewDataSourceDidFinishedLoading(*table);
    EXPECT_EQ(header->state(), PullRefreshState::Normal);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(UserDefaults::standard().dateForKey(RefreshTableHeaderView::kLastRefreshKey), 1418003600);
}

}
