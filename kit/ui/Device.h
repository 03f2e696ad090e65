#pragma once
// The phone the client pretends to run on, in place of the phone's device object: one
// profile (screen size in points, scale, system version, idiom, camera) kept in this one
// place so that another screen size can be tried by changing it, and the device's
// orientation with the notifications it posts while they are asked for.

#include "kit/graphics/Geometry.h"

#include <string>

namespace kit {

enum class UserInterfaceIdiom { Phone, Pad };

// The phone's device-orientation numbers, which the app compares with plain integers.
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

struct DeviceProfile {
    Size screenSize { 320, 568 };
    double scale = 2;
    std::string systemVersion = "8.0";
    std::string systemName = "iPhone OS";
    std::string model = "iPhone";
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    bool hasCamera = false;
};

class Device {
public:
    [[nodiscard]] static Device& currentDevice();

    [[nodiscard]] const DeviceProfile& profile() const { return m_profile; }
    // Replaces the profile (a test that tries another screen width); also sets the scale
    // that rendering uses.
    void setProfile(DeviceProfile profile);

    [[nodiscard]] const std::string& systemVersion() const { return m_profile.systemVersion; }
    // The version text read as a number, as the phone's float reading of it does: the
    // leading number ("7.1.2" reads 7.1), 0 when the text does not start with one.
    [[nodiscard]] double systemVersionNumber() const;
    [[nodiscard]] const std::string& systemName() const { return m_profile.systemName; }
    [[nodiscard]] const std::string& model() const { return m_profile.model; }
    [[nodiscard]] UserInterfaceIdiom userInterfaceIdiom() const { return m_profile.idiom; }
    [[nodiscard]] bool hasCamera() const { return m_profile.hasCamera; }

    // Orientation changes are posted as kOrientationDidChangeNotification only between
    // begin and end; the calls nest as on the phone.
    void beginGeneratingDeviceOrientationNotifications();
    void endGeneratingDeviceOrientationNotifications();
    [[nodiscard]] bool isGeneratingDeviceOrientationNotifications() const { return m_generating > 0; }
    [[nodiscard]] DeviceOrientation orientation() const { return m_orientation; }
    // The device was turned (the desktop window's rotate keys, or a test).
    void setOrientation(DeviceOrientation orientation);

    static constexpr const char* kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

    // Back to the default profile, portrait, no notifications (between tests).
    void reset();

private:
    Device() = default;

    DeviceProfile m_profile;
    DeviceOrientation m_orientation = DeviceOrientation::Portrait;
    int m_generating = 0;
};

}
