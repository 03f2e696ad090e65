#pragma once
// The picker of pictures and movies, in place of the phone's image picker: a screen
// presented modally whose source is the photo library (a folder of files under ZUN_HOME,
// kLibraryFolder) or the camera (a Video4Linux2 device, see Camera.h), limited to media types, with
// editing and a video quality, that hands the picked item or the cancel to its delegate.
// A picked movie is handed over as a copy in tmp, as the phone does, so the library
// keeps its file whatever the app then does with the copy.

#include "kit/ui/ViewController.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class Image;
class Label;
class ScrollView;
class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// The phone's quality numbers: 0 high, 1 medium, 2 low, 3 640 x 480.
enum class ImagePickerQuality { High = 0, Medium = 1, Low = 2, Type640x480 = 3 };

// What the delegate gets for a picked item.
struct ImagePickerMediaInfo {
    std::string mediaType;
    std::shared_ptr<Image> originalImage;
    // The picture as the user cropped it, when editing is allowed.
    std::shared_ptr<Image> editedImage;
    // The movie's file (a copy in tmp).
    std::optional<std::filesystem::path> mediaURL;
    // The item in the library.
    std::filesystem::path referenceURL;
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void didFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerMediaInfo& info)
    {
        (void)picker;
        (void)info;
    }
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) { (void)picker; }
};

class ImagePickerController : public ViewController {
public:
    [[nodiscard]] static std::shared_ptr<ImagePickerController> create();

    static constexpr const char* kMediaTypeImage = "public.image";
    static constexpr const char* kMediaTypeMovie = "public.movie";
    static constexpr const char* kLibraryFolder = "PhotoLibrary";

    // The camera is there when the machine has a capture device; the library always is.
    [[nodiscard]] static bool isSourceTypeAvailable(ImagePickerSourceType type);
    [[nodiscard]] static std::vector<std::string> availableMediaTypesForSourceType(ImagePickerSourceType type);
    // The folder that stands for the photo library: ZUN_HOME/PhotoLibrary.
    [[nodiscard]] static std::filesystem::path libraryDirectory();

    [[nodiscard]] std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    [[nodiscard]] ImagePickerSourceType sourceType() const { return m_sourceType; }
    void setSourceType(ImagePickerSourceType type) { m_sourceType = type; }
    [[nodiscard]] const std::vector<std::string>& mediaTypes() const { return m_mediaTypes; }
    void setMediaTypes(std::vector<std::string> types) { m_mediaTypes = std::move(types); }
    [[nodiscard]] bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
    [[nodiscard]] ImagePickerQuality videoQuality() const { return m_videoQuality; }
    void setVideoQuality(ImagePickerQuality quality) { m_videoQuality = quality; }

    // The library's items of the allowed media types, newest first (by the time the file
    // was last written, then by name); none for the camera.
    [[nodiscard]] std::vector<std::filesystem::path> items() const;
    // What the user does: picks an item (its delegate gets it), or cancels. Picking
    // something that cannot be read reports it on the console and keeps the picker open.
    bool pickItem(const std::filesystem::path& item);
    void cancel();
    // With the camera as source: takes a still off the main thread and hands it to the
    // delegate as a picked picture; a failed still is reported on the console and in the
    // picker, which stays open.
    void takePicture();
    [[nodiscard]] bool isTakingPicture() const { return m_takingPicture; }

    // The picker's screen: a cancel button over a grid of the items' thumbnails (a movie's
    // first picture with its duration), made afresh every time the picker appears. The
    // cells show at once; the thumbnails are read in the background, in the grid's order,
    // and fill their cells as they arrive.
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    [[nodiscard]] std::shared_ptr<ScrollView> listView() const { return m_list; }

    static constexpr double kRowHeight = 44;
    static constexpr int kGridColumns = 4;
    static constexpr double kGridSpacing = 2;
    // A cell's parts, by tag: the thumbnail and a movie's duration.
    static constexpr int kThumbnailTag = 1;
    static constexpr int kDurationTag = 2;
    // "m:ss", or "h:mm:ss" from an hour on.
    [[nodiscard]] static std::string durationText(double seconds);

protected:
    friend class ViewController;
    ImagePickerController() = default;

private:
    void showCameraStatus(const std::string& text);
    void readThumbnails(std::vector<std::filesystem::path> items, std::vector<std::weak_ptr<View>> cells, double side);

    std::weak_ptr<ImagePickerControllerDelegate> m_delegate;
    ImagePickerSourceType m_sourceType = ImagePickerSourceType::PhotoLibrary;
    std::vector<std::string> m_mediaTypes { kMediaTypeImage };
    bool m_allowsEditing = false;
    ImagePickerQuality m_videoQuality = ImagePickerQuality::Medium;
    std::shared_ptr<ScrollView> m_list;
    bool m_takingPicture = false;
    std::shared_ptr<Label> m_cameraStatus;
    // Cleared when the grid the thumbnails are read for is gone.
    std::shared_ptr<std::atomic<bool>> m_thumbnailsWanted;
};

}
