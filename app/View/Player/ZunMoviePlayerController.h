#pragma once
// The app's one movie player: the kit's movie player with the control overlay (type 0
// plays with a seek slider, type 1 trims with a range slider), a one-time warning before a
// network video plays over a mobile network, full screen that follows the device's rotation
// (landscape videos) or the overlay's full-screen button, and the trim queries the video
// editor reads. The video page and the video editor each own one while they are shown and
// put its view into their own view tree. Main thread only.

#include "kit/graphics/Geometry.h"
#include "kit/ui/MoviePlayerController.h"

#include <memory>
#include <string>

namespace kit {
class Label;
class View;
}

namespace zun {

class ZunMoviePlayerControl;

class ZunMoviePlayerController : public kit::MoviePlayerController {
public:
    // Posted by the overlay's full-screen button with "orientation": 3 to enter full screen,
    // 1 to leave it; every live player acts on it.
    static constexpr const char* kForceRotateNotification = "ForceRotateDeviceOritationNotification";
    static constexpr const char* kForceRotateOrientationKey = "orientation";
    static constexpr const char* kMobileNetworkWarning = "观看视频可能会消耗较大流量，确认请点击播放";

    // The player's view gets the frame; the base view is where it goes back to when it
    // leaves full screen.
    [[nodiscard]] static std::shared_ptr<ZunMoviePlayerController> create(
        kit::Rect frame, std::shared_ptr<kit::View> baseView);
    ~ZunMoviePlayerController() override;

    // The first call makes the overlay of the type; later calls keep it and its type.
    void setContentURL(const std::string& url, int controlType);
    // Warns once before a network video plays over a mobile network (when the user wants
    // that warning); the next play request is the confirmation.
    void play() override;
    // The view's frame, with the overlay following it.
    void setFrame(kit::Rect frame);

    [[nodiscard]] bool isVideoEdited() const;
    [[nodiscard]] double getEditedVideoStartTime() const;
    [[nodiscard]] double getEditedVideoDuration() const;

    // Follow the device's rotation (from portrait), or stop following it.
    void beginGenerateDeviceOritation();
    void endGenerateDeviceOritation();

    // The video's shape: -1 unknown, 0 portrait, 1 landscape; set by the embedding screen.
    [[nodiscard]] int orientation() const { return m_orientation; }
    void setOrientation(int orientation) { m_orientation = orientation; }
    [[nodiscard]] bool isfullScreen() const { return m_isfullScreen; }
    [[nodiscard]] int currentOrientation() const { return m_currentOrientation; }
    // The length of the rotation animations (not the movie's length, which duration() is).
    [[nodiscard]] double rotationDuration() const { return m_rotationDuration; }
    [[nodiscard]] kit::Rect originFrame() const { return m_originFrame; }
    [[nodiscard]] const std::shared_ptr<kit::View>& bgView() const { return m_bgView; }
    [[nodiscard]] const std::shared_ptr<kit::View>& baseView() const { return m_baseView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& tip() const { return m_tip; }
    [[nodiscard]] const std::shared_ptr<ZunMoviePlayerControl>& control() const { return m_control; }

    // The handlers of the device's rotation and of the full-screen button.
    void screenOrientation();
    void forceRotateInterfaceOritation(int requested);
    void rotateToInterfaceOritation(int orientation);

protected:
    ZunMoviePlayerController(kit::Rect frame, std::shared_ptr<kit::View> baseView);

private:
    void addForceRotateNotification();
    void removeForceRotateNotification();
    void updateSubViewOnHorizon();
    void updateSubViewOnVertical();
    void playWithoutWarning();

    int m_currentOrientation = 1;
    double m_rotationDuration = 0.3;
    kit::Rect m_originFrame;
    std::shared_ptr<kit::View> m_bgView;
    std::shared_ptr<kit::View> m_baseView;
    std::shared_ptr<kit::Label> m_tip;
    bool m_isfullScreen = false;
    std::shared_ptr<ZunMoviePlayerControl> m_control;
    int m_orientation = -1;
    bool m_followingDevice = false;
};

}
