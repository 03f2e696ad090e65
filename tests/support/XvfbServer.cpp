#include "support/XvfbServer.h"

#include "support/Pipe.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace zun::test {

namespace {

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
}

}

std::unique_ptr<XvfbServer> XvfbServer::start(std::string& error, int width, int height)
{
    int created[2];
    if (!openPipe(created)) {
        error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // Both ends are moved above 3, so that handing the write end over as descriptor 3 of
    // the child can neither be a no-op (which would leave it closed on exec) nor close
    // the other end.
    int fds[2] = { fcntl(created[0], F_DUPFD_CLOEXEC, 10), fcntl(created[1], F_DUPFD_CLOEXEC, 10) };
    close(created[0]);
    close(created[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        error = std::string("fcntl: ") + std::strerror(errno);
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
        return nullptr;
    }
    // The server writes its display number to descriptor 3 once it listens. Its own
    // chatter goes nowhere, so that test logs show only what the tests say.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args { "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        error = std::string("cannot start Xvfb: ") + std::strerror(spawned);
        return nullptr;
    }
    // The read ends at the number's newline, or when the server exits without one.
    std::string number;
    char c = 0;
    for (;;) {
        ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stop(pid);
        error = "Xvfb exited without a display";
        return nullptr;
    }
    std::unique_ptr<XvfbServer> server(new XvfbServer(pid, ":" + number, width, height));
    server->m_painter = XOpenDisplay(server->m_display.c_str());
    if (!server->m_painter) {
        error = "cannot connect to Xvfb on " + server->m_display;
        return nullptr;
    }
    setenv("DISPLAY", server->m_display.c_str(), 1);
    return server;
}

XvfbServer::XvfbServer(pid_t pid, std::string display, int width, int height)
    : m_pid(pid)
    , m_display(std::move(display))
    , m_width(width)
    , m_height(height)
{
}

XvfbServer::~XvfbServer()
{
    if (m_painter)
        XCloseDisplay(m_painter);
    stop(m_pid);
}

void XvfbServer::paintNextFrame()
{
    Window root = DefaultRootWindow(m_painter);
    GC gc = DefaultGC(m_painter, DefaultScreen(m_painter));
    XSetForeground(m_painter, gc, 0xff0000);
    XFillRectangle(m_painter, root, gc, 0, 0, m_width, 200);
    ++m_frame;
    constexpr int kBlock = 16;
    for (int y = 200; y < m_height; y += kBlock) {
        for (int x = 0; x < m_width; x += kBlock) {
            unsigned long colour
                = (m_frame * 7919u + static_cast<unsigned>(x) * 104729u + static_cast<unsigned>(y) * 1299709u)
                * 2654435761u;
            XSetForeground(m_painter, gc, colour & 0xffffff);
            XFillRectangle(m_painter, root, gc, x, y, kBlock, kBlock);
        }
    }
    XSync(m_painter, False);
}

namespace {

// The process id on a window (_NET_WM_PID), or 0.
pid_t pidOf(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32 && count == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

}

unsigned long XvfbServer::windowOf(pid_t pid)
{
    Atom property = XInternAtom(m_painter, "_NET_WM_PID", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    unsigned long found = 0;
    if (!XQueryTree(m_painter, DefaultRootWindow(m_painter), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (pidOf(m_painter, children[i], property) == pid && XGetWindowAttributes(m_painter, children[i], &attributes)
            && attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

void XvfbServer::click(unsigned long window, int x, int y)
{
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(m_painter, window, DefaultRootWindow(m_painter), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_painter, DefaultScreen(m_painter), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(m_painter, Button1, True, CurrentTime);
    XTestFakeButtonEvent(m_painter, Button1, False, CurrentTime);
    XSync(m_painter, False);
}

void XvfbServer::drag(unsigned long window, const std::vector<std::pair<int, int>>& points, int pauseMilliseconds)
{
    if (points.empty())
        return;
    auto moveTo = [&](int x, int y) {
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_painter, window, DefaultRootWindow(m_painter), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_painter, DefaultScreen(m_painter), rootX, rootY, CurrentTime);
        XSync(m_painter, False);
    };
    moveTo(points.front().first, points.front().second);
    XTestFakeButtonEvent(m_painter, Button1, True, CurrentTime);
    XSync(m_painter, False);
    for (std::size_t i = 1; i < points.size(); ++i) {
        usleep(static_cast<useconds_t>(pauseMilliseconds) * 1000);
        moveTo(points[i].first, points[i].second);
    }
    usleep(static_cast<useconds_t>(pauseMilliseconds) * 1000);
    XTestFakeButtonEvent(m_painter, Button1, False, CurrentTime);
    XSync(m_painter, False);
}

void XvfbServer::pressKey(const std::string& keysymName)
{
    KeySym sym = XStringToKeysym(keysymName.c_str());
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_painter, sym);
    if (code == 0)
        return;
    // A capital or a symbol on the shifted level needs the shift key around it.
    bool shifted = XkbKeycodeToKeysym(m_painter, code, 0, 0) != sym;
    KeyCode shift = XKeysymToKeycode(m_painter, XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent(m_painter, shift, True, CurrentTime);
    XTestFakeKeyEvent(m_painter, code, True, CurrentTime);
    XTestFakeKeyEvent(m_painter, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(m_painter, shift, False, CurrentTime);
    XSync(m_painter, False);
    usleep(20'000);
}

void XvfbServer::typeText(const std::string& text)
{
    for (char c : text) {
        char name[2] = { c, 0 };
        std::string keysym = c == ' ' ? "space" : name;
        pressKey(keysym);
    }
}

void XvfbServer::closeWindow(unsigned long window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_painter, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_painter, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_painter, window, False, NoEventMask, &event);
    XSync(m_painter, False);
}

std::vector<std::uint32_t> XvfbServer::pixels(unsigned long window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_painter, window, &attributes))
        return {};
    XImage* image = XGetImage(m_painter, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(attributes.width) * static_cast<std::size_t>(attributes.height));
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
    XDestroyImage(image);
    return out;
}

}
