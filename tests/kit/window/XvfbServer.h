#pragma once
// A private X server for the window tests: Xvfb on a display number it picks itself
// (so that tests running side by side never collide), stopped when the object goes.

#include <memory>
#include <string>
#include <sys/types.h>

namespace zun::test {

class XvfbServer {
public:
    // Starts the server and waits until it takes connections; none (with the reason in
    // error) when it cannot start.
    [[nodiscard]] static std::unique_ptr<XvfbServer> start(std::string& error);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for DISPLAY.
    [[nodiscard]] const std::string& display() const { return m_display; }

private:
    XvfbServer(pid_t pid, std::string display);

    pid_t m_pid;
    std::string m_display;
};

}
