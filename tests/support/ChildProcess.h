#pragma once
// A program that a test starts as a person would start it: with the test's environment
// less the client's own settings (every ZUN_ variable but ZUN_TEST), optionally less the
// display, plus the variables the test gives. The test waits for it with a deadline and
// reads its exit status; one that outlives the test is killed.
//
//     ChildProcess program({ ZUN_PROGRAM, "--screenshot", shot }, { "ZUN_HOME=" + home });
//     EXPECT_EQ(program.exitStatus(60), 0);

#include <string>
#include <sys/types.h>
#include <vector>

namespace zun::test {

class ChildProcess {
public:
    struct Options {
        // Leave out DISPLAY and WAYLAND_DISPLAY, as on a machine without a display.
        bool withoutDisplay = false;
        // Where the program's standard output and error go; empty for the test's own.
        std::string outputFile;
    };
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment, Options options);
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
        : ChildProcess(argv, environment, Options())
    {
    }
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // 0 when it could not be started.
    [[nodiscard]] pid_t pid() const { return m_pid; }
    // Waits (running the main run loop) until it ends: its exit status, 128 plus the
    // signal's number when a signal ended it, -1 when it did not end within the time,
    // stretched by patience() (it is then killed), or when it never started.
    [[nodiscard]] int exitStatus(double timeoutSeconds);

private:
    pid_t m_pid = 0;
};

}
