#include "kit/window/DesktopWindow.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/GrowingTextView.h"
#include "kit/ui/Label.h"
#include "kit/ui/MoviePlayerController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Slider.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TextCaret.h"
#include "kit/ui/TextField.h"
#include "kit/window/Screenshot.h"
#include "kit/window/TerminationSignals.h"
#include "support/Fixture.h"
#include "support/MovieMaker.h"
#include "support/OddFiles.h"
#include "support/RenderCount.h"
#include "support/XvfbServer.h"

#include <SDL.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kit;

namespace {

const Color kRed = Color::rgb255(220, 30, 30);
const Color kBlue = Color::rgb255(30, 60, 220);

// A screen of one colour, so that what the window shows tells which one is up.
std::shared_ptr<ViewController> colouredScreen(const Color& color)
{
    auto controller = ViewController::create();
    auto view = View::create(Screen::mainScreen().bounds());
    view->setBackgroundColor(color);
    controller->setView(view);
    return controller;
}

// The pixel of a colour as the window shows it (opaque, 0xAARRGGBB).
uint32_t shown(const Color& c)
{
    auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v * 255)); };
    return 0xFF000000u | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

// Writes down what the application told the app.
class RecordingDelegate : public ApplicationDelegate {
public:
    void applicationWillResignActive(Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { calls.push_back("foreground"); }
    void applicationDidBecomeActive(Application&) override { calls.push_back("active"); }
    void applicationWillTerminate(Application&) override { calls.push_back("terminate"); }
    std::vector<std::string> calls;
};

class ReturnCounter : public TextFieldDelegate {
public:
    bool textFieldShouldReturn(TextField&) override
    {
        ++returns;
        return true;
    }
    int returns = 0;
};

class DesktopWindowTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        std::string error;
        m_xvfb = zun::test::XvfbServer::start(error);
        ASSERT_TRUE(m_xvfb) << error;
        setenv("DISPLAY", m_xvfb->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The private display has no session bus beside it; without this SDL would look
        // for one through the X server.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        Application::sharedApplication().reset();
    }
    void TearDown() override
    {
        m_window.reset();
        m_appWindow.reset();
        m_xvfb.reset();
        Fixture::TearDown();
    }

    // Puts the screen into a key window and opens the desktop window at the scale.
    void show(const std::shared_ptr<ViewController>& root, int scale)
    {
        m_appWindow = ApplicationWindow::create(Screen::mainScreen().bounds());
        m_appWindow->setRootViewController(root);
        m_appWindow->makeKeyAndVisible();
        open(scale);
    }
    void open(int scale)
    {
        auto window = DesktopWindow::open({ .windowScale = scale, .title = "test", .hidden = false });
        ASSERT_TRUE(window) << window.error().message;
        m_window = std::move(*window);
        pump();
    }
    // Handles everything pushed so far and what it posted.
    unsigned rendersOver(int steps, double secondsEach)
    {
        return zun::test::rendersOver(*m_window, clock(), steps, secondsEach);
    }

    void pump()
    {
        for (int i = 0; i < 3; ++i)
            m_window->runOnce(0);
    }

    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    void mouseButton(Uint32 type, Point p)
    {
        SDL_Event e {};
        e.type = type;
        e.button.windowID = m_window->windowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = pixel(p.x);
        e.button.y = pixel(p.y);
        push(e);
    }
    void mouseMove(Point p)
    {
        SDL_Event e {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = m_window->windowId();
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = pixel(p.x);
        e.motion.y = pixel(p.y);
        push(e);
    }
    // A click at a point of the phone's screen, given in points.
    void click(Point p)
    {
        mouseButton(SDL_MOUSEBUTTONDOWN, p);
        mouseButton(SDL_MOUSEBUTTONUP, p);
        pump();
    }
    void key(SDL_Keycode code)
    {
        SDL_Event e {};
        e.type = SDL_KEYDOWN;
        e.key.windowID = m_window->windowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = code;
        push(e);
        pump();
    }
    void text(Uint32 type, const char* utf8)
    {
        SDL_Event e {};
        e.type = type;
        if (type == SDL_TEXTINPUT) {
            e.text.windowID = m_window->windowId();
            SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        } else {
            e.edit.windowID = m_window->windowId();
            SDL_strlcpy(e.edit.text, utf8, sizeof e.edit.text);
        }
        push(e);
        pump();
    }
    // Notches of the mouse wheel over a point: negative turns towards the user, further
    // down the content.
    void wheel(Point p, int notches)
    {
        SDL_Event e {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = m_window->windowId();
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = pixel(p.x);
        e.wheel.mouseY = pixel(p.y);
        push(e);
        pump();
        advance(1);
        pump();
    }
    [[nodiscard]] int pixel(double points) const { return static_cast<int>(points * m_window->scale()); }
    [[nodiscard]] uint32_t shownAt(Point p) const { return m_window->shownImage()->pixelAt(pixel(p.x), pixel(p.y)); }

    std::unique_ptr<zun::test::XvfbServer> m_xvfb;
    std::shared_ptr<ApplicationWindow> m_appWindow;
    std::unique_ptr<DesktopWindow> m_window;
};

TEST_F(DesktopWindowTest, ClickOnTabButtonSelectsThatTabAtEitherScale)
{
    for (int scale : { 1, 2 }) {
        SCOPED_TRACE(scale);
        auto tabs = TabBarController::create();
        tabs->setViewControllers({ colouredScreen(kRed), colouredScreen(kBlue) });
        auto bar = tabs->tabBar();
        double half = bar->bounds().width() / 2;
        for (std::size_t i = 0; i < 2; ++i) {
            auto button
                = Button::create(ButtonType::Custom, { half * static_cast<double>(i), 0, half, TabBar::kHeight });
            button->setTitle(i == 0 ? "首页" : "发现");
            button->addAction(
                [weak = std::weak_ptr(tabs), i](Control&) {
                    if (auto t = weak.lock())
                        t->setSelectedIndex(i);
                },
                ControlEvent::TouchUpInside);
            bar->addSubview(button);
        }
        show(tabs, scale);
        EXPECT_EQ(m_window->scale(), scale);
        EXPECT_EQ(shownAt({ 160, 200 }), shown(kRed));

        auto second = bar->subviews().back();
        auto centre = second->convertPointTo({ half / 2, TabBar::kHeight / 2 }, nullptr);
        unsigned renders = m_window->renderCount();
        click(centre);
        EXPECT_EQ(tabs->selectedIndex(), 1u);
        EXPECT_GT(m_window->renderCount(), renders);
        EXPECT_EQ(shownAt({ 160, 200 }), shown(kBlue));

        // A click above the bar lands on the screen, not on a tab.
        click({ 60, 200 });
        EXPECT_EQ(tabs->selectedIndex(), 1u);
        m_window.reset();
    }
}

TEST_F(DesktopWindowTest, TypedTextReachesTheTappedTextField)
{
    auto root = colouredScreen(Color::whiteColor());
    auto field = TextField::create({ 20, 100, 280, 40 });
    auto returns = std::make_shared<ReturnCounter>();
    field->setDelegate(returns);
    root->view()->addSubview(field);
    show(root, 1);

    // Text typed while nothing takes it goes nowhere, and the keyboard is off.
    text(SDL_TEXTINPUT, "x");
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(SDL_IsTextInputActive());

    click({ 100, 120 });
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(SDL_IsTextInputActive());

    text(SDL_TEXTINPUT, "祖诺");
    text(SDL_TEXTINPUT, "ab");
    key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "祖诺a");

    // While an input method composes, Backspace and Return belong to it.
    text(SDL_TEXTEDITING, "ni");
    key(SDLK_BACKSPACE);
    key(SDLK_RETURN);
    EXPECT_EQ(field->text(), "祖诺a");
    EXPECT_EQ(returns->returns, 0);
    text(SDL_TEXTINPUT, "你");
    EXPECT_EQ(field->text(), "祖诺a你");

    key(SDLK_RETURN);
    EXPECT_EQ(returns->returns, 1);

    // Giving up first responder turns the keyboard off again.
    field->resignFirstResponder();
    pump();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

// The arrows, Home, End and Delete reach the focused input and edit at its insertion point;
// while an input method composes they are its own.
TEST_F(DesktopWindowTest, EditingKeysMoveTheInsertionPointOfTheFocusedInput)
{
    auto root = colouredScreen(Color::whiteColor());
    auto field = TextField::create({ 20, 100, 280, 40 });
    auto input = GrowingTextView::create({ 20, 200, 280, 40 });
    root->view()->addSubview(field);
    root->view()->addSubview(input);
    show(root, 1);

    struct Case {
        std::vector<SDL_Keycode> keys;
        const char* expected;
    };
    const Case cases[] = {
        { { SDLK_LEFT, SDLK_LEFT }, "a|bc" },
        { { SDLK_LEFT, SDLK_RIGHT }, "abc|" },
        { { SDLK_HOME }, "|abc" },
        { { SDLK_HOME, SDLK_END }, "abc|" },
        { { SDLK_HOME, SDLK_DELETE }, "|bc" },
        { { SDLK_LEFT, SDLK_BACKSPACE }, "a|c" },
    };
    for (const auto& c : cases) {
        field->setText("abc");
        click({ 290, 120 });
        ASSERT_TRUE(field->isFirstResponder());
        for (auto code : c.keys)
            key(code);
        text(SDL_TEXTINPUT, "|");
        EXPECT_EQ(field->text(), c.expected);
    }
    field->setText("abc");
    click({ 290, 120 });
    text(SDL_TEXTEDITING, "ni");
    key(SDLK_HOME);
    key(SDLK_DELETE);
    text(SDL_TEXTINPUT, "你");
    EXPECT_EQ(field->text(), "abc你");

    // Up and Down go from line to line in the multi-line input.
    click({ 150, 220 });
    ASSERT_TRUE(input->isFirstResponder());
    text(SDL_TEXTINPUT, "ab");
    key(SDLK_RETURN);
    text(SDL_TEXTINPUT, "cd");
    key(SDLK_UP);
    text(SDL_TEXTINPUT, "1");
    key(SDLK_DOWN);
    text(SDL_TEXTINPUT, "2");
    EXPECT_EQ(input->text(), "ab1\ncd2");
}

// The caret of the field being edited costs a frame each time it turns on or off; once
// editing ends, the window is not drawn again however long it stays idle.
TEST_F(DesktopWindowTest, ABlinkingCaretRedrawsOnlyAsItTurns)
{
    auto root = colouredScreen(Color::whiteColor());
    auto field = TextField::create({ 20, 100, 280, 40 });
    root->view()->addSubview(field);
    show(root, 1);
    click({ 150, 120 });
    ASSERT_TRUE(field->isFirstResponder());
    pump();

    EXPECT_EQ(rendersOver(45, 0.05), 4u);

    field->resignFirstResponder();
    pump();
    EXPECT_EQ(rendersOver(100, 0.1), 0u);
}

// A label that counts how often it is drawn.
class CountingLabel : public Label {
public:
    explicit CountingLabel(Rect frame)
        : Label(frame)
    {
    }
    void drawRect(GraphicsContext& context, Rect rect) override
    {
        ++draws;
        Label::drawRect(context, rect);
    }
    int draws = 0;
};

// Each turn of the caret of an input holding a long draft below a column of long texts (a
// conversation with the keyboard up) draws the caret's place again and nothing else: no text
// is drawn or laid out again, and the window still shows what a whole new render of the
// screen shows.
TEST_F(DesktopWindowTest, ABlinkDrawsOnlyTheCaretAgainAndLaysOutNoText)
{
    auto root = colouredScreen(Color::whiteColor());
    std::vector<std::shared_ptr<CountingLabel>> bubbles;
    for (int i = 0; i < 6; ++i) {
        auto bubble = View::make<CountingLabel>(Rect { 10, 10 + 60.0 * i, 300, 55 });
        std::string text;
        for (int k = 0; k < 20000; ++k)
            text += k % 8 == 7 ? " " : "字";
        bubble->setText(std::move(text));
        bubble->setNumberOfLines(0);
        root->view()->addSubview(bubble);
        bubbles.push_back(bubble);
    }
    auto input = GrowingTextView::create({ 10, 380, 300, 36 });
    root->view()->addSubview(input);
    for (int scale : { 1, 2 }) {
        SCOPED_TRACE(scale);
        show(root, scale);
        click({ 160, 398 });
        ASSERT_TRUE(input->isFirstResponder());
        // The caret stands at the start of the draft's last, empty line.
        input->setText(std::string(3000, 'w') + " 草稿\n");
        pump();
        Rect caret = input->convertRectTo(input->caretRect(), nullptr);
        Point onCaret { caret.x(), caret.midY() };
        auto drawn = [&] {
            int draws = 0;
            for (const auto& bubble : bubbles)
                draws += bubble->draws;
            return draws;
        };
        for (int turn = 0; turn < 4; ++turn) {
            SCOPED_TRACE(turn);
            int draws = drawn();
            auto laidOut = TextLayout::charactersLaidOut();
            unsigned renders = m_window->renderCount();
            advance(TextCaret::kBlinkInterval);
            m_window->runOnce(0);
            EXPECT_EQ(m_window->renderCount(), renders + 1);
            EXPECT_EQ(input->isCaretShown(), turn % 2 == 1);
            EXPECT_EQ(shownAt(onCaret) == shown(Color::whiteColor()), !input->isCaretShown());
            EXPECT_EQ(drawn(), draws);
            EXPECT_EQ(TextLayout::charactersLaidOut(), laidOut);
            auto whole = m_appWindow->render(scale);
            auto window = m_window->shownImage();
            ASSERT_TRUE(window);
            int differ = 0;
            for (int y = 0; y < whole->pixelHeight(); ++y)
                for (int x = 0; x < whole->pixelWidth(); ++x)
                    differ += (whole->pixelAt(x, y) | 0xFF000000u) != window->pixelAt(x, y);
            EXPECT_EQ(differ, 0);
        }
        input->resignFirstResponder();
        m_window.reset();
    }
}

TEST_F(DesktopWindowTest, DragAndWheelScrollAScrollView)
{
    auto root = colouredScreen(Color::whiteColor());
    auto scroll = ScrollView::create({ 0, 0, 320, 568 });
    scroll->setContentSize({ 320, 2000 });
    root->view()->addSubview(scroll);
    show(root, 2);

    mouseButton(SDL_MOUSEBUTTONDOWN, { 160, 400 });
    for (int y = 380; y >= 200; y -= 20)
        mouseMove({ 160, static_cast<double>(y) });
    pump();
    EXPECT_GT(scroll->contentOffset().y, 150);
    EXPECT_LE(scroll->contentOffset().y, 200);
    mouseButton(SDL_MOUSEBUTTONUP, { 160, 200 });
    pump();
    advance(5);
    pump();
    double afterDrag = scroll->contentOffset().y;

    SDL_Event wheel {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = m_window->windowId();
    wheel.wheel.y = -2; // towards the user: further down the content
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    wheel.wheel.mouseX = 320;
    wheel.wheel.mouseY = 600;
    push(wheel);
    pump();
    advance(5);
    pump();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, afterDrag + 2 * DesktopWindow::kWheelStep);
}

TEST_F(DesktopWindowTest, FunctionKeysTurnTheDevice)
{
    show(colouredScreen(kRed), 1);
    auto& device = Device::currentDevice();
    device.beginGeneratingDeviceOrientationNotifications();
    int turns = 0;
    NotificationCenter::defaultCenter().addObserver(
        this, Device::kOrientationDidChangeNotification, [&](const Notification&) { ++turns; });
    struct Case {
        SDL_Keycode key;
        DeviceOrientation orientation;
    };
    for (auto c :
        { Case { SDLK_F3, DeviceOrientation::LandscapeLeft }, Case { SDLK_F4, DeviceOrientation::LandscapeRight },
            Case { SDLK_F5, DeviceOrientation::PortraitUpsideDown }, Case { SDLK_F6, DeviceOrientation::FaceUp },
            Case { SDLK_F7, DeviceOrientation::FaceDown }, Case { SDLK_F2, DeviceOrientation::Portrait } }) {
        key(c.key);
        EXPECT_EQ(device.orientation(), c.orientation);
    }
    EXPECT_EQ(turns, 6);
    NotificationCenter::defaultCenter().removeObserver(this);
    device.reset();
}

TEST_F(DesktopWindowTest, HomeButtonSendsTheAppToTheBackgroundAndBackAndClosingEndsIt)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto& app = Application::sharedApplication();
    app.setDelegate(delegate);
    show(colouredScreen(kRed), 1);
    app.launch();
    pump();
    delegate->calls.clear();

    key(SDLK_F1);
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "resign", "background" }));
    EXPECT_EQ(app.applicationState(), ApplicationState::Background);
    EXPECT_TRUE(m_window->isShowingHomeScreen());
    EXPECT_NE(shownAt({ 10, 10 }), shown(kRed));

    // A click on the home screen opens the app, as its icon would.
    click({ 160, 300 });
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "resign", "background", "foreground", "active" }));
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    EXPECT_EQ(shownAt({ 10, 10 }), shown(kRed));

    key(SDLK_F1);
    key(SDLK_F1);
    EXPECT_EQ(delegate->calls.size(), 8u);
    EXPECT_EQ(delegate->calls.back(), "active");

    SDL_Event quit {};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(m_window->runOnce(0));
    EXPECT_TRUE(m_window->isClosed());
    EXPECT_EQ(delegate->calls.back(), "terminate");
    EXPECT_FALSE(m_window->runOnce(0));
}

// An app sends itself to the home screen, as the record screen does when a recording
// starts: the window shows the home screen as after the home button, and a click or the
// home button brings the app back.
TEST_F(DesktopWindowTest, AnAppThatGoesToTheBackgroundByItselfLeavesTheHomeScreenShown)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto& app = Application::sharedApplication();
    app.setDelegate(delegate);
    auto root = colouredScreen(kRed);
    auto start = Button::create(ButtonType::Custom, { 60, 250, 200, 60 });
    start->addAction([](Control&) { Application::sharedApplication().suspend(); }, ControlEvent::TouchUpInside);
    root->view()->addSubview(start);
    show(root, 1);
    app.launch();
    pump();

    struct Case {
        const char* name;
        std::function<void()> bringBack;
    };
    const Case cases[] = {
        { "a click on the button's place",
            [&] {
                click({ 160, 280 });
            } },
        { "the home button", [&] { key(SDLK_F1); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->calls.clear();
        click({ 160, 280 });
        EXPECT_EQ(delegate->calls, (std::vector<std::string> { "resign", "background" }));
        EXPECT_TRUE(m_window->isShowingHomeScreen());
        EXPECT_NE(shownAt({ 10, 10 }), shown(kRed));
        // The hidden app's button takes no click: a click opens the app instead.
        c.bringBack();
        EXPECT_EQ(delegate->calls, (std::vector<std::string> { "resign", "background", "foreground", "active" }));
        EXPECT_EQ(app.applicationState(), ApplicationState::Active);
        EXPECT_FALSE(m_window->isShowingHomeScreen());
        EXPECT_EQ(shownAt({ 10, 10 }), shown(kRed));
    }

    // Posted work that sends the app away, and brings it back, is followed as well.
    RunLoop::main().post([] { Application::sharedApplication().suspend(); });
    pump();
    EXPECT_TRUE(m_window->isShowingHomeScreen());
    RunLoop::main().post([] { Application::sharedApplication().resume(); });
    pump();
    EXPECT_FALSE(m_window->isShowingHomeScreen());
    EXPECT_EQ(shownAt({ 10, 10 }), shown(kRed));
}

// A termination signal that arrives while the main thread is busy with a long job (the
// launch, before the window is open, or work that the window's loop runs) closes the
// window once the job is done: the app is told that it terminates and the window's run
// returns, as after the close button. Each program runs in a process of its own.
TEST_F(DesktopWindowTest, ATerminationSignalDuringALongJobClosesTheWindowAfterTheJob)
{
    for (bool windowOpen : { false, true }) {
        SCOPED_TRACE(windowOpen ? "while the window runs" : "before the window opens");
        int started[2];
        int release[2];
        ASSERT_EQ(::pipe(started), 0);
        ASSERT_EQ(::pipe(release), 0);
        // The job tells the test that it runs, then waits for the test, which sends the
        // signal meanwhile.
        auto job = [&] {
            char byte = 1;
            if (::write(started[1], &byte, 1) != 1 || ::read(release[0], &byte, 1) != 1)
                ::_exit(4);
        };
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TerminationSignals::install();
            auto delegate = std::make_shared<RecordingDelegate>();
            auto& app = Application::sharedApplication();
            app.setDelegate(delegate);
            app.launch();
            if (windowOpen)
                RunLoop::main().post(job);
            else
                job();
            show(colouredScreen(kRed), 1);
            m_window->run();
            ::_exit(!delegate->calls.empty() && delegate->calls.back() == "terminate" ? 0 : 3);
        }
        char byte = 0;
        ASSERT_EQ(::read(started[0], &byte, 1), 1);
        ASSERT_EQ(::kill(child, SIGTERM), 0);
        ASSERT_EQ(::write(release[1], &byte, 1), 1);
        int status = 0;
        pid_t ended = 0;
        runUntil([&] { return (ended = ::waitpid(child, &status, WNOHANG)) != 0; }, 30);
        for (int fd : { started[0], started[1], release[0], release[1] })
            ::close(fd);
        if (ended != child) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ADD_FAILURE() << "the window did not close";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A program whose main thread never comes back to take the first request is ended by the
// second signal, as it would be without the handler.
TEST_F(DesktopWindowTest, ASecondTerminationSignalEndsAProgramThatIsStuck)
{
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TerminationSignals::install();
        char byte = 1;
        if (::write(started[1], &byte, 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    ::close(started[0]);
    ::close(started[1]);
    ASSERT_EQ(::kill(child, SIGINT), 0);
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    runUntil([&] { return (ended = ::waitpid(child, &status, WNOHANG)) != 0; }, 30);
    if (ended != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        FAIL() << "the second signal did not end the program";
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM) << WTERMSIG(status);
}

TEST_F(DesktopWindowTest, RedrawsAfterWorkOrADisplayRequestAndNotWhenIdle)
{
    auto root = colouredScreen(Color::whiteColor());
    auto label = Label::create({ 0, 0, 320, 40 });
    root->view()->addSubview(label);
    show(root, 1);

    unsigned renders = m_window->renderCount();
    pump();
    EXPECT_EQ(m_window->renderCount(), renders);

    label->setNeedsDisplay();
    pump();
    EXPECT_EQ(m_window->renderCount(), renders + 1);

    // A post from another thread wakes the waiting window at once.
    auto started = std::chrono::steady_clock::now();
    std::thread poster([root] { RunLoop::main().post([root] { root->view()->setBackgroundColor(kBlue); }); });
    bool ran = false;
    while (!ran && std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
        m_window->runOnce(30);
        ran = root->view()->backgroundColor().blue > 0.5;
    }
    poster.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(shownAt({ 160, 300 }), shown(kBlue));

    // While an animation runs, frames keep coming; none after it ended.
    renders = m_window->renderCount();
    Animation::animateWithDuration(0.3, [&] { label->setAlpha(0.5); });
    for (int frame = 0; frame < 3; ++frame) {
        advance(0.05);
        m_window->runOnce(0);
    }
    EXPECT_GE(m_window->renderCount(), renders + 2);
    advance(1);
    pump();
    renders = m_window->renderCount();
    pump();
    EXPECT_EQ(m_window->renderCount(), renders);
}

// A spinner that shows gets a frame for each turn; once it stops, the screen is not drawn
// again however long it stays idle.
TEST_F(DesktopWindowTest, AShownSpinnerIsRedrawnAsItTurnsAndAnIdleScreenNever)
{
    auto root = colouredScreen(Color::whiteColor());
    auto spinner = ActivityIndicator::create(ActivityIndicatorStyle::Gray, { 150, 270, 20, 20 });
    root->view()->addSubview(spinner);
    show(root, 1);

    spinner->startAnimating();
    pump();
    EXPECT_EQ(rendersOver(12, ActivityIndicator::kTurnInterval), 12u);

    spinner->stopAnimating();
    pump();
    EXPECT_EQ(rendersOver(100, 0.1), 0u);
}

// A spinner that nobody can see asks for no frame: scrolled out of its scroll view's visible
// part (as the loading row above a chat's messages once the last message shows), hidden, or
// placed off the window. Scrolled back into sight it turns again.
TEST_F(DesktopWindowTest, ASpinnerOutOfSightAsksForNoFrameAndTurnsAgainInSight)
{
    auto root = colouredScreen(Color::whiteColor());
    auto scroll = ScrollView::create({ 0, 0, 320, 568 });
    scroll->setContentSize({ 320, 2000 });
    auto header = View::create({ 0, 0, 320, 20 });
    auto spinner = ActivityIndicator::create(ActivityIndicatorStyle::Gray, { 150, 0, 20, 20 });
    header->addSubview(spinner);
    scroll->addSubview(header);
    root->view()->addSubview(scroll);
    show(root, 1);
    spinner->startAnimating();
    pump();
    EXPECT_EQ(rendersOver(12, ActivityIndicator::kTurnInterval), 12u);

    wheel({ 160, 300 }, -2);
    ASSERT_GE(scroll->contentOffset().y, 20);
    EXPECT_EQ(rendersOver(36, ActivityIndicator::kTurnInterval), 0u);
    EXPECT_FALSE(spinner->isTurning());

    wheel({ 160, 300 }, 2);
    ASSERT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(rendersOver(12, ActivityIndicator::kTurnInterval), 12u);

    spinner->setFrame({ 400, 0, 20, 20 });
    pump();
    EXPECT_EQ(rendersOver(36, ActivityIndicator::kTurnInterval), 0u);
    spinner->setFrame({ 150, 0, 20, 20 });
    pump();
    EXPECT_EQ(rendersOver(12, ActivityIndicator::kTurnInterval), 12u);

    header->setHidden(true);
    pump();
    EXPECT_EQ(rendersOver(36, ActivityIndicator::kTurnInterval), 0u);
    header->setHidden(false);
    pump();
    EXPECT_EQ(rendersOver(12, ActivityIndicator::kTurnInterval), 12u);
    EXPECT_TRUE(spinner->isAnimating());
}

// Work that runs changes the window's picture only where it changes something that can be
// seen: a timer that changes nothing, only what is scrolled out of sight, or sets a shown
// text and slider to what they show already (as a paused player's progress timer does)
// costs no frame; one that changes a shown text gets one each time.
TEST_F(DesktopWindowTest, WorkThatChangesNothingInSightCostsNoFrame)
{
    auto root = colouredScreen(Color::whiteColor());
    auto scroll = ScrollView::create({ 0, 100, 320, 400 });
    scroll->setContentSize({ 320, 2000 });
    auto inSight = Label::create({ 0, 0, 320, 40 });
    auto outOfSight = Label::create({ 0, 1000, 320, 40 });
    auto progress = Slider::create({ 20, 50, 280, 30 });
    scroll->addSubview(inSight);
    scroll->addSubview(outOfSight);
    scroll->addSubview(progress);
    root->view()->addSubview(scroll);
    show(root, 1);

    int ticks = 0;
    std::function<void()> work;
    auto timer = RunLoop::main().schedule(
        0.5,
        [&] {
            ++ticks;
            if (work)
                work();
        },
        0.5);
    EXPECT_EQ(rendersOver(20, 0.5), 0u);
    work = [&] { outOfSight->setText("第 " + std::to_string(ticks) + " 次"); };
    EXPECT_EQ(rendersOver(20, 0.5), 0u);
    work = [&] {
        inSight->setText("00:03");
        progress->setValue(0.5f);
    };
    EXPECT_EQ(rendersOver(20, 0.5), 1u);
    work = [&] { inSight->setText("第 " + std::to_string(ticks) + " 次"); };
    EXPECT_EQ(rendersOver(20, 0.5), 20u);
    EXPECT_EQ(ticks, 80);
    RunLoop::main().cancelTimer(timer);
}

// On the real clock: a movie held still on screen, once its picture shows, costs the
// window no redraws.
class DesktopWindowRealTimeTest : public DesktopWindowTest {
protected:
    DesktopWindowRealTimeTest() { m_useManualClock = false; }
};

TEST_F(DesktopWindowRealTimeTest, AMovieHeldStillOnScreenIsNotRedrawn)
{
    auto root = colouredScreen(Color::whiteColor());
    auto player = MoviePlayerController::create();
    player->view()->setFrame({ 0, 0, 320, 240 });
    root->view()->addSubview(player->view());
    show(root, 1);
    player->setContentURL(
        "file://" + zun::test::makeMovie(home() / "movies", "still.mp4", { 180, 320, 2, 24 }).string());
    player->prepareToPlay();
    // Until the picture shows and the player has nothing more to bring in.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until
        && !(player->currentFrame() && !RunLoop::main().nextTimerDue().has_value()))
        m_window->runOnce(0.05);
    ASSERT_TRUE(player->currentFrame());

    unsigned renders = m_window->renderCount();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end)
        m_window->runOnce(0.05);
    EXPECT_EQ(m_window->renderCount(), renders);
}

TEST_F(DesktopWindowTest, ScreenshotAndWindowShowTheRenderedRootView)
{
    auto root = colouredScreen(Color::whiteColor());
    auto title = Label::create({ 0, 200, 320, 40 });
    title->setText("祖诺");
    title->setTextAlignment(TextAlignment::Center);
    root->view()->addSubview(title);
    show(root, 2);

    auto file = home() / "shot" / "start.png";
    ASSERT_TRUE(Screenshot::write(file));
    auto written = Image::fromFile(file);
    ASSERT_TRUE(written) << written.error().message;
    auto expected = m_appWindow->render(2);
    auto window = m_window->shownImage();
    ASSERT_EQ((*written)->pixelWidth(), 640);
    ASSERT_EQ((*written)->pixelHeight(), 1136);
    ASSERT_EQ(window->pixelWidth(), 640);
    ASSERT_EQ(window->pixelHeight(), 1136);
    int differing = 0;
    int dark = 0;
    for (int y = 0; y < 1136; ++y) {
        for (int x = 0; x < 640; ++x) {
            uint32_t want = expected->pixelAt(x, y);
            differing += (*written)->pixelAt(x, y) != want;
            differing += window->pixelAt(x, y) != want;
            dark += (want & 0xFF) < 0x80;
        }
    }
    EXPECT_EQ(differing, 0);
    // The title was drawn: the picture is not a blank page.
    EXPECT_GT(dark, 100);
}

// A view that counts how often it is drawn.
class DrawCounter : public View {
public:
    static std::shared_ptr<DrawCounter> create(Rect frame) { return View::make<DrawCounter>(frame); }
    int draws = 0;
    void drawRect(GraphicsContext&, Rect) override { ++draws; }

protected:
    friend class View;
    using View::View;
};

// The window opens while the app launches: its first frame is the launched app, drawn
// while the display answered where the scale was foreseen (asked, or the one the display
// chose at the last opening) and drawn again where the display chose another; later
// changes redraw as ever. An opening never finished closes its window again.
TEST_F(DesktopWindowTest, AWindowOpenedWhileTheAppLaunchesShowsTheAppAsItsFirstFrame)
{
    struct Case {
        const char* what;
        int asked;
        int screenHeight;
        int scale;
        int draws;
    };
    // In order: each opening leaves the display's choice for the next.
    for (const Case& c :
        { Case { "scale asked", 2, 1024, 2, 1 }, Case { "the display chooses the foreseen scale", 0, 1024, 1, 1 },
            Case { "the display chooses another scale", 0, 1400, 2, 2 },
            Case { "the display chooses the scale it chose last time", 0, 1400, 2, 1 } }) {
        SCOPED_TRACE(c.what);
        m_window.reset();
        m_xvfb.reset();
        std::string error;
        m_xvfb = zun::test::XvfbServer::start(error, 1280, c.screenHeight);
        ASSERT_TRUE(m_xvfb) << error;
        setenv("DISPLAY", m_xvfb->display().c_str(), 1);

        auto opening = DesktopWindow::Opening::start({ .windowScale = c.asked, .title = "test", .hidden = false });
        auto root = colouredScreen(kRed);
        auto counter = DrawCounter::create({ 0, 0, 10, 10 });
        root->view()->addSubview(counter);
        m_appWindow = ApplicationWindow::create(Screen::mainScreen().bounds());
        m_appWindow->setRootViewController(root);
        m_appWindow->makeKeyAndVisible();
        auto window = opening->finish();
        ASSERT_TRUE(window) << window.error().message;
        m_window = std::move(*window);
        EXPECT_EQ(m_window->scale(), c.scale);
        EXPECT_EQ(m_window->renderCount(), 1u);
        EXPECT_EQ(counter->draws, c.draws);
        EXPECT_EQ(m_window->shownImage()->pixelHeight(), 568 * c.scale);
        EXPECT_EQ(shownAt({ 10, 10 }), shown(kRed));

        root->view()->setBackgroundColor(kBlue);
        pump();
        EXPECT_EQ(shownAt({ 10, 10 }), shown(kBlue));
    }

    m_window.reset();
    {
        auto unfinished = DesktopWindow::Opening::start({ .windowScale = 1, .title = "test", .hidden = true });
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    open(1);
    EXPECT_EQ(shownAt({ 10, 10 }), shown(kBlue));
}

// The scale remembered among the caches is read through the home's door: a FIFO, a
// directory, a device link, a socket or an oversized file in its place never holds up the
// opening, is kept aside as it was, and the display's choice is remembered afresh.
TEST_F(DesktopWindowTest, ARememberedScaleThatIsNoFileNeverHoldsUpTheOpening)
{
    auto file = Directories::caches() / "window-scale";
    for (const auto& odd : zun::test::kOddFiles) {
        SCOPED_TRACE(odd.name);
        m_window.reset();
        ASSERT_TRUE(zun::test::makeOddFile(file, odd.kind, 1 << 20));
        open(0);
        EXPECT_EQ(m_window->scale(), 1);
        EXPECT_EQ(readFile(file), "1\n");
        auto copies = zun::test::setAsideCopies(file.parent_path(), "window-scale");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(zun::test::isOddFile(copies[0], odd.kind));
        std::filesystem::remove_all(copies[0]);
    }
}

// The screenshot needs no display at all.
class ScreenshotTest : public zun::test::Fixture {
protected:
    ScreenshotTest() { m_useManualClock = false; }
};

TEST_F(ScreenshotTest, WaitsForStartUpWorkAndAnimationsThenFailsWithoutAWindow)
{
    bool timerRan = false;
    bool animationDone = false;
    RunLoop::main().schedule(0.1, [&] { timerRan = true; });
    Animation::animateWithDuration(
        0.2, [] {}, [&](bool) { animationDone = true; });
    EXPECT_TRUE(Screenshot::waitUntilSettled(10 * patience()));
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(animationDone);

    auto shot = Screenshot::write(home() / "none.png");
    ASSERT_FALSE(shot);
    EXPECT_FALSE(std::filesystem::exists(home() / "none.png"));
}

TEST_F(ScreenshotTest, WaitsForWhatIsStillComingUntilItsDeadline)
{
    // A picture arrives after a second in which the run loop has nothing to do.
    auto coming = std::make_shared<bool>(true);
    Screenshot::addPendingCheck([coming] { return *coming; });
    std::thread arrival([coming] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        MainQueue::async([coming] { *coming = false; });
    });
    EXPECT_TRUE(Screenshot::waitUntilSettled(10 * patience()));
    EXPECT_FALSE(*coming) << "settled before the picture arrived";
    arrival.join();

    // One that never comes holds the picture up only until the deadline.
    *coming = true;
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(Screenshot::waitUntilSettled(1));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::duration<double>(1 + 4 * patience()));
    *coming = false;
}

// A view that asks for its picture when the window lays it out, as a list's rows do; the
// picture arrives half a second later.
class LoadsOnLayout : public View {
public:
    static std::shared_ptr<LoadsOnLayout> create(Rect frame)
    {
        return std::shared_ptr<LoadsOnLayout>(new LoadsOnLayout(frame));
    }
    std::shared_ptr<bool> coming = std::make_shared<bool>(false);
    bool asked = false;
    std::thread arrival;
    ~LoadsOnLayout() override
    {
        if (arrival.joinable())
            arrival.join();
    }
    void layoutSubviews() override
    {
        if (asked)
            return;
        asked = true;
        *coming = true;
        arrival = std::thread([coming = coming] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            MainQueue::async([coming] { *coming = false; });
        });
    }

protected:
    using View::View;
};

TEST_F(ScreenshotTest, LaysTheWindowOutSoThatWhatItShowsStartsLoading)
{
    // Without a display nothing draws while the screenshot waits: the wait itself lays the
    // window out, so that the rows' pictures are asked for and waited for.
    auto window = Window::create({ 0, 0, 320, 568 });
    window->makeKeyAndVisible();
    auto row = LoadsOnLayout::create({ 0, 0, 320, 100 });
    window->addSubview(row);
    row->setNeedsLayout();
    Screenshot::addPendingCheck([coming = row->coming] { return *coming; });
    EXPECT_TRUE(Screenshot::waitUntilSettled(10 * patience()));
    EXPECT_TRUE(row->asked) << "the window was not laid out";
    EXPECT_FALSE(*row->coming) << "settled before the picture arrived";
}

// The session bus's address is named only where the bus library would otherwise fork
// to run a dbus-launch that is not there.
class BusLaunchTest : public zun::test::Fixture {
protected:
    BusLaunchTest()
    {
        for (const char* name : { "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PATH" }) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~BusLaunchTest() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(BusLaunchTest, NamesTheBusOnlyWhereLaunchingOneIsFutile)
{
    auto runtime = home() / "run, user";
    auto tools = home() / "tools";
    auto empty = home() / "empty";
    for (const auto& folder : { runtime, tools, empty })
        std::filesystem::create_directories(folder);
    std::ofstream(tools / "dbus-launch") << "#!/bin/sh\n";
    std::filesystem::permissions(tools / "dbus-launch", std::filesystem::perms::owner_all);
    // The bus library's own dbus-launch counts wherever PATH points.
    const std::string futile = std::filesystem::exists("/usr/bin/dbus-launch")
        ? std::string()
        : "unix:path=" + (home() / "run%2C%20user/bus").string();

    struct Case {
        const char* what;
        const char* address;
        bool busThere;
        std::filesystem::path path;
        std::string expected;
    };
    for (const Case& c : { Case { "an address set stays", "unix:path=/x", false, empty, "unix:path=/x" },
             Case { "a bus at the standard place", nullptr, true, empty, "" },
             Case { "dbus-launch installed", nullptr, false, tools, "" },
             Case { "no bus and nothing to start one", nullptr, false, empty, futile } }) {
        SCOPED_TRACE(c.what);
        if (c.address)
            setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("PATH", c.path.c_str(), 1);
        std::filesystem::remove(runtime / "bus");
        if (c.busThere)
            std::ofstream(runtime / "bus") << "";
        DesktopWindow::skipFutileBusLaunch();
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(address ? std::string(address) : std::string(), c.expected);
    }
}

}
