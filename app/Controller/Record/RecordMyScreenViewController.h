#pragma once
// The record page, presented over a dark-blurred picture of the screen it was opened
// from: the player chooses landscape or portrait, starts a screen recording and is sent to
// the home screen to play; when the app comes back the shell calls stopRecord, the page
// waits under "音视频合成中" for the merged movie, stores it in the recordings library with
// a thumbnail, copies it to the photo album, closes and posts "RecordMyScreenComplete", on
// which the shell opens the recordings list. A movie picked from the album is stored the
// same way, without the album copy.
//
// Every path that ends a save ends the indicator and clears the import mark, so that a
// failed import never turns the next recording into an import nor leaves the screen
// blocked.

#include "Controller/BaseViewController/BaseViewController.h"
#include "ScreenRecord/ScreenRecorderDelegate.h"
#include "kit/ui/ImagePickerController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kit {
class Image;
class SlideSwitch;
}

namespace zun {

class RecordObject;
class ScreenRecord;

class RecordMyScreenViewController : public BaseViewController,
                                     public ScreenRecorderDelegate,
                                     public kit::ImagePickerControllerDelegate {
public:
    [[nodiscard]] static std::shared_ptr<RecordMyScreenViewController> create();
    ~RecordMyScreenViewController() override;

    // The room a recording needs at least before it may start: a few minutes of play at
    // the recorder's 5 Mbit/s, so that a full disk is told before the play, not after it.
    static constexpr std::uint64_t kMinimumFreeSpace = 200ull * 1024 * 1024;

    [[nodiscard]] const std::shared_ptr<kit::Image>& blurredImage() const { return m_blurredImage; }
    void setBlurredImage(std::shared_ptr<kit::Image> image) { m_blurredImage = std::move(image); }

    void viewDidLoad() override;

    // The record button's action: behind the login gate, unless the disk is too full.
    void startRecording();
    // Starts the recorder and sends the app to the home screen.
    void beginRecord();
    // Ends the running recording; the shell calls it when the app returns to the
    // foreground while this page is shown.
    virtual void stopRecord();
    // The album picture's action: the shared picker, behind the login gate.
    void importAction();
    // The exit button: closes the page without posting anything.
    void returnAction() override;
    // Stores the movie at the path as a new recording (see the header comment).
    void saveVideoWithPath(const std::string& path);
    // Sets the state object's flag, closes the page and then posts "RecordMyScreenComplete".
    void autoEnterMyRecords();

    // The recorder's stop callbacks are the only ones the page implements.
    [[nodiscard]] bool respondsTo(Callback callback) const override;
    void screenRecorderDidStopRecording(ScreenRecord& recorder) override;
    void screenRecorderDidStopRecording(ScreenRecord& recorder, const kit::Error& error) override;

    void didFinishPickingMediaWithInfo(
        kit::ImagePickerController& picker, const kit::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(kit::ImagePickerController& picker) override;

    [[nodiscard]] const std::shared_ptr<ScreenRecord>& rcordMyScreen() const { return m_recorder; }
    [[nodiscard]] bool isRecording() const { return m_isRecording; }
    [[nodiscard]] bool importfromalbum() const { return m_importfromalbum; }
    [[nodiscard]] const std::shared_ptr<kit::SlideSwitch>& orientationSwitch() const { return m_switch; }
    [[nodiscard]] const std::shared_ptr<kit::View>& albumControl() const { return m_albumControl; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& recordButton() const { return m_recordButton; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& exitButton() const { return m_exitButton; }

    // How the free space is measured (the toolbox's by default; tests try a full disk).
    void setFreeDiskSpace(std::function<std::uint64_t()> freeDiskSpace) { m_freeDiskSpace = std::move(freeDiskSpace); }

protected:
    friend class kit::ViewController;
    RecordMyScreenViewController() = default;
    void didCreate() override;

private:
    void preparePicker();
    void listenForIndicatorEnd();
    void stopListeningForIndicatorEnd();
    void indicatorDidDisappear();
    void movieSaved(const std::shared_ptr<RecordObject>& record, bool imported);

    std::shared_ptr<ScreenRecord> m_recorder;
    bool m_isRecording = false;
    std::shared_ptr<kit::SlideSwitch> m_switch;
    bool m_importfromalbum = false;
    std::int32_t m_orientation = 0;
    std::shared_ptr<kit::Image> m_blurredImage;
    std::shared_ptr<kit::View> m_albumControl;
    std::shared_ptr<kit::Button> m_recordButton;
    std::shared_ptr<kit::Button> m_exitButton;
    std::function<std::uint64_t()> m_freeDiskSpace;
    // Listening for the indicator's end, and whether the indicator shown now is the last
    // one of a stopped recording, whose end closes the page.
    bool m_listening = false;
    bool m_closeWhenIndicatorEnds = false;
    bool m_closing = false;
};

}
