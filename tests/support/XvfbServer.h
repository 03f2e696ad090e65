#pragma once
// A private X display for the tests that need a real X server (the desktop window, the
// screen recorder): a PrivateXvfb, with a connection of its own that paints and drives
// windows. Starting it points $DISPLAY at it; the server stops when the object goes.
//
//     std::string error;
//     auto xvfb = zun::test::XvfbServer::start(error, 640, 1136);
//     ASSERT_TRUE(xvfb) << error;
//     xvfb->paintNextFrame(); // moving content for a capture

#include "support/PrivateXvfb.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace zun::test {

class XvfbServer {
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 1024;

    // Starts a server with one screen of the size at 24 bits, connects the painter to it
    // and sets $DISPLAY to it; none, with the reason in error, when it cannot start. The
    // painter connects here rather than on the first paint so that a capture timed from
    // its first frame does not also time the connection.
    [[nodiscard]] static std::unique_ptr<XvfbServer> start(
        std::string& error, int width = kDefaultWidth, int height = kDefaultHeight);
    // The same, and this process's SDL then opens its windows there: through X11, and
    // without looking for a session bus, which the private display has none of.
    [[nodiscard]] static std::unique_ptr<XvfbServer> startForWindows(
        std::string& error, int width = kDefaultWidth, int height = kDefaultHeight);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", as $DISPLAY holds it.
    [[nodiscard]] const std::string& display() const { return m_process->display(); }
    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }

    // Paints the next picture onto the root window: a solid red band at the top (rows
    // 0..200) and blocks of changing colours below it, so that every frame differs.
    void paintNextFrame();

    // A program's window as a person meets it: found by the process id that the program
    // put on it, clicked through the XTEST extension as the mouse would, asked to close
    // as a window manager's close button does, and read back. Points are the window's
    // own pixels. windowOf answers 0 while the process shows no window.
    [[nodiscard]] unsigned long windowOf(pid_t pid);
    void click(unsigned long window, int x, int y);
    // A press, a move to each point in turn with a pause after it, and a release at the
    // last point, as a hand drags the mouse.
    void drag(unsigned long window, const std::vector<std::pair<int, int>>& points, int pauseMilliseconds = 20);
    // Keys as a keyboard sends them to the window that has the focus (the one under the
    // mouse in Xvfb without a window manager): printable ASCII text, and named keys
    // ("Return", "BackSpace").
    void typeText(const std::string& text);
    void pressKey(const std::string& keysymName);
    void closeWindow(unsigned long window);
    // The window's pixels (0xRRGGBB, row by row); empty when it cannot be read.
    [[nodiscard]] std::vector<std::uint32_t> pixels(unsigned long window);

private:
    XvfbServer(std::unique_ptr<PrivateXvfb> process, int width, int height);

    std::unique_ptr<PrivateXvfb> m_process;
    int m_width;
    int m_height;
    Display* m_painter = nullptr;
    unsigned m_frame = 0;
};

}
