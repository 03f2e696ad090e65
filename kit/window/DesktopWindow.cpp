#include "kit/window/DesktopWindow.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "kit/window/TerminationSignals.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kit {

// Shared with the run loop's wake hook, which may run on any thread and outlive the window.
struct DesktopWindow::WakeState {
    std::atomic<bool> pending { false };
    std::uint32_t eventType = 0;
};

namespace {
constexpr const char* kErrorDomain = "DesktopWindow";

Size screenSize()
{
    return Device::currentDevice().profile().screenSize;
}

// The scale the display chose at the last opening, kept among the caches so that the
// next start draws its first frame at that scale while the display is still opening.
std::filesystem::path rememberedScaleFile()
{
    return Directories::caches() / "window-scale";
}

// The file holds one digit and a line end.
constexpr std::uint64_t kRememberedScaleMaxBytes = 16;

int rememberedScale()
{
    auto file = readHomeFile(rememberedScaleFile(), kRememberedScaleMaxBytes);
    if (file.isRead() && (file.bytes.starts_with('1') || file.bytes.starts_with('2')))
        return file.bytes.front() - '0';
    return 0;
}

void rememberScale(int scale)
{
    if (!writeHomeFile(rememberedScaleFile(), std::to_string(scale) + "\n"))
        log("window: cannot keep the window's scale among the caches");
}

// The scale asked for, else the one set; 0 when neither is 1 or 2 and the display decides.
int fixedScale(int asked, std::int64_t setting)
{
    for (std::int64_t scale : { std::int64_t(asked), setting }) {
        if (scale == 1 || scale == 2)
            return static_cast<int>(scale);
    }
    return 0;
}

// The window's pixels per point: as asked, else the setting, else by the display, whose
// choice is kept for the next opening. The setting is read by the caller (on the main
// thread); the display is asked here.
int chooseScale(int asked, std::int64_t setting, int remembered)
{
    if (int scale = fixedScale(asked, setting))
        return scale;
    if (setting != 0)
        log("windowScale ", setting, " is neither 1 nor 2; choosing by the display");
    // Twice the phone's size only where it fits on the display with room for a title bar.
    SDL_Rect usable;
    int scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h >= screenSize().height * 2 + 40 ? 2 : 1;
    if (scale != remembered)
        rememberScale(scale);
    return scale;
}

// What the opening makes before the DesktopWindow exists: SDL's video with the window,
// its drawing surface and the event type that wakes it.
struct NativeWindow {
    SDL_Window* window = nullptr;
    int scale = 1;
    std::uint32_t wakeType = 0;
};

// Everything of the opening that talks to the display; runs on any one thread.
Result<NativeWindow> openNative(
    const DesktopWindow::Options& options, std::int64_t scaleSetting, int remembered, Size size)
{
    // Input methods draw their own candidate list; the window only says where the text is.
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window shows one finished picture per frame; the display's own framebuffer does
    // that without loading a GL driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Termination signals are the program's (TerminationSignals): they close the window
    // through the run loop rather than through an event that SDL makes in its own handler.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::unexpected(Error { kErrorDomain, 1, std::string("no video: ") + SDL_GetError() });

    // Without a display SDL falls back to drivers that show nothing; a window nobody can
    // see would run forever, so those count only when asked for by name.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return std::unexpected(Error { kErrorDomain, 1, "no display (only SDL's " + driver + " video driver)" });
    }

    NativeWindow made;
    made.scale = chooseScale(options.windowScale, scaleSetting, remembered);
    Uint32 flags = options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    made.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        static_cast<int>(std::lround(size.width * made.scale)), static_cast<int>(std::lround(size.height * made.scale)),
        flags);
    if (!made.window) {
        Error error { kErrorDomain, 2, std::string("cannot open a window: ") + SDL_GetError() };
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return std::unexpected(error);
    }
    made.wakeType = SDL_RegisterEvents(1);
    if (made.wakeType == static_cast<Uint32>(-1)) {
        SDL_DestroyWindow(made.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return std::unexpected(Error { kErrorDomain, 3, "no SDL user event left for waking the window" });
    }
    // The drawing surface (shared memory with the display server) is made here too and
    // shown once in black: the first copy of a surface costs both sides a fault on every
    // page of it, some ten milliseconds for a large window, which is better spent here,
    // beside the launch, than in the first frame.
    if (SDL_Surface* surface = SDL_GetWindowSurface(made.window)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (!options.hidden)
            SDL_UpdateWindowSurface(made.window);
    }
    return made;
}

// The screen shown while the app is in the background, as the phone shows its home
// screen; the home button or a click brings the app back.
std::shared_ptr<View> makeHomeScreen()
{
    auto size = screenSize();
    auto home = View::create({ 0, 0, size.width, size.height });
    home->setBackgroundColor(Color::rgb255(28, 32, 44));
    auto title = Label::create({ 0, size.height / 2 - 40, size.width, 30 });
    title->setText("祖诺");
    title->setFont(Font::boldSystemFont(22));
    title->setTextColor(Color::whiteColor());
    title->setTextAlignment(TextAlignment::Center);
    home->addSubview(title);
    auto hint = Label::create({ 0, size.height / 2, size.width, 20 });
    hint->setText("按 F1 或点按屏幕回到应用");
    hint->setFont(Font::systemFont(13));
    hint->setTextColor(Color::white(0.75));
    hint->setTextAlignment(TextAlignment::Center);
    home->addSubview(hint);
    return home;
}

}

Result<std::unique_ptr<DesktopWindow>> DesktopWindow::open(Options options)
{
    auto native = openNative(options, Settings::integer("windowScale", 0), rememberedScale(), screenSize());
    if (!native)
        return std::unexpected(native.error());
    return std::unique_ptr<DesktopWindow>(
        new DesktopWindow(native->window, native->scale, native->wakeType, EarlyFrame()));
}

struct DesktopWindow::Opening::State {
    Result<NativeWindow> native = std::unexpected(Error { kErrorDomain, 4, "the window's opening did not run" });
    std::thread thread;
    // SDL sets the process's locale to the environment's while it opens the input method,
    // and sets it back after. The calling thread, which goes on launching the app, keeps a
    // copy of its own meanwhile, so that no number it formats or reads changes under it.
    locale_t ownLocale = nullptr;
    locale_t previousLocale = nullptr;

    void keepOwnLocale()
    {
        ownLocale = duplocale(LC_GLOBAL_LOCALE);
        if (ownLocale)
            previousLocale = uselocale(ownLocale);
    }
    void joinAndShareLocaleAgain()
    {
        if (thread.joinable())
            thread.join();
        if (ownLocale) {
            uselocale(previousLocale);
            freelocale(ownLocale);
            ownLocale = nullptr;
        }
    }
    // The scale the window will most likely have: as asked or set, else the one the display
    // chose last time, else 1.
    int likelyScale = 1;
};

std::unique_ptr<DesktopWindow::Opening> DesktopWindow::Opening::start(Options options)
{
    auto state = std::make_unique<State>();
    // Settings and the device's profile are read here, on the calling thread.
    std::int64_t scaleSetting = Settings::integer("windowScale", 0);
    Size size = screenSize();
    int remembered = rememberedScale();
    if (int scale = fixedScale(options.windowScale, scaleSetting))
        state->likelyScale = scale;
    else if (remembered)
        state->likelyScale = remembered;
    state->keepOwnLocale();
    State* raw = state.get();
    raw->thread = std::thread([raw, options = std::move(options), scaleSetting, remembered, size] {
        raw->native = openNative(options, scaleSetting, remembered, size);
        // SDL keeps its error text per thread; this thread's goes with it.
        SDL_TLSCleanup();
    });
    return std::unique_ptr<Opening>(new Opening(std::move(state)));
}

DesktopWindow::Opening::Opening(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

DesktopWindow::Opening::~Opening()
{
    m_state->joinAndShareLocaleAgain();
    // A window opened but never finished is closed again.
    if (m_state->native) {
        SDL_DestroyWindow(m_state->native->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

Result<std::unique_ptr<DesktopWindow>> DesktopWindow::Opening::finish()
{
    // While the display answers, the app's first frame is drawn at the likely scale; the
    // window shows it when the scale is so and nothing asked to be drawn again since.
    EarlyFrame early;
    if (m_state->thread.joinable()) {
        if (auto view = Window::keyWindow()) {
            early.image = view->render(m_state->likelyScale);
            early.view = view;
            early.signature = View::shownChanges();
            early.scale = m_state->likelyScale;
        }
    }
    m_state->joinAndShareLocaleAgain();
    auto native = std::exchange(
        m_state->native, std::unexpected(Error { kErrorDomain, 4, "the window's opening was finished already" }));
    if (!native)
        return std::unexpected(native.error());
    return std::unique_ptr<DesktopWindow>(
        new DesktopWindow(native->window, native->scale, native->wakeType, std::move(early)));
}

void DesktopWindow::useComposeCache()
{
    if (::geteuid() == 0 || std::getenv("XCOMPOSECACHE"))
        return;
    std::error_code error;
    if (const char* home = std::getenv("HOME");
        home && *home && std::filesystem::is_directory(std::filesystem::path(home) / ".compose-cache", error))
        return;
    auto folder = Directories::caches() / "compose";
    std::filesystem::create_directories(folder, error);
    if (!error)
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error) {
        log("window: no compose cache folder: ", error.message());
        return;
    }
    ::setenv("XCOMPOSECACHE", folder.c_str(), 1);
}

void DesktopWindow::skipFutileBusLaunch()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return;
    std::filesystem::path runtime;
    if (const char* folder = std::getenv("XDG_RUNTIME_DIR"); folder && *folder)
        runtime = folder;
    else
        runtime = "/run/user/" + std::to_string(::getuid());
    std::error_code error;
    auto bus = runtime / "bus";
    if (std::filesystem::exists(bus, error))
        return;
    // The bus library runs its own build's dbus-launch first, then searches PATH.
    const char* path = std::getenv("PATH");
    std::string searched = std::string("/usr/bin:") + (path ? path : "/bin:/usr/bin");
    std::string_view folders = searched;
    while (!folders.empty()) {
        auto end = folders.find(':');
        std::filesystem::path folder(folders.substr(0, end));
        if (!folder.empty() && ::access((folder / "dbus-launch").c_str(), X_OK) == 0)
            return;
        folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
    }
    // A bus address escapes every byte but a few as %XX.
    std::string address = "unix:path=";
    for (unsigned char c : bus.string()) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (plain || (c != 0 && std::strchr("-_/.\\*", c))) {
            address += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            address += escaped;
        }
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

bool DesktopWindow::displayMayBeThere()
{
    for (const char* name : { "SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

DesktopWindow::DesktopWindow(SDL_Window* window, int scale, std::uint32_t wakeEventType, EarlyFrame early)
    : m_window(window)
    , m_scale(scale)
    , m_wakeEventType(wakeEventType)
    , m_wake(std::make_shared<WakeState>())
{
    m_wake->eventType = wakeEventType;
    // A post from any thread pushes one wake event, so that SDL's wait returns and the run
    // loop runs; further posts before it is handled need no second one.
    RunLoop::main().setWakeHook([wake = m_wake] {
        if (wake->pending.exchange(true))
            return;
        SDL_Event event {};
        event.type = wake->eventType;
        if (SDL_PushEvent(&event) != 1)
            wake->pending = false;
    });
    // Work posted before the hook was set must not wait for the first input.
    SDL_Event event {};
    event.type = m_wakeEventType;
    m_wake->pending = true;
    SDL_PushEvent(&event);
    // The keyboard types only while something takes text, as the phone's keyboard shows.
    SDL_StopTextInput();
    auto view = shownView();
    if (early.image && early.scale == m_scale && view && early.view.lock() == view
        && early.signature == displaySignature()) {
        m_frame = std::move(early.image);
        m_lastShownView = view;
        m_lastSignature = early.signature;
        m_lastRenderTime = Clock::current().uptime();
        ++m_renderCount;
        present();
    } else {
        render();
    }
}

DesktopWindow::~DesktopWindow()
{
    RunLoop::main().setWakeHook({});
    if (m_textInputActive)
        SDL_StopTextInput();
    SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Only a full quit lets go of what SDL holds besides its subsystems (its D-Bus link).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

std::uint32_t DesktopWindow::windowId() const
{
    return SDL_GetWindowID(m_window);
}

Point DesktopWindow::pointForPixel(int x, int y) const
{
    return { static_cast<double>(x) / m_scale, static_cast<double>(y) / m_scale };
}

void DesktopWindow::run()
{
    while (runOnce(std::numeric_limits<double>::infinity())) { }
}

bool DesktopWindow::runOnce(double maxWait)
{
    if (!m_closed && TerminationSignals::requested())
        close();
    if (m_closed)
        return false;
    auto& loop = RunLoop::main();
    auto& clock = Clock::current();
    double wait = std::max(maxWait, 0.0);
    if (!clock.isManual()) {
        if (auto due = loop.nextTimerDue())
            wait = std::min(wait, std::max(*due - clock.uptime(), 0.0));
    }
    bool animating = Animation::runningCount() > 0;
    if (animating)
        wait = std::min(wait, kFrameInterval);
    // The loop's sources (the web engine) are waited on through their descriptors, which
    // wake the window through the run loop's wake hook, and through their own time-outs.
    if (wait > 0)
        wait = std::min(wait, loop.prepareToSleep());

    bool changed = false;
    SDL_Event event;
    int waitMs = wait >= 1e6 ? -1 : static_cast<int>(std::ceil(wait * 1000));
    int got = waitMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, waitMs);
    if (got) {
        changed |= handleEvent(event);
        while (!m_closed && SDL_PollEvent(&event))
            changed |= handleEvent(event);
    }
    if (m_closed)
        return false;
    // Work that ran changed what is shown only where it told a shown view so (see
    // View::shownChanges): a timer of something out of sight, or one that changed nothing,
    // costs no frame.
    (void)loop.runOnce(0);
    // A termination signal closes the window as its close button does.
    if (TerminationSignals::requested()) {
        close();
        return false;
    }
    changed |= followApplicationState();
    updateTextInput();

    double now = clock.uptime();
    bool frameDue = Animation::runningCount() > 0 && (m_lastRenderTime < 0 || now - m_lastRenderTime >= kFrameInterval);
    auto shown = shownView();
    // Input and animations may change anything; otherwise only what views asked to redraw
    // is drawn again.
    bool whole = changed || frameDue || shown != m_lastShownView.lock();
    if (whole || displaySignature() != m_lastSignature)
        render(whole);
    return !m_closed;
}

bool DesktopWindow::handleEvent(const SDL_Event& event)
{
    if (event.type == m_wakeEventType) {
        m_wake->pending = false;
        return false;
    }
    // The app may have gone to the background by itself while the previous event was
    // handled; this one then belongs to the home screen.
    bool followed = followApplicationState();
    return dispatchEvent(event) || followed;
}

bool DesktopWindow::dispatchEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        close();
        return false;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != windowId())
            return false;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            close();
            return false;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            // The surface may be new; what it shows has not changed.
            present();
            return false;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // A finger cannot stay down on a window that lost the mouse.
            return cancelTouch();
        default:
            return false;
        }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
        return handleMouse(event);
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        return handleKey(event);
    default:
        return false;
    }
}

bool DesktopWindow::handleMouse(const SDL_Event& event)
{
    auto window = Window::keyWindow();
    auto toWindow = [&](int x, int y) {
        auto p = pointForPixel(x, y);
        // The window shows the key window's bounds; touches take its own coordinates.
        auto bounds = window->bounds();
        return window->convertPointTo({ p.x + bounds.x(), p.y + bounds.y() }, nullptr);
    };
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT)
            return false;
        // A click on the home screen opens the app again, as its icon would.
        if (m_homeScreen) {
            pressHomeButton();
            return true;
        }
        if (!window)
            return false;
        m_mouseDown = true;
        SDL_CaptureMouse(SDL_TRUE);
        window->touchDown(toWindow(event.button.x, event.button.y));
        return true;
    case SDL_MOUSEMOTION:
        if (!m_mouseDown || !window)
            return false;
        window->touchMove(toWindow(event.motion.x, event.motion.y));
        return true;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT || !m_mouseDown)
            return false;
        m_mouseDown = false;
        SDL_CaptureMouse(SDL_FALSE);
        if (!window)
            return false;
        window->touchUp(toWindow(event.button.x, event.button.y));
        return true;
    case SDL_MOUSEWHEEL: {
        if (m_homeScreen || !window || m_mouseDown)
            return false;
        double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        // The window scrolls by offsets: turning the wheel towards the user (negative y)
        // shows what is further down, as in any desktop list.
        double dx = event.wheel.x * kWheelStep * flip;
        double dy = -event.wheel.y * kWheelStep * flip;
        if (dx == 0 && dy == 0)
            return false;
        window->scrollWheel(toWindow(event.wheel.mouseX, event.wheel.mouseY), dx, dy);
        return true;
    }
    default:
        return false;
    }
}

bool DesktopWindow::handleKey(const SDL_Event& event)
{
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F1) {
        if (event.key.repeat == 0)
            pressHomeButton();
        return true;
    }
    if (event.type == SDL_KEYDOWN) {
        // F2 to F7 turn the device, as the phone's orientation sensor would: portrait,
        // landscape left, landscape right, upside down, face up, face down.
        static constexpr std::pair<SDL_Keycode, DeviceOrientation> kTurns[] = {
            { SDLK_F2, DeviceOrientation::Portrait },
            { SDLK_F3, DeviceOrientation::LandscapeLeft },
            { SDLK_F4, DeviceOrientation::LandscapeRight },
            { SDLK_F5, DeviceOrientation::PortraitUpsideDown },
            { SDLK_F6, DeviceOrientation::FaceUp },
            { SDLK_F7, DeviceOrientation::FaceDown },
        };
        for (auto [code, orientation] : kTurns) {
            if (event.key.keysym.sym == code) {
                Device::currentDevice().setOrientation(orientation);
                render();
                return true;
            }
        }
    }
    auto window = Window::keyWindow();
    if (m_homeScreen || !window)
        return false;
    switch (event.type) {
    case SDL_TEXTEDITING:
        // While an input method composes, its own keys must not edit the field.
        m_composing = event.edit.text[0] != '\0';
        return false;
    case SDL_TEXTINPUT:
        m_composing = false;
        window->insertText(event.text.text);
        return true;
    case SDL_KEYDOWN:
        if (m_composing)
            return false;
        switch (event.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            window->pressReturn();
            return true;
        case SDLK_BACKSPACE:
            window->pressBackspace();
            return true;
        default:
            break;
        }
        static constexpr std::pair<SDL_Keycode, EditingKey> kEditingKeys[] = {
            { SDLK_LEFT, EditingKey::Left },
            { SDLK_RIGHT, EditingKey::Right },
            { SDLK_UP, EditingKey::Up },
            { SDLK_DOWN, EditingKey::Down },
            { SDLK_HOME, EditingKey::Home },
            { SDLK_END, EditingKey::End },
            { SDLK_DELETE, EditingKey::Delete },
        };
        for (auto [code, editingKey] : kEditingKeys)
            if (event.key.keysym.sym == code) {
                window->pressKey(editingKey);
                return true;
            }
        return false;
    default:
        return false;
    }
}

void DesktopWindow::pressHomeButton()
{
    auto& app = Application::sharedApplication();
    if (m_homeScreen) {
        app.resume();
    } else {
        cancelTouch();
        app.suspend();
    }
    // An app that never launched has no background to go to, and keeps being shown.
    followApplicationState();
    render();
}

bool DesktopWindow::followApplicationState()
{
    bool background = Application::sharedApplication().applicationState() == ApplicationState::Background;
    if (background == (m_homeScreen != nullptr))
        return false;
    if (background) {
        // The app's touch ends with the app leaving the screen.
        cancelTouch();
        m_homeScreen = makeHomeScreen();
    } else {
        m_homeScreen.reset();
    }
    return true;
}

bool DesktopWindow::cancelTouch()
{
    if (!m_mouseDown)
        return false;
    m_mouseDown = false;
    SDL_CaptureMouse(SDL_FALSE);
    if (auto window = Window::keyWindow())
        window->touchCancel();
    return true;
}

void DesktopWindow::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_mouseDown) {
        m_mouseDown = false;
        SDL_CaptureMouse(SDL_FALSE);
    }
    // The window goes at once: the quit may still wait a while for work the app must not
    // lose (Application::terminate), which a person need not watch in a window that no
    // longer answers.
    SDL_HideWindow(m_window);
    Application::sharedApplication().terminate();
}

void DesktopWindow::updateTextInput()
{
    auto responder = m_homeScreen ? nullptr : Responder::firstResponder();
    bool wanted = responder != nullptr;
    if (wanted && (!m_textInputActive || responder != m_textInputResponder.lock())) {
        // Tell the input method where the text is, so that its candidates appear beside it.
        if (auto view = std::dynamic_pointer_cast<View>(responder)) {
            auto frame = view->convertRectTo(view->bounds(), nullptr);
            SDL_Rect rect { static_cast<int>(frame.x() * m_scale), static_cast<int>(frame.y() * m_scale),
                static_cast<int>(frame.width() * m_scale), static_cast<int>(frame.height() * m_scale) };
            SDL_SetTextInputRect(&rect);
        }
        if (!m_textInputActive)
            SDL_StartTextInput();
    } else if (!wanted && m_textInputActive) {
        SDL_StopTextInput();
        m_composing = false;
    }
    m_textInputActive = wanted;
    m_textInputResponder = responder;
}

std::shared_ptr<View> DesktopWindow::shownView() const
{
    if (m_homeScreen)
        return m_homeScreen;
    return Window::keyWindow();
}

unsigned long long DesktopWindow::displaySignature() const
{
    return View::shownChanges();
}

void DesktopWindow::render(bool whole)
{
    auto view = shownView();
    // A layout may move views, which then counts as a change of everything.
    if (view)
        view->layoutIfNeeded();
    View::ChangedArea changed = View::takeChangedArea();
    bool again = !whole && !changed.everything && view && view == m_lastShownView.lock() && m_frame
        && m_frame->scale() == m_scale && m_frame->size() == view->bounds().size;
    std::vector<SDL_Rect> shownParts;
    if (again) {
        view->renderAgain(m_frame, changed.parts);
        // The window is updated where the frame was drawn again, in whole pixels.
        Rect b = view->bounds();
        for (const Rect& part : changed.parts) {
            int x0 = static_cast<int>(std::floor((part.minX() - b.x()) * m_scale));
            int y0 = static_cast<int>(std::floor((part.minY() - b.y()) * m_scale));
            int x1 = static_cast<int>(std::ceil((part.maxX() - b.x()) * m_scale));
            int y1 = static_cast<int>(std::ceil((part.maxY() - b.y()) * m_scale));
            shownParts.push_back({ x0, y0, x1 - x0, y1 - y0 });
        }
    } else if (view) {
        m_frame = view->render(m_scale);
    } else {
        auto size = screenSize();
        m_frame = Image::withColor(Color::black(), size, m_scale);
    }
    m_lastShownView = view;
    m_lastSignature = displaySignature();
    m_lastRenderTime = Clock::current().uptime();
    ++m_renderCount;
    if (!again)
        present();
    else if (!shownParts.empty())
        present(shownParts);
}

void DesktopWindow::present(const std::vector<SDL_Rect>& parts)
{
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (!target || !m_frame)
        return;
    // The frame is premultiplied ARGB, so its colour bytes alone are the frame drawn over
    // black, as the phone shows what no view covers: read as XRGB it is copied onto the
    // opaque window row by row, without a conversion.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(m_frame->pixels()),
        m_frame->pixelWidth(), m_frame->pixelHeight(), 32, m_frame->bytesPerRow(), SDL_PIXELFORMAT_RGB888);
    if (!source) {
        log("window: cannot show a frame: ", SDL_GetError());
        return;
    }
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (parts.empty()) {
        // Black shows only where the frame does not reach, which the window's own size avoids.
        if (source->w < target->w || source->h < target->h)
            SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(m_window);
    } else {
        // Only the parts drawn again go to the display.
        std::vector<SDL_Rect> shown;
        for (SDL_Rect part : parts) {
            SDL_Rect within;
            SDL_Rect frame { 0, 0, source->w, source->h };
            if (!SDL_IntersectRect(&part, &frame, &within))
                continue;
            SDL_Rect to = within;
            SDL_BlitSurface(source, &within, target, &to);
            shown.push_back(within);
        }
        if (!shown.empty())
            SDL_UpdateWindowSurfaceRects(m_window, shown.data(), static_cast<int>(shown.size()));
    }
    SDL_FreeSurface(source);
}

std::shared_ptr<Image> DesktopWindow::shownImage() const
{
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (!surface)
        return nullptr;
    auto image = Image::createPixels(surface->w, surface->h, m_scale);
    if (SDL_LockSurface(surface) != 0)
        return nullptr;
    int converted = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
        SDL_PIXELFORMAT_ARGB8888, image->mutablePixels(), image->bytesPerRow());
    SDL_UnlockSurface(surface);
    if (converted != 0)
        return nullptr;
    // A window has no transparency; a format without alpha may leave it zero.
    auto* pixels = image->mutablePixels();
    for (int y = 0; y < image->pixelHeight(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * image->bytesPerRow());
        for (int x = 0; x < image->pixelWidth(); ++x)
            row[x] |= 0xFF000000u;
    }
    return image;
}

}
