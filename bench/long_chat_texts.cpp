// Opening a conversation whose messages are long texts, as the message list opens it: the
// chat screen with the partner's kept messages is pushed and the window's next frame is
// drawn. Each run opens a conversation of `messages` texts of `chars` characters each
// (ideographs, words and one long word in turn, as a hostile peer sends them), freshly
// made, so that nothing measured before is at hand. The goal: a tap acts within half a
// second whatever the texts' length. Then a line sent in such an open conversation.

#include "Common/Zun_Application.h"
#include "Controller/CustomNavigationController.h"
#include "Controller/SNS/ChatViewController.h"
#include "Model/Message/MessageItem.h"
#include "SignedInHome.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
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

std::vector<std::shared_ptr<zun::MessageItem>> conversation(int messages, int64_t chars)
{
    std::vector<std::shared_ptr<zun::MessageItem>> list;
    for (int i = 0; i < messages; ++i) {
        auto item = std::make_shared<zun::MessageItem>();
        item->uid = "7";
        item->message = longText(i, chars);
        item->type = 0;
        item->time = std::to_string(1418000000 + i * 60);
        item->messagefrom = i % 2;
        list.push_back(std::move(item));
    }
    return list;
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

}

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
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
