/*
 * Lists a folder of picture and movie files as a grid, or offers a shutter row for a camera, and
 * hands what the user picks to a delegate. loadView builds the cancel button and scroll view once;
 * viewWillAppear rebuilds the rows from items() and starts readThumbnails, whose background reader
 * fills cells through the main queue until viewDidDisappear or a newer grid clears the shared
 * flag. pickItem and takePicture both end in the delegate's didFinishPickingMediaWithInfo, with an
 * edited image cropped by centredSquare when editing is allowed.
 */
#include "kit/ui/ImagePickerController.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/media/Asset.h"
#include "kit/media/ImageGenerator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Camera.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace kit {

namespace {
std::string lowerExtension(const std::filesystem::path& path)
{
    // The extension keeps its dot, so "a.JPG" gives ".jpg"; the cast to unsigned char keeps
    // tolower defined for bytes above 127.
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::optional<std::string> mediaTypeOf(const std::filesystem::path& path)
{
    // An unknown extension gives no type, so items() leaves such files out of the grid.
    auto ext = lowerExtension(path);
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg")
        return ImagePickerController::kMediaTypeImage;
    if (ext == ".mov" || ext == ".mp4" || ext == ".m4v")
        return ImagePickerController::kMediaTypeMovie;
    return std::nullopt;
}

// The editing box of the phone's picker starts as the centred square of the picture; a
// user who confirms it without moving gets that square.
std::shared_ptr<Image> centredSquare(const Image& image)
{
    // For a 400 x 300 picture: side 300, x0 (400 - 300) / 2 = 50, y0 0, so columns 50 to 349 of
    // every row are copied.
    int w = image.pixelWidth(), h = image.pixelHeight();
    int side = std::min(w, h);
    auto square = Image::createPixels(side, side, image.scale());
    int x0 = (w - side) / 2, y0 = (h - side) / 2;
    const uint8_t* from = image.pixels();
    uint8_t* to = square->mutablePixels();
    // Without pixel buffers to copy between, the whole picture is handed back uncropped.
    if (!from || !to)
        return image.copy();
    // Offsets assume four bytes a pixel and step by each image's own bytesPerRow, so padded rows
    // are skipped correctly.
    for (int y = 0; y < side; ++y) {
        std::copy_n(from + static_cast<std::ptrdiff_t>(y0 + y) * image.bytesPerRow() + x0 * 4, side * 4,
            to + static_cast<std::ptrdiff_t>(y) * square->bytesPerRow());
    }
    return square;
}
}

std::shared_ptr<ImagePickerController> ImagePickerController::create()
{
    return ViewController::make<ImagePickerController>();
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type)
{
    // Every source but the camera counts as available; the camera depends on a capture device.
    return type != ImagePickerSourceType::Camera || Camera::isAvailable();
}

std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType type)
{
    if (!isSourceTypeAvailable(type))
        return {};
    // The camera takes stills only.
    if (type == ImagePickerSourceType::Camera)
        return { kMediaTypeImage };
    return { kMediaTypeImage, kMediaTypeMovie };
}

std::filesystem::path ImagePickerController::libraryDirectory()
{
    return Directories::home() / kLibraryFolder;
}

std::vector<std::filesystem::path> ImagePickerController::items() const
{
    std::vector<std::filesystem::path> list;
    // The camera has no items, so the grid below the shutter stays empty.
    if (m_sourceType == ImagePickerSourceType::Camera)
        return list;
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> found;
    // The error_code form does not throw: a missing library folder makes the loop run zero times
    // and gives an empty list.
    for (auto& entry : std::filesystem::directory_iterator(libraryDirectory(), ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        auto type = mediaTypeOf(entry.path());
        if (type && std::find(m_mediaTypes.begin(), m_mediaTypes.end(), *type) != m_mediaTypes.end()) {
            std::error_code timeError;
            auto written = entry.last_write_time(timeError);
            // A file whose write time cannot be read gets the earliest time and sorts after all
            // others.
            found.emplace_back(timeError ? std::filesystem::file_time_type::min() : written, entry.path());
        }
    }
    // Newest first, as the phone's album shows it.
    std::sort(found.begin(), found.end(),
        [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    for (auto& [written, path] : found)
        list.push_back(std::move(path));
    return list;
}

bool ImagePickerController::pickItem(const std::filesystem::path& item)
{
    // Holds the picker alive while the delegate runs, since the delegate may dismiss and release
    // it.
    auto keep = self<ImagePickerController>();
    // Only what the picker offers can be picked: an item of the library folder itself.
    auto offered = items();
    // Checking against items() also rejects files of a media type not in m_mediaTypes, which is
    // why the dereference of mediaTypeOf below cannot be empty.
    if (std::find(offered.begin(), offered.end(), item) == offered.end()) {
        log("Image picker: ", item.filename().string(), " is not an item of the library");
        return false;
    }
    ImagePickerMediaInfo info;
    info.mediaType = *mediaTypeOf(item);
    info.referenceURL = item;
    if (info.mediaType == kMediaTypeImage) {
        auto image = Image::fromFile(item);
        if (!image) {
            log("Image picker: cannot read ", item.filename().string(), ": ", image.error().message);
            return false;
        }
        info.originalImage = *image;
        if (m_allowsEditing)
            info.editedImage = centredSquare(**image);
    } else {
        // The phone hands a movie over as a copy in tmp; the app may move or delete it.
        auto copy = Directories::tmp()
            / ("picked-" + std::to_string(static_cast<long long>(Clock::current().now() * 1000)) + "-"
                + item.filename().string());
        // The copy is named with the clock in milliseconds plus the file name, so picking the same
        // movie twice gives two separate files.
        if (!copyHomeFile(item, copy, kMaxMovieFileBytes)) {
            log("Image picker: cannot copy ", item.filename().string());
            return false;
        }
        info.mediaURL = copy;
    }
    if (auto d = delegate())
        d->didFinishPickingMediaWithInfo(*this, info);
    return true;
}

void ImagePickerController::takePicture()
{
    // m_takingPicture blocks a second still while one is being taken; it is cleared only on the
    // main queue once the still arrives.
    if (m_sourceType != ImagePickerSourceType::Camera || m_takingPicture)
        return;
    auto device = Camera::device();
    if (!device) {
        log("Image picker: no camera");
        return;
    }
    m_takingPicture = true;
    std::weak_ptr<ImagePickerController> weak = self<ImagePickerController>();
    // The still is taken on a background queue and the result posted back to the main queue; the
    // weak pointer lets the picker go away meanwhile, in which case the result is dropped.
    BackgroundQueue::async([weak, path = *device] {
        auto still = Camera::takeStill(path);
        MainQueue::async([weak, still = std::move(still)] {
            auto picker = weak.lock();
            if (!picker)
                return;
            picker->m_takingPicture = false;
            if (!still) {
                log("Image picker: ", still.error().message);
                // The status label exists only after the view is loaded and viewWillAppear ran
                // with the camera source.
                if (picker->isViewLoaded())
                    picker->showCameraStatus("拍照失败");
                return;
            }
            ImagePickerMediaInfo info;
            info.mediaType = kMediaTypeImage;
            info.originalImage = *still;
            if (picker->m_allowsEditing)
                info.editedImage = centredSquare(**still);
            if (auto d = picker->delegate())
                d->didFinishPickingMediaWithInfo(*picker, info);
        });
    });
}

void ImagePickerController::showCameraStatus(const std::string& text)
{
    // m_cameraStatus is null for the library source, so the text is then only logged.
    if (m_cameraStatus)
        m_cameraStatus->setText(text);
}

void ImagePickerController::cancel()
{
    auto keep = self<ImagePickerController>();
    if (auto d = delegate())
        d->imagePickerControllerDidCancel(*this);
}
void ImagePickerController::loadView()
{
    Rect b = Screen::mainScreen().bounds();
    auto root = View::create(b);
    root->setBackgroundColor(Color::whiteColor());
    // The bar is the status bar plus a 44-point row; the cancel button takes its last 70 points on
    // the right.
    double barBottom = Screen::kStatusBarHeight + 44;
    auto cancelButton = Button::create(ButtonType::System, { b.width() - 70, Screen::kStatusBarHeight, 70, 44 });
    cancelButton->setTitle("取消");
    cancelButton->setTitleColor(Color::rgb255(0, 122, 255));
    std::weak_ptr<ImagePickerController> weak = self<ImagePickerController>();
    cancelButton->addAction(
        [weak](Control&) {
            if (auto picker = weak.lock())
                picker->cancel();
        },
        ControlEvent::TouchUpInside);
    root->addSubview(cancelButton);
    // The list fills the screen below the bar and stretches with it.
    m_list = ScrollView::create({ 0, barBottom, b.width(), b.height() - barBottom });
    m_list->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    root->addSubview(m_list);
    setView(root);
}

void ImagePickerController::viewWillAppear(bool animated)
{
    (void)animated;
    // Iterates over a copy of the subviews, since removing a row changes the list being walked.
    for (auto& row : std::vector(m_list->subviews()))
        row->removeFromSuperview();
    double width = m_list->bounds().width();
    double y = 0;
    std::weak_ptr<ImagePickerController> weak = self<ImagePickerController>();
    // Reset so a status text never goes to a label of an earlier grid.
    m_cameraStatus = nullptr;
    if (m_sourceType == ImagePickerSourceType::Camera) {
        bool available = isSourceTypeAvailable(m_sourceType);
        if (available) {
            auto shutter = Button::create(ButtonType::System, { 0, 0, width, kRowHeight });
            shutter->setTitle("拍照");
            shutter->setTitleColor(Color::rgb255(0, 122, 255));
            shutter->addAction(
                [weak](Control&) {
                    if (auto picker = weak.lock())
                        picker->takePicture();
                },
                ControlEvent::TouchUpInside);
            m_list->addSubview(shutter);
            // The status row goes below the shutter when there is one, otherwise at the top.
            y = kRowHeight;
        }
        m_cameraStatus = Label::create({ 0, y, width, kRowHeight });
        m_cameraStatus->setText(available ? "" : "没有可用的相机");
        m_cameraStatus->setTextAlignment(TextAlignment::Center);
        m_list->addSubview(m_cameraStatus);
        y += kRowHeight;
    }
    // The grid: square cells, kGridColumns to a row, centred in the width.
    const double side = std::floor((width - (kGridColumns - 1) * kGridSpacing) / kGridColumns);
    // With width 320: side = floor((320 - 3 * 2) / 4) = 78, left = (320 - 312 - 6) / 2 = 1, so the
    // leftover point is split on both sides.
    const double left = (width - kGridColumns * side - (kGridColumns - 1) * kGridSpacing) / 2;
    auto list = items();
    std::vector<std::weak_ptr<View>> cells;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& item = list[i];
        constexpr auto columns = static_cast<std::size_t>(kGridColumns);
        double column = static_cast<double>(i % columns);
        double row = static_cast<double>(i / columns);
        auto cell = Button::create(
            ButtonType::Custom, { left + column * (side + kGridSpacing), y + row * (side + kGridSpacing), side, side });
        cell->setBackgroundColor(Color::white(0.9));
        cell->setClipsToBounds(true);
        auto thumbnail = ImageView::create({ 0, 0, side, side });
        thumbnail->setContentMode(ViewContentMode::ScaleAspectFill);
        // Touches pass through the thumbnail to the cell button, whose action picks the item.
        thumbnail->setUserInteractionEnabled(false);
        thumbnail->setTag(kThumbnailTag);
        cell->addSubview(thumbnail);
        if (mediaTypeOf(item) == kMediaTypeMovie) {
            auto duration = Label::create({ 0, side - 18, side, 18 });
            duration->setFont(Font::systemFont(12));
            duration->setTextColor(Color::whiteColor());
            duration->setTextAlignment(TextAlignment::Right);
            duration->setBackgroundColor(Color::black().withAlpha(0.4));
            duration->setUserInteractionEnabled(false);
            duration->setTag(kDurationTag);
            // Hidden until the reader has found the movie's duration.
            duration->setHidden(true);
            cell->addSubview(duration);
        }
        cell->addAction(
            [weak, item](Control&) {
                if (auto picker = weak.lock())
                    picker->pickItem(item);
            },
            ControlEvent::TouchUpInside);
        m_list->addSubview(cell);
        // Weak, so the background reader never keeps a cell alive after the grid is rebuilt.
        cells.push_back(cell);
    }
    // Five items make ceil(5 / 4) = 2 rows, adding 2 * (78 + 2) = 160 to the content height.
    double rows = std::ceil(static_cast<double>(list.size()) / kGridColumns);
    y += rows * (side + kGridSpacing);
    m_list->setContentSize({ width, y });
    readThumbnails(std::move(list), std::move(cells), side);
}

void ImagePickerController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // Stops the running thumbnail reader and drops any thumbnails still queued for the main
    // thread.
    if (m_thumbnailsWanted)
        *m_thumbnailsWanted = false;
}

std::string ImagePickerController::durationText(double seconds)
{
    // Rounds to whole seconds and clamps negatives to zero: 3725 gives "1:02:05", 65.4 gives
    // "1:05", -3 gives "0:00".
    long total = std::lround(std::max(0.0, seconds));
    long hours = total / 3600, minutes = total / 60 % 60, rest = total % 60;
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", hours, minutes, rest);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", minutes, rest);
    return text;
}

namespace {

struct Thumbnail {
    std::shared_ptr<Image> image;
    std::optional<double> duration;
};

// The item's picture (a movie's first one) no larger than needed to fill a square of that
// many pixels, and a movie's duration; nothing of what cannot be read.
Thumbnail readThumbnail(const std::filesystem::path& item, double pixels)
{
    Thumbnail thumbnail;
    // A movie's duration and first frame are read separately, so either can be missing while the
    // other is there.
    if (mediaTypeOf(item) == ImagePickerController::kMediaTypeMovie) {
        if (auto asset = Asset::open(item.string()))
            thumbnail.duration = asset->duration().inSeconds();
        ImageGenerator generator(item);
        generator.setAppliesPreferredTrackTransform(true);
        if (auto frame = generator.copyImageAtTime(MediaTime::make(0, 600)))
            thumbnail.image = frame->toImage();
    } else if (auto image = Image::fromFile(item)) {
        thumbnail.image = *image;
    }
    if (auto& image = thumbnail.image) {
        double shorter = std::min(image->pixelWidth(), image->pixelHeight());
        // Only shrinks: a 1600 x 1200 picture with pixels 156 gets f = 0.13 and becomes 208 x 156;
        // smaller pictures stay as read.
        if (shorter > pixels && shorter > 0) {
            double f = pixels / shorter;
            image = image->scaledToSize({ std::max(1.0, std::round(image->pixelWidth() * f)),
                                            std::max(1.0, std::round(image->pixelHeight() * f)) },
                1);
        }
    }
    return thumbnail;
}

}

void ImagePickerController::readThumbnails(
    std::vector<std::filesystem::path> items, std::vector<std::weak_ptr<View>> cells, double side)
{
    // Clearing the previous flag stops an older reader that is still running, so two grids are
    // never filled at once.
    if (m_thumbnailsWanted)
        *m_thumbnailsWanted = false;
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    m_thumbnailsWanted = wanted;
    if (items.empty())
        return;
    // The cell side in points times the screen scale, e.g. 78 * 2 = 156 pixels.
    const double pixels = side * Screen::mainScreen().scale();
    // One reader in the grid's order, so that the first cells fill first; it stops once the
    // grid is gone.
    BackgroundQueue::async([items = std::move(items), cells = std::move(cells), wanted, pixels] {
        // The flag is checked before each item, so a cleared flag ends the loop after the current
        // read.
        for (std::size_t i = 0; i < items.size() && *wanted; ++i) {
            // Shared so the main-queue task can hold the result without copying the image.
            auto thumbnail = std::make_shared<Thumbnail>(readThumbnail(items[i], pixels));
            MainQueue::async([cell = cells[i], wanted, thumbnail] {
                auto shown = cell.lock();
                // Checked again on the main thread because the grid may have gone between the read
                // and this task.
                if (!*wanted || !shown)
                    return;
                if (auto view = std::dynamic_pointer_cast<ImageView>(shown->viewWithTag(kThumbnailTag)))
                    view->setImage(thumbnail->image);
                if (auto label = std::dynamic_pointer_cast<Label>(shown->viewWithTag(kDurationTag));
                    label && thumbnail->duration) {
                    label->setText(durationText(*thumbnail->duration));
                    label->setHidden(false);
                }
            });
        }
    });
}

}
