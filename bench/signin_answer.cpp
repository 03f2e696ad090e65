// The sign-in's answer near the hand-over bound: thirty texts kept for the account while it
// was away (20,000 to 3,500,000 ideographs in the same proportions as the chat's longest,
// scaled to the size asked for), written by the server as "\uXXXX" escapes (six bytes an
// ideograph) or as UTF-8 (three). The program itself (the release build) starts signed in,
// in a window on a display of its own, against a server of the benchmark's, which sends
// that answer to the sign-in and a short answer to every other request. Each run is a
// fresh program in a fresh home.
//
// BM_SignInMemory: the program's peak resident memory (the kernel's count for the child)
// over the answer's size, once the sign-in has stored the texts (its profile request
// follows the storing), and the seconds from the sign-in's request to then.
// BM_QuitDuringTheAnswer: SIGTERM once half of the answer (50) or all of it (100) has been
// sent, with quitWaitSeconds 0, and the seconds until the program has ended: what a quit
// costs when it does not wait for the sign-in.
// BM_TapsWhileStoring: a finger taps the games and discover tabs in turn through the X
// server (a press and a release at the tab button, 100 ms after the last tap was answered)
// from the moment the answer has been sent whole until the sign-in has stored its texts;
// a tap is answered when the window's tab bar shows the other tab. The iteration time is
// the slowest tap; the median and the number of taps are counters. Goal: every tap within
// half a second.
// BM_QuitInEachPhase: SIGTERM with quitWaitSeconds 2 in each phase of the sign-in: its
// request sent and its answer not begun (asked), half of the answer sent (half), all of it
// sent (whole), its texts being stored (storing: the database has grown past 8 MB), and
// the seconds until the program has ended, with the texts it kept as a counter. Goal: at
// most quitWaitSeconds + 2 s in every phase.
//
// ZUN_BENCH_SIGNIN_MB sets the answer's size (default 700). ZUN_BENCH_PROGRAM names the
// program (default the one built beside); ZUN_BENCH_OTHER_PROGRAM another build, whose
// runs are registered too and alternate with these in random order, like with like.

#include "InterleavedMain.h"
#include "VirtualDisplay.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/Loopback.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <signal.h>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib's macros (None, Status, Bool) come last, so that they rewrite nothing above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;

enum class Writing { Escaped, Utf8 };

std::uint64_t answerMegabytes()
{
    const char* size = std::getenv("ZUN_BENCH_SIGNIN_MB");
    return size && *size ? std::strtoull(size, nullptr, 10) : 700;
}

// The sign-in's answer, made piece by piece as it is sent, so that the benchmark never
// holds it: the envelope, then text i as "<i>" followed by lengths[i] ideographs.
class SignInAnswer {
public:
    SignInAnswer(std::uint64_t bytes, Writing writing)
        : m_unit(writing == Writing::Escaped ? "\\u5b57" : "字")
    {
        constexpr int kTexts = 30;
        const double growth = std::pow(3'500'000.0 / 20'000.0, 1.0 / (kTexts - 1));
        std::vector<double> shares;
        double total = 0;
        for (int i = 0; i < kTexts; ++i)
            total += shares.emplace_back(20'000 * std::pow(growth, double(i)));
        for (int i = 0; i < kTexts; ++i)
            m_lengths.push_back(static_cast<std::uint64_t>(shares[i] / total * double(bytes) / double(m_unit.size())));
        for (int i = 0; i < kTexts; ++i)
            m_size += head(i).size() + m_lengths[i] * m_unit.size() + tail(i).size();
        m_size += prefix().size() + suffix().size();
    }

    [[nodiscard]] std::uint64_t size() const { return m_size; }

    // Sends the whole answer; `sent` follows it. False when the other side went away.
    bool send(int client, std::atomic<std::uint64_t>& sent) const
    {
        std::string piece;
        auto flush = [&](bool force) {
            if (!force && piece.size() < (1u << 20))
                return true;
            bool ok = ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(piece.size());
            sent += piece.size();
            piece.clear();
            return ok;
        };
        piece = prefix();
        for (std::size_t i = 0; i < m_lengths.size(); ++i) {
            piece += head(i);
            for (std::uint64_t n = 0; n < m_lengths[i]; ++n) {
                piece += m_unit;
                if (!flush(false))
                    return false;
            }
            piece += tail(i);
        }
        piece += suffix();
        return flush(true);
    }

private:
    static std::string prefix()
    {
        return R"({"code":1,"message":"ok","body":{"uid":"10001","nickname":"neo","message":[)"
               R"({"uid":"10002","nickname":"trinity","userface":"","time":"1418000029","msg":[)";
    }
    static std::string suffix() { return "]}]}}"; }
    static std::string head(std::size_t i)
    {
        return std::string(i ? "," : "") + R"({"type":"text","time":")" + std::to_string(1418000000 + i)
            + R"(","message":")" + std::to_string(i);
    }
    static std::string tail(std::size_t) { return "\"}"; }

    std::string m_unit;
    std::vector<std::uint64_t> m_lengths;
    std::uint64_t m_size = 0;
};

// The community's stand-in for these runs: the sign-in gets the answer, every other request
// a short one; one connection per request, each on a thread of its own.
class Server {
public:
    Server()
    {
        m_listener = zun::test::listenOnLoopback(m_port, 64);
        if (m_listener >= 0)
            m_accepting = std::thread([this] { accept(); });
    }
    ~Server()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_accepting.joinable())
            m_accepting.join();
        std::lock_guard lock(m_mutex);
        for (auto& connection : m_connections)
            connection.join();
        ::close(m_listener);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // The answer the next sign-ins get; counts start over. With `withheld`, the sign-in's
    // request is taken and nothing is answered until the program goes away.
    void prepare(const SignInAnswer* answer, bool withheld = false)
    {
        m_answer = answer;
        m_withheld = withheld;
        sent = 0;
        answerDone = false;
        profileAsked = false;
        signInAsked = 0;
    }

    std::atomic<std::uint64_t> sent = 0;
    std::atomic<bool> answerDone = false;
    std::atomic<bool> profileAsked = false;
    std::atomic<Clock::rep> signInAsked = 0;

private:
    void accept()
    {
        for (;;) {
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, client] {
                serve(client);
                ::close(client);
            });
        }
    }

    void serve(int client)
    {
        std::string request;
        char buffer[65536];
        std::size_t end;
        while ((end = request.find("\r\n\r\n")) == std::string::npos) {
            auto got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        std::string line = request.substr(0, request.find("\r\n"));
        bool signIn = line.find("Login/loginAPI") != std::string::npos;
        if (line.find("getUserInfoByParamAPI") != std::string::npos)
            profileAsked = true;
        const SignInAnswer* answer = m_answer;
        if (signIn && answer) {
            signInAsked = Clock::now().time_since_epoch().count();
            if (m_withheld) {
                while (::recv(client, buffer, sizeof buffer, 0) > 0) { }
                return;
            }
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
                + std::to_string(answer->size()) + "\r\nConnection: close\r\n\r\n";
            if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size()))
                answer->send(client, sent);
            answerDone = true;
            return;
        }
        std::string body = R"({"code":1,"message":"","body":[]})";
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        std::string reply = head + body;
        [[maybe_unused]] auto written = ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<const SignInAnswer*> m_answer = nullptr;
    std::atomic<bool> m_withheld = false;
    std::thread m_accepting;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
};

struct Shared {
    VirtualDisplay display { "bench_signin_answer" };
    Server server;
};

Shared& shared()
{
    static Shared instance;
    return instance;
}

// A fresh home with the sample account signed in on an earlier run.
std::filesystem::path signedInHome()
{
    char pattern[] = "/tmp/zun-bench-signin-XXXXXX";
    std::filesystem::path home = ::mkdtemp(pattern);
    kit::Directories::setHome(home);
    kit::Settings::reload();
    auto& defaults = kit::UserDefaults::standard();
    defaults.reload();
    defaults.setBool("loginStatus", true);
    defaults.setInteger("loginType", 0);
    defaults.setString("account", "13800000001");
    kit::Keychain::set("com.tarlimo.zuno", "password", "zun123456");
    return home;
}

// A finger on the program's window, moved through the X server as a mouse is: it finds the
// window by the process id that the program put on it, taps at window points and reads the
// window's tab bar back.
class Finger {
public:
    Finger()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~Finger()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Finger(const Finger&) = delete;
    Finger& operator=(const Finger&) = delete;

    // Whether the program's window is shown (looked for again while it is not).
    bool find(pid_t pid)
    {
        if (m_window || !m_display)
            return m_window != 0;
        Atom property = XInternAtom(m_display, "_NET_WM_PID", False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return false;
        for (unsigned i = 0; i < count && !m_window; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            XWindowAttributes attributes;
            if (XGetWindowProperty(
                    m_display, children[i], property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                    == Success
                && data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid
                && XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable)
                m_window = children[i];
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return m_window != 0;
    }

    // Taps at the window point and waits until the tab bar shows something else; the
    // seconds that took, or a negative number when it did not happen within a minute.
    double tap(int x, int y)
    {
        auto before = tabBar();
        if (before.empty())
            return -1;
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(m_display, Button1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, Button1, False, CurrentTime);
        XSync(m_display, False);
        auto made = Clock::now();
        while (Clock::now() - made < std::chrono::minutes(1)) {
            auto now = tabBar();
            if (now.empty())
                return -1;
            if (now != before)
                return std::chrono::duration<double>(Clock::now() - made).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

    // The window's height in pixels, 0 before it is found.
    [[nodiscard]] int height()
    {
        XWindowAttributes attributes;
        return m_window && XGetWindowAttributes(m_display, m_window, &attributes) ? attributes.height : 0;
    }

private:
    // The pixels of the tab bar (the window's lowest 49 rows, at one pixel a point).
    std::vector<std::uint32_t> tabBar()
    {
        XWindowAttributes attributes;
        if (!m_window || !XGetWindowAttributes(m_display, m_window, &attributes) || attributes.height < 49)
            return {};
        XImage* image = XGetImage(m_display, m_window, 0, attributes.height - 49,
            static_cast<unsigned>(attributes.width), 49, AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<std::uint32_t> out;
        for (int row = 0; row < 49; ++row)
            for (int column = 0; column < attributes.width; ++column)
                out.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)));
        XDestroyImage(image);
        return out;
    }

    Display* m_display;
    Window m_window = 0;
};

// The bytes the database of the home holds, its log of changes included.
std::uint64_t databaseBytes(const std::filesystem::path& home)
{
    std::uint64_t total = 0;
    for (const char* name : { "Zun.db", "Zun.db-wal" }) {
        std::error_code error;
        auto size = std::filesystem::file_size(home / "Documents" / name, error);
        if (!error)
            total += size;
    }
    return total;
}

// The chat messages the database of the home holds; -1 when it cannot be read.
int storedMessages(const std::filesystem::path& home)
{
    sqlite3* database = nullptr;
    int count = -1;
    auto path = (home / "Documents" / "Zun.db").string();
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "select count(*) from MesgTab", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return count;
}

// One run of the program: started signed in, ended by SIGTERM once `until` holds; its peak
// resident memory in bytes and the seconds from the signal until it ended. While it runs,
// `during` is called with the program's id and its home again and again (it may take its
// time), else the run looks every 2 ms.
struct Run {
    bool ok = false;
    std::uint64_t peakBytes = 0;
    double quitSeconds = 0;
    double signInSeconds = 0;
    int storedMessages = -1;
    bool logSaysLost = false;
};

using During = std::function<void(pid_t, const std::filesystem::path&)>;

Run runProgram(const std::string& program, const std::string& quitWait,
    const std::function<bool(const std::filesystem::path&)>& until, const During& during = {})
{
    auto& server = shared().server;
    auto home = signedInHome();
    auto log = (home / "program.log").string();
    std::vector<std::string> environment = { "ZUN_HOME=" + home.string(), "ZUN_windowScale=1",
        "ZUN_apiBaseURL=" + server.origin() + "/index.php?s=API", "ZUN_mediaBaseURL=" + server.origin(),
        "ZUN_chatMediaBaseURL=" + server.origin(), "ZUN_webSiteURL=" + server.origin() + "/",
        "ZUN_messageServerHost=127.0.0.1:1", "ZUN_quitWaitSeconds=" + quitWait };
    Run run;
    auto started = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        for (auto& variable : environment)
            ::putenv(variable.data());
        int null = ::open("/dev/null", O_WRONLY);
        int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null >= 0)
            ::dup2(null, STDOUT_FILENO);
        if (output >= 0)
            ::dup2(output, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    bool ended = false;
    while (!until(home)) {
        if (::wait4(child, &status, WNOHANG, &usage) == child) {
            ended = true;
            break;
        }
        if (Clock::now() - started > std::chrono::minutes(10))
            break;
        if (during)
            during(child, home);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto signal = Clock::now();
    if (!ended) {
        ::kill(child, SIGTERM);
        ::wait4(child, &status, 0, &usage);
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    run.quitSeconds = std::chrono::duration<double>(Clock::now() - signal).count();
    run.peakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    run.signInSeconds
        = std::chrono::duration<double>(signal.time_since_epoch() - Clock::duration(server.signInAsked.load())).count();
    run.storedMessages = storedMessages(home);
    std::ifstream written(log);
    std::string text { std::istreambuf_iterator<char>(written), {} };
    run.logSaysLost = text.find("not kept") != std::string::npos;
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return run;
}

const SignInAnswer& answerWritten(Writing writing)
{
    static const SignInAnswer escaped(answerMegabytes() * 1'000'000, Writing::Escaped);
    static const SignInAnswer utf8(answerMegabytes() * 1'000'000, Writing::Utf8);
    return writing == Writing::Escaped ? escaped : utf8;
}

void BM_SignInMemory(benchmark::State& state, std::string program, Writing writing)
{
    if (!shared().display.ready()) {
        state.SkipWithError("no display for the window");
        return;
    }
    auto& server = shared().server;
    const auto& answer = answerWritten(writing);
    for (auto _ : state) {
        server.prepare(&answer);
        Run run = runProgram(program, "10", [&](auto const&) { return server.profileAsked.load(); });
        if (!run.ok || !server.profileAsked) {
            state.SkipWithError("the program did not sign in and end well");
            return;
        }
        state.SetIterationTime(run.signInSeconds);
        state.counters["answer_MB"] = double(answer.size()) / 1e6;
        state.counters["peak_MB"] = double(run.peakBytes) / 1e6;
        state.counters["peak_over_answer"] = double(run.peakBytes) / double(answer.size());
    }
}

void BM_QuitDuringTheAnswer(benchmark::State& state, std::string program)
{
    if (!shared().display.ready()) {
        state.SkipWithError("no display for the window");
        return;
    }
    auto& server = shared().server;
    const auto& answer = answerWritten(Writing::Escaped);
    auto percent = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        server.prepare(&answer);
        Run run = runProgram(program, "0", [&](auto const&) {
            return percent >= 100 ? server.answerDone.load() : server.sent * 100 >= answer.size() * percent;
        });
        if (!run.ok) {
            state.SkipWithError("the program did not end well");
            return;
        }
        state.SetIterationTime(run.quitSeconds);
    }
}

void BM_TapsWhileStoring(benchmark::State& state, std::string program, Writing writing)
{
    if (!shared().display.ready()) {
        state.SkipWithError("no display for the window");
        return;
    }
    auto& server = shared().server;
    const auto& answer = answerWritten(writing);
    for (auto _ : state) {
        server.prepare(&answer);
        std::vector<double> taps;
        bool lost = false;
        Finger finger;
        // The games tab and the discover tab in turn: neither needs anything of the sign-in.
        int next = 0;
        auto during = [&](pid_t child, const std::filesystem::path&) {
            if (!finger.find(child) || !server.answerDone) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return;
            }
            int y = finger.height() - 25;
            double waited = finger.tap(next == 0 ? 224 : 32, y);
            next = 1 - next;
            if (waited < 0)
                lost = true;
            else
                taps.push_back(waited);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        Run run = runProgram(
            program, "10", [&](auto const&) { return lost || server.profileAsked.load(); }, during);
        if (!run.ok || lost || taps.empty()) {
            state.SkipWithError("the program did not answer its taps, sign in and end well");
            return;
        }
        std::ranges::sort(taps);
        state.SetIterationTime(taps.back());
        state.counters["median_tap_ms"] = taps[taps.size() / 2] * 1000;
        state.counters["taps"] = double(taps.size());
        state.counters["stored"] = run.storedMessages;
    }
}

enum class Phase { Asked, Half, Whole, Storing };

void BM_QuitInEachPhase(benchmark::State& state, std::string program, Phase phase)
{
    if (!shared().display.ready()) {
        state.SkipWithError("no display for the window");
        return;
    }
    auto& server = shared().server;
    const auto& answer = answerWritten(Writing::Escaped);
    for (auto _ : state) {
        server.prepare(&answer, phase == Phase::Asked);
        Run run = runProgram(program, "2", [&](const std::filesystem::path& home) {
            switch (phase) {
            case Phase::Asked:
                return server.signInAsked.load() != 0;
            case Phase::Half:
                return server.sent * 2 >= answer.size();
            case Phase::Whole:
                return server.answerDone.load();
            case Phase::Storing:
                return databaseBytes(home) > 8'000'000;
            }
            return true;
        });
        if (!run.ok) {
            state.SkipWithError("the program did not end well");
            return;
        }
        state.SetIterationTime(run.quitSeconds);
        state.counters["stored"] = run.storedMessages;
        state.counters["log_says_lost"] = run.logSaysLost ? 1 : 0;
    }
}

double minimum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::ranges::min_element(values);
}
double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::ranges::max_element(values);
}

void registerFor(const std::string& name, const std::string& program)
{
    auto configure = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Iterations(1)
            ->Repetitions(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", minimum)
            ->ComputeStatistics("max", maximum);
    };
    configure(benchmark::RegisterBenchmark(
        ("BM_SignInMemory/escaped/" + name).c_str(), BM_SignInMemory, program, Writing::Escaped));
    configure(benchmark::RegisterBenchmark(
        ("BM_SignInMemory/utf8/" + name).c_str(), BM_SignInMemory, program, Writing::Utf8));
    configure(benchmark::RegisterBenchmark(("BM_QuitDuringTheAnswer/" + name).c_str(), BM_QuitDuringTheAnswer, program)
                  ->ArgName("percent")
                  ->Arg(50)
                  ->Arg(100));
    configure(benchmark::RegisterBenchmark(
        ("BM_TapsWhileStoring/escaped/" + name).c_str(), BM_TapsWhileStoring, program, Writing::Escaped));
    configure(benchmark::RegisterBenchmark(
        ("BM_TapsWhileStoring/utf8/" + name).c_str(), BM_TapsWhileStoring, program, Writing::Utf8));
    for (auto [label, phase] : { std::pair { "asked", Phase::Asked }, std::pair { "half", Phase::Half },
             std::pair { "whole", Phase::Whole }, std::pair { "storing", Phase::Storing } })
        configure(benchmark::RegisterBenchmark(
            ("BM_QuitInEachPhase/" + std::string(label) + "/" + name).c_str(), BM_QuitInEachPhase, program, phase));
}

}

int main(int argc, char** argv)
{
    const char* chosen = std::getenv("ZUN_BENCH_PROGRAM");
    registerFor("this", chosen && *chosen ? chosen : ZUN_PROGRAM);
    if (const char* other = std::getenv("ZUN_BENCH_OTHER_PROGRAM"); other && *other)
        registerFor("other", other);
    return runInterleaved(argc, argv);
}
