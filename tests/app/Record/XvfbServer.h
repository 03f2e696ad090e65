#pragma once
// A virtual X display for the recorder tests: starts Xvfb on a display number that Xvfb
// itself finds free (it reports the number once it accepts connections), points
// $DISPLAY at it and stops it again at the end. Also paints moving content into it.

#include <memory>
#include <string>
#include <sys/types.h>

typedef struct _XDisplay Display;

namespace zun::test {

class XvfbServer {
public:
    // None when Xvfb cannot be started.
    [[nodiscard]] static std::unique_ptr<XvfbServer> start(int width, int height);
    ~XvfbServer();

    [[nodiscard]] const std::string& name() const { return m_name; }

    // Paints the next picture: a solid red band at the top (0..200) and blocks of changing
    // colours below it, so that every frame differs.
    void paintNextFrame();

private:
    XvfbServer() = default;
    pid_t m_pid = -1;
    std::string m_name;
    Display* m_display = nullptr;
    int m_width = 0;
    int m_height = 0;
    unsigned m_frame = 0;
};

}
