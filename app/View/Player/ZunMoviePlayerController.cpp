/*
 * Extends the kit movie player with this app's overlay, a mobile-network warning before streaming,
 * and two ways to go full screen. With m_orientation 0, the player view moves between the base
 * view at its original frame and the key window at screen size. With any other value, the view
 * turns a quarter in the key window over a black backdrop. Device turns are followed only at 1,
 * and forced requests from the overlay are ignored at -1. The destructor detaches the overlay and
 * drops both observers.
 */
#include "View/Player/ZunMoviePlayerController.h"

#include "Common/CustomTools.h"
#include "Common/Zun_Application.h"
#include "View/Player/ZunMoviePlayerControl.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Animation.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/View.h"

#include <cmath>
#include <numbers>

namespace zun {

namespace {

// These are the orientation values compared here: portrait 1, landscape left 3, landscape right 4.
constexpr int kPortrait = 1;
constexpr int kLandscapeLeft = 3;
constexpr int kLandscapeRight = 4;

// A navigation stack counts as its top screen; any other controller counts as itself.
std::shared_ptr<kit::ViewController> playerTopOf(const std::shared_ptr<kit::ViewController>& controller)
{
    if (auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(controller))
        return navigation->topViewController();
    return controller;
}

// The screen the user sees: the key window's tabs, their selected navigation's top screen,
// or the top screen of what is presented over them. The shell's own walk lives with the
// screens, which a view may not reach.
std::shared_ptr<kit::ViewController> visibleScreen()
{
    auto window = std::dynamic_pointer_cast<kit::ApplicationWindow>(kit::Window::keyWindow());
    auto tabs = window ? std::dynamic_pointer_cast<kit::TabBarController>(window->rootViewController()) : nullptr;
    if (!tabs)
        return nullptr;
    auto shown = playerTopOf(tabs->selectedViewController());
    std::shared_ptr<kit::ViewController> presenter = tabs;
    // The walk follows presented screens to the end of the chain, and stops early where a screen
    // is its own presenter.
    for (auto presented = tabs->presentedViewController(); presented && presented != presenter;
         presented = presented->presentedViewController()) {
        // A presented screen with no top, such as an empty stack, leaves the earlier pick in
        // place.
        if (auto top = playerTopOf(presented))
            shown = top;
        presenter = presented;
    }
    return shown;
}

void updateStatusBarOfVisibleScreen()
{
    // Without a tab-based key window, no screen is asked.
    if (auto screen = visibleScreen())
        screen->setNeedsStatusBarAppearanceUpdate();
}

}

std::shared_ptr<ZunMoviePlayerController> ZunMoviePlayerController::create(
    kit::Rect frame, std::shared_ptr<kit::View> baseView)
{
    std::shared_ptr<ZunMoviePlayerController> player(new ZunMoviePlayerController(frame, std::move(baseView)));
    // shared_from_this works only once a shared_ptr owns the object, so the observer is added
    // after construction.
    player->addForceRotateNotification();
    return player;
}

ZunMoviePlayerController::ZunMoviePlayerController(kit::Rect frame, std::shared_ptr<kit::View> baseView)
    : m_originFrame(frame)
    , m_baseView(std::move(baseView))
{
    auto window = kit::Window::keyWindow();
    // The backdrop takes the key window's size at creation, or an empty frame when there is no
    // window.
    m_bgView = kit::View::create(window ? window->bounds() : kit::Rect {});
    m_bgView->setBackgroundColor(kit::Color::black());
    view()->setFrame(frame);
    view()->setBackgroundColor(kit::Color::black());
    // Kit's own controls are off, so only the overlay shows, and the picture keeps its aspect
    // ratio.
    setControlStyle(kControlStyleNone);
    setScalingMode(kScalingAspectFit);
}

ZunMoviePlayerController::~ZunMoviePlayerController()
{
    kit::log("ZunMoviePlayerController dealloc");
    if (m_control)
        m_control->removeFromSuperview();
    m_control.reset();
    // Device tracking is ended here so that a begin without a matching end is still balanced.
    endGenerateDeviceOritation();
    removeForceRotateNotification();
}

void ZunMoviePlayerController::setContentURL(const std::string& url, int controlType)
{
    // The overlay is made once, on the first URL, with that call's control type; later types are
    // not used.
    if (!m_control) {
        m_control = ZunMoviePlayerControl::create(
            std::static_pointer_cast<ZunMoviePlayerController>(shared_from_this()), view()->bounds(), controlType);
        view()->addSubview(m_control);
    }
    kit::MoviePlayerController::setContentURL(url);
}

void ZunMoviePlayerController::play()
{
    // Plays at once for file: URLs, or when usePushUnWifi() or isEnable3G() is false.
    if (contentURL().starts_with("file:") || !Zun_Application::sharedApplication().usePushUnWifi()
        || !CustomTools::isEnable3G()) {
        if (m_tip)
            m_tip->removeFromSuperview();
        playWithoutWarning();
        return;
    }
    // The first network request only shows the warning, 20 high across the middle, on the overlay
    // when there is one; a later request removes it and plays.
    if (!m_tip) {
        double width = view()->frame().width();
        double height = view()->frame().height();
        m_tip = CustomTools::allocLabelWithFrame(
            { 0, height / 2, width, 20 }, 1, 14, kMobileNetworkWarning, kit::Color::white(1));
        if (m_control)
            m_control->addSubview(m_tip);
        else
            view()->addSubview(m_tip);
        return;
    }
    // The warning has been shown once: this request is the confirmation.
    m_tip->removeFromSuperview();
    playWithoutWarning();
}

void ZunMoviePlayerController::playWithoutWarning()
{
    kit::MoviePlayerController::play();
}

void ZunMoviePlayerController::setFrame(kit::Rect frame)
{
    const auto& transform = view()->transform();
    if (transform.isIdentity()) {
        view()->setFrame(frame);
    } else {
        // Turned a quarter, the view must be as wide as the frame is high, so that the turned
        // picture covers the frame (the landscape full screen on a portrait window).
        bool quarterTurn = std::abs(transform.a) < 1e-9;
        // A 320x568 frame on a view turned by pi/2 (a = 0) gets 568x320 bounds centred at (160,
        // 284).
        kit::Size size = quarterTurn ? kit::Size(frame.height(), frame.width()) : frame.size;
        view()->setBounds({ { 0, 0 }, size });
        view()->setCenter({ frame.midX(), frame.midY() });
    }
    // The overlay fills the view's own bounds, so it turns with the view.
    if (m_control)
        m_control->setFrame(view()->bounds());
}

bool ZunMoviePlayerController::isVideoEdited() const
{
    // Without an overlay there is no trim: not edited, start 0, duration 0.
    return m_control && m_control->isVideoEdited();
}

double ZunMoviePlayerController::getEditedVideoStartTime() const
{
    return m_control ? m_control->getEditedVideoStartTime() : 0;
}

double ZunMoviePlayerController::getEditedVideoDuration() const
{
    return m_control ? m_control->getEditedVideoDuration() : 0;
}

void ZunMoviePlayerController::beginGenerateDeviceOritation()
{
    // Ending any earlier begin first leaves one device count and one observer after repeated
    // begins.
    endGenerateDeviceOritation();
    // Tracking takes the device to start in portrait, so a first turn to portrait is ignored.
    m_currentOrientation = kPortrait;
    kit::Device::currentDevice().beginGeneratingDeviceOrientationNotifications();
    m_followingDevice = true;
    std::weak_ptr<ZunMoviePlayerController> weak
        = std::static_pointer_cast<ZunMoviePlayerController>(shared_from_this());
    kit::NotificationCenter::defaultCenter().addObserver(
        this, kit::Device::kOrientationDidChangeNotification, [weak](const kit::Notification&) {
            if (auto player = weak.lock())
                player->screenOrientation();
        });
}

void ZunMoviePlayerController::endGenerateDeviceOritation()
{
    // The device counts begin and end calls, so only a begin of this player is ended here.
    if (m_followingDevice)
        kit::Device::currentDevice().endGeneratingDeviceOrientationNotifications();
    m_followingDevice = false;
    kit::NotificationCenter::defaultCenter().removeObserver(this, kit::Device::kOrientationDidChangeNotification);
}

void ZunMoviePlayerController::addForceRotateNotification()
{
    std::weak_ptr<ZunMoviePlayerController> weak
        = std::static_pointer_cast<ZunMoviePlayerController>(shared_from_this());
    kit::NotificationCenter::defaultCenter().addObserver(
        this, kForceRotateNotification, [weak](const kit::Notification& note) {
            auto player = weak.lock();
            // A request without an int under the key is ignored.
            const int* requested = note.value<int>(kForceRotateOrientationKey);
            if (player && requested)
                player->forceRotateInterfaceOritation(*requested);
        });
}

void ZunMoviePlayerController::removeForceRotateNotification()
{
    kit::NotificationCenter::defaultCenter().removeObserver(this, kForceRotateNotification);
}

void ZunMoviePlayerController::screenOrientation()
{
    if (m_orientation != 1)
        return;
    int device = static_cast<int>(kit::Device::currentDevice().orientation());
    // An orientation already handled is skipped, so repeated notifications do not restart the
    // animation.
    if (device == m_currentOrientation)
        return;
    switch (device) {
    case kPortrait:
        kit::log("UIDeviceOrientationPortrait");
        break;
    case kLandscapeRight:
        kit::log("UIDeviceOrientationLandscapeRight");
        break;
    case kLandscapeLeft:
        kit::log("UIDeviceOrientationLandscapeLeft");
        break;
    default:
        // Upside down, face up and face down leave the player as it is.
        return;
    }
    rotateToInterfaceOritation(device);
    // The orientation is recorded only for the three handled cases, after their rotation has
    // started.
    m_currentOrientation = device;
}

void ZunMoviePlayerController::forceRotateInterfaceOritation(int requested)
{
    if (m_orientation == -1)
        return;
    // The device is taken to be in landscape left afterwards, whatever was asked, so that
    // turning the device there next changes nothing.
    m_currentOrientation = kLandscapeLeft;
    rotateToInterfaceOritation(requested);
}

void ZunMoviePlayerController::rotateToInterfaceOritation(int orientation)
{
    auto keep = shared_from_this();
    auto playerView = view();
    // Mode 0 moves the view without turning it. Portrait goes back into the base view at the
    // original frame; any other value goes into the key window at screen size.
    if (m_orientation == 0) {
        if (orientation == kPortrait) {
            m_isfullScreen = false;
            setFrame(m_originFrame);
            if (m_baseView)
                m_baseView->addSubview(playerView);
        } else {
            m_isfullScreen = true;
            setFrame(kit::Screen::mainScreen().bounds());
            if (auto window = kit::Window::keyWindow())
                window->addSubview(playerView);
        }
        return;
    }
    // Each turn starts from upright. Inside the block the new transform is set before the update,
    // so its setFrame sees the quarter turn and swaps width and height.
    playerView->setTransform(kit::AffineTransform::identity());
    std::weak_ptr<ZunMoviePlayerController> weak
        = std::static_pointer_cast<ZunMoviePlayerController>(shared_from_this());
    if (orientation == kLandscapeLeft || orientation == kLandscapeRight) {
        double angle = orientation == kLandscapeLeft ? std::numbers::pi / 2 : -std::numbers::pi / 2;
        kit::Animation::animateWithDuration(m_rotationDuration, [weak, playerView, angle] {
            playerView->setTransform(kit::AffineTransform::rotation(angle));
            if (auto player = weak.lock())
                player->updateSubViewOnHorizon();
        });
    } else if (orientation == kPortrait) {
        kit::Animation::animateWithDuration(m_rotationDuration, [weak, playerView] {
            playerView->setTransform(kit::AffineTransform::rotation(0));
            if (auto player = weak.lock())
                player->updateSubViewOnVertical();
        });
    }
}

void ZunMoviePlayerController::updateSubViewOnHorizon()
{
    m_isfullScreen = true;
    updateStatusBarOfVisibleScreen();
    auto window = kit::Window::keyWindow();
    // The frame is the key window's bounds, or the main screen's when there is no window; the
    // quarter turn makes setFrame swap them.
    setFrame(window ? window->bounds() : kit::Screen::mainScreen().bounds());
    if (window) {
        // The backdrop is added first, so the player view lies on top of it.
        window->addSubview(m_bgView);
        window->addSubview(view());
    }
}

void ZunMoviePlayerController::updateSubViewOnVertical()
{
    // The backdrop leaves before the view returns, at its original frame, to the base view.
    m_bgView->removeFromSuperview();
    m_isfullScreen = false;
    updateStatusBarOfVisibleScreen();
    setFrame(m_originFrame);
    if (m_baseView)
        m_baseView->addSubview(view());
}

}
