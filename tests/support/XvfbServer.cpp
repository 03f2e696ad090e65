/*
 * Runs a private Xvfb display for tests and drives it through one Xlib connection, m_painter,
 * which start opens. The other methods use that connection to paint the root window, find a
 * process's window, fake pointer and key input through XTest, ask a window to close, or read its
 * pixels. The painting, input and closing methods end with XSync, so their requests have reached
 * the server before they return. start also sets DISPLAY, so programs started afterwards connect
 * to this server.
 */
#include "support/XvfbServer.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zun::test {

std::unique_ptr<XvfbServer> XvfbServer::start(std::string& error, int width, int height)
{
    auto process = PrivateXvfb::start(error, width, height);
    if (!process)
        return nullptr;
    std::unique_ptr<XvfbServer> server(new XvfbServer(std::move(process), width, height));
    server->m_painter = XOpenDisplay(server->display().c_str());
    // On failure the new server is dropped with m_painter null, so its destructor closes nothing.
    if (!server->m_painter) {
        error = "cannot connect to Xvfb on " + server->display();
        return nullptr;
    }
    // Set only once the connection works, replacing any DISPLAY already set, so this process and
    // the children it starts later reach this server.
    setenv("DISPLAY", server->display().c_str(), 1);
    return server;
}

std::unique_ptr<XvfbServer> XvfbServer::startForWindows(std::string& error, int width, int height)
{
    auto server = start(error, width, height);
    if (server) {
        // Set only on success, so SDL takes the X11 driver and with it this display.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
    return server;
}

XvfbServer::XvfbServer(std::unique_ptr<PrivateXvfb> process, int width, int height)
    : m_process(std::move(process))
    , m_width(width)
    , m_height(height)
{
}

XvfbServer::~XvfbServer()
{
    // Only the painter connection is closed here; m_process is destroyed after this body, as
    // members are.
    if (m_painter)
        XCloseDisplay(m_painter);
}

void XvfbServer::paintNextFrame()
{
    Window root = DefaultRootWindow(m_painter);
    GC gc = DefaultGC(m_painter, DefaultScreen(m_painter));
    // The top 200 rows get one fixed colour every frame. Below them, m_frame enters every block's
    // colour, so the blocks change from one call to the next.
    XSetForeground(m_painter, gc, 0xff0000);
    XFillRectangle(m_painter, root, gc, 0, 0, m_width, 200);
    ++m_frame;
    constexpr int kBlock = 16;
    // Blocks of 16 start at row 200. A last row or column of blocks may reach past the screen,
    // where X clips it.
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
    // Xlib hands format-32 property data over as an array of long, hence the read through unsigned
    // long. Anything but one 32-bit item gives 0.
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
    // Only the root's direct children are searched, and only a viewable one whose _NET_WM_PID
    // equals pid counts. The first such child in stacking order is returned, or 0 if there is
    // none.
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
    // x and y are in the window's coordinates, while XTest moves the pointer in root coordinates,
    // hence the translation.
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
    // A pause comes before each later point and one more before the release: three points at 50 ms
    // hold the button for about 150 ms.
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
    // An unknown keysym name, or one that no key produces, is dropped without a word.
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
        // Each byte is taken as a keysym name: a letter or digit names its own keysym, while a
        // space has to be spelled "space".
        char name[2] = { c, 0 };
        std::string keysym = c == ' ' ? "space" : name;
        pressKey(keysym);
    }
}

void XvfbServer::closeWindow(unsigned long window)
{
    // Sends the WM_DELETE_WINDOW request a window manager would send, leaving the closing to the
    // window's own program.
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
    // Reads the whole window from its origin. The result is row-major, width times height values,
    // each the pixel's low 24 bits, and empty if the window or image cannot be read.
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
