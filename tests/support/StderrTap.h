#pragma once
// The lines the process writes to its standard error (kit::log's lines among them) while
// a tap lives, for a test that waits for a log line or counts them. Every line still goes
// on to the real standard error as it comes, so that nothing is hidden from the person
// reading the test's output.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zun::test {

class StderrTap {
public:
    StderrTap();
    // Puts the real standard error back; what was written before goes on to it first.
    ~StderrTap();
    StderrTap(const StderrTap&) = delete;
    StderrTap& operator=(const StderrTap&) = delete;

    // The whole lines written so far.
    [[nodiscard]] std::vector<std::string> lines() const;
    // How many of them hold the text.
    [[nodiscard]] int count(const std::string& text) const;

private:
    void pass();

    int m_saved = -1;
    int m_stop[2] = { -1, -1 };
    int m_readEnd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}
