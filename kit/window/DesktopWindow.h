#pragma once
// The desktop window in which the client runs: an SDL window of the phone's screen size
// that shows the key window's rendered view tree and turns the mouse into one finger, the
// wheel into scrolling and the keyboard (through SDL's text input, so that input methods
// work) into typed text and editing keys for the first responder. F1 is the phone's home
// button: it sends the app to the background and brings it back. The main thread runs SDL's
// events and the kit run loop together, and the window redraws only after input, while an
// animation runs, or when a view that can be seen changed (View::shownChanges).

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Rect;
struct SDL_Window;

namespace kit {

class Image;
class Responder;
class View;
class Window;

class DesktopWindow {
public:
    struct Options {
        // Window pixels per point: 1 or 2. Zero reads the windowScale setting and, when
        // that is unset, picks 2 where the display is tall enough for it.
        int windowScale = 0;
        std::string title = "祖诺";
        // A window that is made but never mapped (tests that need no one to see it).
        bool hidden = false;
    };

    // Opens the window; fails when SDL has no video (no display).
    [[nodiscard]] static Result<std::unique_ptr<DesktopWindow>> open(Options options);

    // The same opening in two halves, so that the app can launch while the display server
    // answers: start() connects to the display and makes the window on a thread of its
    // own; finish() waits for that and makes the DesktopWindow on the calling thread, which
    // then runs its events. Nothing else may use SDL's video in between. A window finished
    // after the app launched shows the launched app as its first frame.
    class Opening {
    public:
        [[nodiscard]] static std::unique_ptr<Opening> start(Options options);
        ~Opening();
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;
        [[nodiscard]] Result<std::unique_ptr<DesktopWindow>> finish();

    private:
        struct State;
        explicit Opening(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };

    // Whether a display may be there to open: SDL's video driver was named, or DISPLAY or
    // WAYLAND_DISPLAY is set. False means open() would fail; true is no promise.
    [[nodiscard]] static bool displayMayBeThere();

    // libX11 parses the locale's table of compose sequences whenever a window opens its
    // input method, a good part of the opening, unless it finds its cache: the folder
    // XCOMPOSECACHE names, or ~/.compose-cache. It keeps none for root, nor where neither
    // folder exists; this names a folder among the app's caches when the user has none.
    // It sets the environment, so it must run before any other thread starts.
    static void useComposeCache();
    // SDL connects to the session's message bus when its video starts. Where there is no
    // bus (no DBUS_SESSION_BUS_ADDRESS, nothing at $XDG_RUNTIME_DIR/bus), the bus library
    // tries to start one by running dbus-launch, forking the whole process first; where
    // dbus-launch is not installed that try can only fail. Then this names the standard
    // place of the bus, so that the connect fails at once, as it would have anyway. It sets
    // the environment, so it must run before any other thread starts.
    static void skipFutileBusLaunch();
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Runs events and the run loop until the window is closed.
    void run();
    // One turn: waits at most maxWait seconds for input, posted work or a due timer,
    // handles everything that arrived, runs the run loop once and redraws when input came,
    // an animation runs or a view that can be seen changed. Returns false once the window
    // was closed.
    bool runOnce(double maxWait);
    [[nodiscard]] bool isClosed() const { return m_closed; }

    // The phone's home button: to the background with the home screen shown, or back.
    // The home screen shows whenever the app is in the background, also when the app
    // went there by itself; a click on it or the home button brings the app back.
    void pressHomeButton();
    [[nodiscard]] bool isShowingHomeScreen() const { return m_homeScreen != nullptr; }

    [[nodiscard]] int scale() const { return m_scale; }
    [[nodiscard]] std::uint32_t windowId() const;
    // The point of the phone's screen under a window pixel.
    [[nodiscard]] Point pointForPixel(int x, int y) const;
    // What the window shows now, read back from its surface (opaque pixels).
    [[nodiscard]] std::shared_ptr<Image> shownImage() const;
    // How many times the view tree was rendered.
    [[nodiscard]] unsigned renderCount() const { return m_renderCount; }

    // Pixels of wheel scrolling per notch, in points.
    static constexpr double kWheelStep = 40;
    // Redraws while animations run come at most this often.
    static constexpr double kFrameInterval = 1.0 / 30;

private:
    struct WakeState;
    // A frame of the shown view drawn before the window existed.
    struct EarlyFrame {
        std::shared_ptr<Image> image;
        std::weak_ptr<View> view;
        unsigned long long signature = 0;
        int scale = 0;
    };
    DesktopWindow(SDL_Window* window, int scale, std::uint32_t wakeEventType, EarlyFrame early);

    // Returns whether the event may have changed what is shown.
    bool handleEvent(const SDL_Event& event);
    bool dispatchEvent(const SDL_Event& event);
    // Shows the home screen while the application is in the background and the app
    // otherwise; returns whether that changed.
    bool followApplicationState();
    // Ends a touch whose finger is down (as cancelled); returns whether there was one.
    bool cancelTouch();
    bool handleMouse(const SDL_Event& event);
    bool handleKey(const SDL_Event& event);
    void close();
    void updateTextInput();
    [[nodiscard]] std::shared_ptr<View> shownView() const;
    [[nodiscard]] unsigned long long displaySignature() const;
    // Draws the shown view: whole, or (when `whole` is false and the same view is shown at the
    // same scale) only where views asked to be redrawn (View::takeChangedArea).
    void render(bool whole = true);
    // Shows the frame in the window: all of it, or the parts given in window pixels.
    void present(const std::vector<SDL_Rect>& parts = {});

    SDL_Window* m_window = nullptr;
    int m_scale = 1;
    std::uint32_t m_wakeEventType = 0;
    std::shared_ptr<WakeState> m_wake;
    bool m_closed = false;
    bool m_mouseDown = false;
    bool m_composing = false;
    bool m_textInputActive = false;
    // The responder the input method was last placed beside.
    std::weak_ptr<Responder> m_textInputResponder;
    std::shared_ptr<View> m_homeScreen;
    std::shared_ptr<Image> m_frame;
    std::weak_ptr<View> m_lastShownView;
    unsigned long long m_lastSignature = 0;
    double m_lastRenderTime = -1;
    unsigned m_renderCount = 0;
};

}
