#pragma once
// The toolbox every screen uses: stateless class operations. Bundle pictures, the standard
// views (image views, labels, buttons, text fields), text measuring, network reachability,
// the progress indicator and the toast, small files under Documents (chat pictures, saved
// lists), the free disk space, the on-disk picture cache, and the display texts (server
// error texts, relative and chat times, dates, distances, zodiac signs).
//
// CustomTools.cpp holds the display texts, CustomToolsViews.cpp the pictures, views,
// measuring and indicators, CustomToolsFiles.cpp the files and the picture cache.

#include "Common/PictureQueue.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
struct DecodeSize;
class Image;
class ImageView;
class Label;
}

namespace zun {

class CustomTools {
public:
    // Bundle pictures. A PNG is looked up only in its "@2x" form: "name@2x.png".
    [[nodiscard]] static std::shared_ptr<kit::Image> getLocalImageWithName(std::string_view name);
    // The bundle's "name.jpg".
    [[nodiscard]] static std::shared_ptr<kit::Image> getJPGImageWithName(std::string_view name);

    // View factories: each returns a new view for the caller to place.
    // An image view of the picture's size at (0, 0) (zero for no picture), touches on.
    [[nodiscard]] static std::shared_ptr<kit::ImageView> allocImageViewWithImage(std::shared_ptr<kit::Image> image);
    [[nodiscard]] static std::shared_ptr<kit::ImageView> allocImageViewWithImage(
        std::shared_ptr<kit::Image> image, kit::Point origin);
    // A label in the system font of the size; alignment 0 left, 1 centred, 2 right; any
    // number of lines, clear background, touches on.
    [[nodiscard]] static std::shared_ptr<kit::Label> allocLabelWithFrame(
        kit::Rect frame, unsigned alignment, float fontSize, const std::string& text, const kit::Color& textColor);
    // A custom button of the first picture's size at the origin: the first picture behind
    // the normal state, the second behind the selected and highlighted states, white titles
    // in system 12 moved by a right inset of -24; the action runs on touch-up-inside.
    template<typename T, typename F>
    [[nodiscard]] static std::shared_ptr<kit::Button> allocButtonWithImage(std::shared_ptr<kit::Image> image,
        std::shared_ptr<kit::Image> selectedImage, const std::shared_ptr<T>& target, F selector, kit::Point origin)
    {
        auto button = allocButtonWithImage(std::move(image), std::move(selectedImage), origin);
        if (target)
            button->addTarget(target, selector, kit::ControlEvent::TouchUpInside);
        return button;
    }
    // The same without a target.
    [[nodiscard]] static std::shared_ptr<kit::Button> allocButtonWithImage(
        std::shared_ptr<kit::Image> image, std::shared_ptr<kit::Image> selectedImage, kit::Point origin);
    // A custom button with the frame: the title in its colour and the system font of the
    // size, the first picture behind the normal state, the second behind the highlighted
    // and selected states; the action runs on touch-up-inside.
    template<typename T, typename F>
    [[nodiscard]] static std::shared_ptr<kit::Button> allocButtonWithFrame(kit::Rect frame,
        std::shared_ptr<kit::Image> backGroundImageNormal, std::shared_ptr<kit::Image> hightLightImage,
        const std::shared_ptr<T>& target, F selector, const std::string& title, const kit::Color& titleColor,
        float titleFontSize)
    {
        auto button = allocButtonWithFrame(
            frame, std::move(backGroundImageNormal), std::move(hightLightImage), title, titleColor, titleFontSize);
        if (target)
            button->addTarget(target, selector, kit::ControlEvent::TouchUpInside);
        return button;
    }
    [[nodiscard]] static std::shared_ptr<kit::Button> allocButtonWithFrame(kit::Rect frame,
        std::shared_ptr<kit::Image> backGroundImageNormal, std::shared_ptr<kit::Image> hightLightImage,
        const std::string& title, const kit::Color& titleColor, float titleFontSize);
    // A text field with the frame and placeholder: clear background, black text in the
    // system font of the size, the delegate and the return key.
    [[nodiscard]] static std::shared_ptr<kit::TextField> allocTextFieldWithFrame(kit::Rect frame,
        const std::string& placeHolder, unsigned fontSize, std::weak_ptr<kit::TextFieldDelegate> delegate,
        kit::ReturnKeyType returnKeyType);

    // Text measuring in the system font. The bounding rectangle of the text wrapped within
    // the size (a rectangle: callers read its width and height).
    [[nodiscard]] static kit::Rect getSizeWithText(std::string_view text, kit::Size constrainedToSize, float fontSize);
    // The one-line size of the text.
    [[nodiscard]] static kit::Size getSizeWithText(std::string_view text, float fontSize);
    // The height of one line in the system font of the size, for a guess at the height of
    // a text not measured yet. Found once per size; main thread only.
    [[nodiscard]] static double getLineHeightWithFontSize(float fontSize);
    // The one-line size of the text in the font.
    [[nodiscard]] static kit::Size getSizeWithTextFont(std::string_view text, const kit::Font& font);

    // Network reachability, from the monitor the real-time channel starts; false until then.
    [[nodiscard]] static bool isEnable3G();
    [[nodiscard]] static bool isEnableInternet();

    // The progress indicator over the key window. While it spins, no touch reaches any screen.
    static void showWithStatus(const std::string& status);
    // The same with the whole percent of the progress (0 to 1) in place of the spinner.
    static void showProgress(float progress, const std::string& status);
    static void dismiss();
    // The success state with the text ("success" when none), hiding itself after a while.
    static void dismissSuccess(const std::optional<std::string>& status = std::nullopt);
    static void dismissError(const std::string& status);

    // The toast: a short text near the bottom of the first window for about 1.44 s.
    static void showTipViewWithText(const std::string& text);
    // The toast's text when something cannot be stored for want of room.
    static constexpr const char* kFullDiskTip = "存储空间已满!";

    // Files under Documents. The name of a file must be a plain file name: a name with a
    // path separator, "." or ".." names no file, so that no name from a server or a peer
    // can reach outside its folder.
    // The most bytes a picture file of the home (a chat picture, a cached one) is read with:
    // as many as a picture downloaded into memory may have.
    static constexpr std::uint64_t kPictureFileMaxBytes = 32 * 1024 * 1024;
    // Documents/"image"/<name>, the folder created when missing; empty for a bad name.
    [[nodiscard]] static std::string getImagePathWithName(const std::string& name);
    // Writes the data (none: nothing) under the name; the full path, or none on failure.
    static std::optional<std::string> saveData(const std::optional<std::string>& data, const std::string& withName);
    // Writes the picture as PNG under the name; the full path, or none.
    static std::optional<std::string> saveImage(
        const std::shared_ptr<const kit::Image>& image, const std::string& withName);
    // The picture of Documents/"image"/<name>; none when there is none.
    [[nodiscard]] static std::shared_ptr<kit::Image> readImageWithUrl(const std::string& name);
    // The same, read and decoded on a background queue; the completion runs on the main
    // thread, also when there is no picture.
    static void readImageWithUrl(const std::string& name, std::function<void(std::shared_ptr<kit::Image>)> completion);
    // Removes the file or folder at the full path; nothing for an empty or missing path.
    static void deleteFileWithPath(const std::string& path);
    // The most a saved list may take on disk. The lists are the search histories, a few
    // kilobytes of texts, read on the main thread as the search box opens; a file past this
    // is set aside unread.
    static constexpr std::uint64_t kSavedListMaxBytes = 64 << 10;
    // Saves a list of texts as Documents/"dataList"/<name>, a property-list array, replacing
    // an earlier list at once (a crash leaves the old or the new list). Only what reads back
    // is written: the oldest texts are left out of a list that would pass the saved lists'
    // bounds (their size, and what their texts cost to read). Whether it worked.
    static bool saveDataList(const std::vector<std::string>& list, const std::string& withName);
    // The list saved under the name; none when there is none or it cannot be read.
    [[nodiscard]] static std::optional<std::vector<std::string>> readSavedDataListWithName(const std::string& name);
    // Free bytes of the file system that holds the app's home.
    [[nodiscard]] static std::uint64_t freeDiskSpace();
    // Marks an existing file or folder as excluded from backup; false when nothing is there
    // (silently) or the mark cannot be set (logged).
    static bool addSkipBackupAttributeToItemAtURL(const std::filesystem::path& path);

    // The picture cache: a folder beside Caches ("Library/Caches.cachedImage"), one file per
    // picture address named by the address's MD5, no index, no expiry.
    // The folder, marked as excluded from backup once it exists.
    [[nodiscard]] static std::string defaultCachePath();
    // The cache file of an address.
    [[nodiscard]] static std::string imageCachePath(const std::string& url);
    // What the picture cache keeps of a picture, and what is decoded of it at most: no more
    // pixels than the screen has, nor a longer side (as for a received chat picture).
    [[nodiscard]] static kit::DecodeSize cachedImageBound();
    // The cached picture of an address (not a file path), decoded within the bound; none on
    // a miss or undecodable data. What stands in the file's place is read through the home's
    // door: anything but a regular file within kPictureFileMaxBytes is set aside.
    [[nodiscard]] static std::shared_ptr<kit::Image> readImageFromFileWithPath(const std::string& url);
    // The same, read and decoded in the picture queue (PictureQueue.h); the completion runs on
    // the main thread, with none when the data does not decode, or when `want` (asked on the
    // main thread; none: always) no longer wants it by its turn. False, and no call, when
    // nothing is in the file's place, so that a miss is known at once.
    static bool readImageFromFileWithPath(const std::string& url,
        std::function<void(std::shared_ptr<kit::Image>)> completion, PictureQueue::WantFunction want = {});
    // The same, decoded at the size given (a view's, within the bound).
    static bool readImageFromFileWithPath(const std::string& url, const kit::DecodeSize& size,
        std::function<void(std::shared_ptr<kit::Image>)> completion, PictureQueue::WantFunction want = {});
    // Caches the picture of an address in the picture queue: PNG when the address contains
    // ".png" anywhere, else JPEG at full quality, reduced to the bound first. Failures are
    // ignored, and a picture that waits behind too many others is dropped.
    static void writeImageToFile(std::shared_ptr<const kit::Image> image, const std::string& imagePath);
    // Caches a downloaded picture of an address as the bytes came, and decodes it at the size
    // for whoever `want` says still wants it (see PictureQueue::addDownload). Bytes that hold
    // no picture are not kept, and `done` gets the decoder's error.
    static void cacheDownloadedImage(std::string bytes, const std::string& url, const kit::DecodeSize& size,
        PictureQueue::WantFunction want, PictureQueue::Completion done);
    // Removes the whole cache folder after the writes queued before; the next write makes it
    // again.
    static void clearCachedImage();

    // Display texts.
    // The user text of a server error code; "网络错误" for any code not in the table.
    [[nodiscard]] static std::string getErrorMessageWithCode(std::int64_t code);
    // "12 秒前", "3 分钟前", "5 小时前", "2 天前", then the date; time stamps in seconds.
    [[nodiscard]] static std::string convertTimeStamp(const std::string& timeStamp);
    [[nodiscard]] static std::string convertTimeStamp(double timeStamp);
    // The time line of a chat item, by elapsed time.
    [[nodiscard]] static std::string showWXTime(const std::string& timeStamp);
    [[nodiscard]] static std::string showWXTime(double timeStamp);
    [[nodiscard]] static std::string showYearMonthDayWithTimeStamp(const std::string& timeStamp);
    [[nodiscard]] static std::string showYearMonthDayWithTimeStamp(double timeStamp);
    [[nodiscard]] static std::string getReadableDistance(float metres);
    // The two-character zodiac sign of a birth date (seconds since 1970, local time).
    [[nodiscard]] static std::string getAstroWithDate(double date);
    // The same from a month and a day; the empty text for an impossible pair.
    [[nodiscard]] static std::string getAstroWithMonth(int month, int day);
};

}
