#pragma once
// Shared pieces of the chat tests: a screen fixture with user 42 ("neo") signed in,
// messages made as the store keeps them, the chat opened as the conversation list opens
// it, and the sound system on files instead of a sound card.

#include "Common/Zun_Application.h"
#include "Controller/SNS/ChatViewController.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "Model/User/UserBody.h"
#include "support/ScreenFixture.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace zun::test {

inline std::shared_ptr<MessageItem> textMessage(
    const std::string& uid, const std::string& text, std::int64_t time, int from = 0, int status = 0)
{
    auto item = std::make_shared<MessageItem>();
    item->uid = uid;
    item->message = text;
    item->type = 0;
    item->time = std::to_string(time);
    item->messagefrom = from;
    item->status = status;
    return item;
}

class ChatFixture : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        signIn("42");
        auto& app = Zun_Application::sharedApplication();
        app.setNickname(std::string("neo"));
        auto me = std::make_shared<UserBody>();
        me->nickname = "neo";
        app.setUserbody(me);
    }

    // Opens the chat with the partner as the conversation list does: his cached messages.
    std::shared_ptr<ChatViewController> openChat(const std::string& uid, const std::string& nickname = "小明")
    {
        auto chat = ChatViewController::create();
        chat->setUid(uid);
        chat->setNickname(nickname);
        chat->setUserface(std::string("/face/") + uid + ".png");
        auto const& dict = Zun_Application::sharedApplication().messageDict();
        if (auto found = dict.find(uid); found != dict.end())
            chat->setMessageList(found->second);
        return show(chat);
    }
};

// The sound system reads the microphone from a raw file and plays into another one.
class DiskAudio {
public:
    explicit DiskAudio(const std::filesystem::path& folder)
        : m_input(folder / "microphone.raw")
        , m_output(folder / "speaker.raw")
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_output.c_str(), 1);
        setenv("SDL_DISKAUDIOFILEIN", m_input.c_str(), 1);
        std::ofstream(m_input, std::ios::binary).flush();
    }
    // A tone at 8 kHz, 16-bit mono, for the microphone to hear.
    void provideTone(double seconds, double frequency = 440, double amplitude = 10000) const
    {
        std::ofstream out(m_input, std::ios::binary);
        for (int i = 0; i < static_cast<int>(seconds * 8000); ++i) {
            auto sample
                = static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / 8000.0));
            out.write(reinterpret_cast<const char*>(&sample), sizeof sample);
        }
    }
    [[nodiscard]] const std::filesystem::path& input() const { return m_input; }
    [[nodiscard]] const std::filesystem::path& output() const { return m_output; }

private:
    std::filesystem::path m_input;
    std::filesystem::path m_output;
};

}
