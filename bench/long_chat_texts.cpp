// Opening a conversation whose messages are long texts, as the message list opens it: the
// chat screen with the partner's kept messages is pushed and the window's next frame is
// drawn. Each run opens a conversation of `messages` texts of `chars` characters each
// (ideographs, words and one long word in turn, as a hostile peer sends them), freshly
// made, so that nothing measured before is at hand. The goal: a tap acts within half a
// second whatever the texts' length. Then the finger drags such a conversation from its
// end up to its top, a stroke at a time, each stroke drawn: the slowest stroke, which must
// stay under half a second too. Then a line sent in such an open conversation. Last,
// such a conversation left open in the desktop window with the input focused (the keyboard
// up, its insertion point blinking), on a private Xvfb display: the processor time it costs
// while nobody touches it, which should stay under 1% of a core.

#include "Common/Zun_Application.h"
#include "Controller/CustomNavigationController.h"
#include "Controller/SNS/ChatViewController.h"
#include "Model/Message/MessageItem.h"
#include "PrivateDisplay.h"
#include "SignedInHome.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/GrowingTextView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/window/DesktopWindow.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string longText(int index, int64_t chars)
{
    static const char* units[] = { "试", "word ", "w" };
    std::string unit = units[index % 3];
    int64_t perUnit = index % 3 == 1 ? 5 : 1;
    std::string text;
    text.reserve(static_cast<size_t>(chars) * unit.size() / static_cast<size_t>(perUnit));
    for (int64_t i = 0; i < chars; i += perUnit)
        text += unit;
    return text;
}

// Texts of the given lengths in characters, the partner's and the user's in turn.
std::vector<std::shared_ptr<zun::MessageItem>> conversationOf(const std::vector<int64_t>& lengths)
{
    std::vector<std::shared_ptr<zun::MessageItem>> list;
    for (int i = 0; i < static_cast<int>(lengths.size()); ++i) {
        auto item = std::make_shared<zun::MessageItem>();
        item->uid = "7";
        item->message = longText(i, lengths[static_cast<size_t>(i)]);
        item->type = 0;
        item->time = std::to_string(1418000000 + i * 60);
        item->messagefrom = i % 2;
        list.push_back(std::move(item));
    }
    return list;
}

std::vector<std::shared_ptr<zun::MessageItem>> conversation(int messages, int64_t chars)
{
    return conversationOf(std::vector<int64_t>(static_cast<size_t>(messages), chars));
}

// The app's window with a navigation stack, its first frame drawn.
struct Screens {
    Screens()
    {
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        drawNextFrame();
    }

    // Pushes the chat with the partner's messages, as the message list does, and draws.
    std::shared_ptr<zun::ChatViewController> openChat(std::vector<std::shared_ptr<zun::MessageItem>> messages)
    {
        auto chat = zun::ChatViewController::create();
        chat->setUid(std::string("7"));
        chat->setNickname(std::string("小明"));
        chat->setMessageList(std::move(messages));
        chat->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(chat, false);
        drawNextFrame();
        return chat;
    }

    void drawNextFrame()
    {
        kit::ViewController::finishPendingTransitions();
        window->layoutIfNeeded();
        (void)window->render();
    }

    std::shared_ptr<zun::CustomNavigationController> navigation
        = zun::CustomNavigationController::create(kit::ViewController::create());
    std::shared_ptr<kit::ApplicationWindow> window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
};

void BM_OpenConversationWithLongTexts(benchmark::State& state)
{
    static SignedInHome home("/tmp/zun-bench-chat-XXXXXX");
    Screens screens;
    for (auto _ : state) {
        auto messages = conversation(static_cast<int>(state.range(0)), state.range(1));
        auto tapped = Clock::now();
        (void)screens.openChat(std::move(messages));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - tapped).count());
        (void)screens.navigation->popViewControllerAnimated(false);
        kit::ViewController::finishPendingTransitions();
    }
}

// The conversation dragged down by the finger, from its last row up to its first: strokes a
// little shorter than the table, each a touch-down, moves of 20 points, a lift without a
// flick and the next frame drawn. The iteration's time is that of the slowest stroke.
void BM_ScrollUpThroughLongTexts(benchmark::State& state)
{
    static SignedInHome home("/tmp/zun-bench-chat-XXXXXX");
    Screens screens;
    for (auto _ : state) {
        auto chat = screens.openChat(conversation(static_cast<int>(state.range(0)), state.range(1)));
        auto table = chat->baseTableView();
        auto onTable = table->convertRectTo(table->bounds(), nullptr);
        const double x = onTable.midX(), from = onTable.y() + 20;
        const double stroke = std::floor((onTable.height() - 40) / 20) * 20;
        double slowest = 0;
        int strokes = 0;
        for (; table->contentOffset().y > 0 && strokes < 10000; ++strokes) {
            auto began = Clock::now();
            screens.window->touchDown({ x, from });
            for (double moved = 20; moved <= stroke; moved += 20)
                screens.window->touchMove({ x, from + moved });
            // The finger stops before it lifts: no flick.
            screens.window->touchMove({ x, from + stroke + 1 });
            screens.window->touchUp({ x, from + stroke + 1 });
            screens.drawNextFrame();
            slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - began).count());
        }
        state.SetIterationTime(slowest);
        state.counters["strokes"] = strokes;
        if (table->contentOffset().y > 0)
            state.SkipWithError("the top of the conversation was not reached");
        (void)screens.navigation->popViewControllerAnimated(false);
        kit::ViewController::finishPendingTransitions();
    }
}

// A line sent in such a conversation, once it is open: the new row is measured and the
// rows on the screen drawn again.
void BM_SendInConversationWithLongTexts(benchmark::State& state)
{
    static SignedInHome home("/tmp/zun-bench-chat-XXXXXX");
    Screens screens;
    auto chat = screens.openChat(conversation(static_cast<int>(state.range(0)), state.range(1)));
    for (auto _ : state) {
        auto tapped = Clock::now();
        chat->sendMessage("好");
        screens.drawNextFrame();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - tapped).count());
    }
    if (chat->messageList().size() != static_cast<size_t>(state.range(0) + state.iterations()))
        state.SkipWithError("a line sent did not arrive in the conversation");
}

// The processor time of the whole process (every thread) so far, in seconds.
double processSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// 34 texts of 42 million characters in all: the last of 12 million, the others of 30
// million between them.
std::vector<std::shared_ptr<zun::MessageItem>> hugeConversation()
{
    constexpr size_t kMessages = 34;
    constexpr int64_t kLargest = 12'000'000, kOthers = 30'000'000;
    std::vector<int64_t> lengths(kMessages - 1, kOthers / (kMessages - 1));
    lengths.push_back(kLargest);
    return conversationOf(lengths);
}

constexpr double kIdleSeconds = 4;

// The conversation open in the desktop window with its input focused, left alone: each
// iteration reads the processor time of the whole process over kIdleSeconds of the window's
// own loop.
void BM_IdleWithKeyboardUpOverHugeTexts(benchmark::State& state)
{
    static SignedInHome home("/tmp/zun-bench-chat-XXXXXX");
    // A display of its own, whatever DISPLAY names: SDL's dummy video would do without one,
    // but its wait for events polls every millisecond, which alone costs more than the goal.
    if (privateDisplay().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    ::setenv("DISPLAY", privateDisplay().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    kit::Keyboard::shared().observeTextInputs();
    Screens screens;
    auto chat = screens.openChat(hugeConversation());
    auto opened = kit::DesktopWindow::open({ .windowScale = 2, .title = "idle", .hidden = false });
    if (!opened) {
        state.SkipWithError(("no window: " + opened.error().message).c_str());
        return;
    }
    auto& window = **opened;
    chat->inputField()->becomeFirstResponder();
    // The keyboard's rise and the first frames settle.
    auto settled = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < settled)
        window.runOnce(std::chrono::duration<double>(settled - Clock::now()).count());
    if (!chat->inputField()->isFirstResponder()) {
        state.SkipWithError("the input did not take the focus");
        return;
    }
    for (auto _ : state) {
        unsigned renders = window.renderCount();
        double cpu = processSeconds();
        auto begin = Clock::now();
        auto end = begin + std::chrono::duration<double>(kIdleSeconds);
        while (Clock::now() < end)
            window.runOnce(std::chrono::duration<double>(end - Clock::now()).count());
        double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        double percent = (processSeconds() - cpu) / wall * 100;
        // The reported time is the processor time per second of idle, in milliseconds.
        state.SetIterationTime(percent / 100);
        state.counters["cpu_percent"] = percent;
        state.counters["frames_per_s"] = (window.renderCount() - renders) / wall;
    }
}

double smallest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double largest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}

BENCHMARK(BM_IdleWithKeyboardUpOverHugeTexts)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", smallest)
    ->ComputeStatistics("max", largest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SendInConversationWithLongTexts)
    ->ArgNames({ "messages", "chars" })
    ->Args({ 30, 3500000 })
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_OpenConversationWithLongTexts)
    ->ArgNames({ "messages", "chars" })
    ->Args({ 9, 20000 })
    ->Args({ 30, 20000 })
    ->Args({ 9, 3500000 })
    ->Args({ 30, 3500000 })
    ->Iterations(3)
    ->Repetitions(3)
    ->ComputeStatistics("min", smallest)
    ->ComputeStatistics("max", largest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ScrollUpThroughLongTexts)
    ->ArgNames({ "messages", "chars" })
    ->Args({ 30, 20000 })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
