/*
 * Starts Xvfb as a child process, learns its display number through a pipe that the child gets as
 * descriptor 3, and opens an Xlib connection to that display, which paintNextFrame then draws
 * through. start fills in the object step by step and returns null if any step fails. The spawn
 * sets m_pid before any later step can fail, so the destructor of a discarded object still
 * terminates and reaps the child. The destructor closes the connection first and only then stops
 * the server.
 */
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zun::test {

std::unique_ptr<XvfbServer> XvfbServer::start(int width, int height)
{
    int created[2];
    if (pipe2(created, O_CLOEXEC) != 0)
        return nullptr;
    // Both ends are moved above 3, so that handing the write end over as descriptor 3 of
    // the child can neither be a no-op nor close the other end.
    int pipeFds[2] = { fcntl(created[0], F_DUPFD_CLOEXEC, 10), fcntl(created[1], F_DUPFD_CLOEXEC, 10) };
    close(created[0]);
    close(created[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 in the child leaves descriptor 3 without close-on-exec, so only that copy of the write
    // end survives the exec.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd makes Xvfb pick a free display and write its number to descriptor 3; for example,
    // the screen argument is "640x1136x24" for start(640, 1136).
    std::vector<std::string> args { "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::unique_ptr<XvfbServer> server(new XvfbServer);
    int rc = posix_spawnp(&server->m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read below would never see end-of-file if Xvfb
    // exits without writing a number.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        // Keeps the destructor from signalling or waiting for a child that never ran.
        server->m_pid = -1;
        return nullptr;
    }
    // Xvfb writes the number once it accepts connections; the read ends at its newline
    // or when it exits.
    std::string number;
    char c;
    while (true) {
        ssize_t got = read(pipeFds[0], &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    close(pipeFds[0]);
    // Returning here destroys server, whose destructor terminates and reaps the Xvfb that reported
    // no number.
    if (number.empty())
        return nullptr;
    server->m_name = ":" + number;
    // Later connections in this process that open the default display reach this server.
    setenv("DISPLAY", server->m_name.c_str(), 1);
    server->m_display = XOpenDisplay(server->m_name.c_str());
    if (!server->m_display)
        return nullptr;
    server->m_width = width;
    server->m_height = height;
    return server;
}

XvfbServer::~XvfbServer()
{
    if (m_display)
        XCloseDisplay(m_display);
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

void XvfbServer::paintNextFrame()
{
    if (!m_display)
        return;
    Window root = DefaultRootWindow(m_display);
    GC gc = DefaultGC(m_display, DefaultScreen(m_display));
    XSetForeground(m_display, gc, 0xff0000);
    XFillRectangle(m_display, root, gc, 0, 0, m_width, 200);
    ++m_frame;
    constexpr int kBlock = 16;
    for (int y = 200; y < m_height; y += kBlock) {
        for (int x = 0; x < m_width; x += kBlock) {
            // Unsigned arithmetic wraps, and the mask keeps 24 bits for the depth-24 screen; the
            // block's colour depends on m_frame as well as on x and y.
            unsigned long colour
                = (m_frame * 7919u + static_cast<unsigned>(x) * 104729u + static_cast<unsigned>(y) * 1299709u)
                * 2654435761u;
            XSetForeground(m_display, gc, colour & 0xffffff);
            XFillRectangle(m_display, root, gc, x, y, kBlock, kBlock);
        }
    }
    // Returns only once the server has handled the drawing, so a capture taken afterwards sees
    // this frame.
    XSync(m_display, False);
}

}
