// Voice messages for real: press-to-talk records the microphone through SDL (the disk
// driver plays a test tone into it), the overlay's picture cycles through the talking
// images and its counter follows the held seconds, the release sends the recording as AMR that ffmpeg's own
// decoder hears as the tone, and a voice received meanwhile never touches the recording.
// Playing a voice bubble goes out through SDL; a second tap pauses, a third resumes.

#include "AmrProbe.h"
#include "ChatTestSupport.h"

#include "Category/DateTools.h"
#include "Common/AudioManager.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/VoiceFileConverter.h"
#include "Controller/BaseViewController/BaseViewController.h"
#include "Model/Message/MessageItem.h"
#include "View/chatView/AudioRecordView.h"
#include "View/chatView/ChatNewView.h"
#include "View/chatView/ChatNewsCell.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/media/AudioFileWriter.h"
#include "kit/media/AudioPlayer.h"
#include "kit/media/AudioSession.h"
#include "kit/net/SocketIOClient.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "support/StderrTap.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zun::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The channel's client, connected and recording what is sent.
class RecordingClient : public kit::SocketIOClient {
public:
    void connect(const std::string&, int) override { }
    void sendEvent(const std::string& name, const json& args, Acknowledgement) override
    {
        std::lock_guard lock(mutex);
        sent.emplace_back(name, args.empty() ? json() : args[0]);
    }
    void disconnectForced() override { }
    [[nodiscard]] bool isConnected() const override { return true; }
    [[nodiscard]] bool isConnecting() const override { return false; }
    std::vector<std::pair<std::string, json>> taken()
    {
        std::lock_guard lock(mutex);
        return sent;
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, json>> sent;
};

// A WAV file of a tone, as the recorder would write it.
fs::path toneWav(const fs::path& path, double seconds, double frequency)
{
    auto writer = kit::AudioFileWriter::create(path, 8000, 1);
    std::vector<std::int16_t> tone(std::size_t(seconds * 8000));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(8000 * std::sin(2 * std::numbers::pi * frequency * double(i) / 8000));
    (void)(*writer)->append(tone.data(), tone.size());
    (void)(*writer)->finish();
    return path;
}

// A microphone that delivers as fast as it is read, as a null sound device does: the sound
// system reads its input from a pipe that a thread fills with a tone and then closes, and
// reads silence after it without waiting. Once the thread is done, the recorder has been
// handed all of the tone but what the pipe holds (64 KiB, four seconds).
class FastMicrophone {
public:
    FastMicrophone(const fs::path& input, double seconds)
        : m_input(input)
    {
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
        fs::remove(input);
        // Open for reading and writing, the pipe lets the sound system open it without
        // waiting, and ends for it when this side closes.
        int fd = ::mkfifo(input.c_str(), 0600) == 0 ? ::open(input.c_str(), O_RDWR | O_CLOEXEC) : -1;
        if (fd < 0) {
            ADD_FAILURE() << "no pipe for the microphone";
            m_done = true;
            return;
        }
        m_writer = std::thread([this, fd, seconds] {
            std::string tone;
            for (int i = 0; i < static_cast<int>(seconds * 8000); ++i) {
                auto sample = static_cast<std::int16_t>(9000 * std::sin(2 * std::numbers::pi * 440 * i / 8000.0));
                tone.append(reinterpret_cast<const char*>(&sample), sizeof sample);
            }
            for (std::size_t at = 0; at < tone.size();) {
                auto written = ::write(fd, tone.data() + at, tone.size() - at);
                if (written < 0 && errno != EINTR)
                    break;
                at += static_cast<std::size_t>(std::max<ssize_t>(written, 0));
            }
            ::close(fd);
            m_done = true;
        });
    }
    ~FastMicrophone()
    {
        // A sound system that never read leaves the writer on a full pipe: it is read here.
        int drain = ::open(m_input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[1 << 16];
        while (!m_done)
            if (drain < 0 || ::read(drain, buffer, sizeof buffer) <= 0)
                std::this_thread::yield();
        if (m_writer.joinable())
            m_writer.join();
        if (drain >= 0)
            ::close(drain);
        ::unsetenv("SDL_DISKAUDIODELAY");
    }
    [[nodiscard]] bool allRead() const { return m_done; }

private:
    fs::path m_input;
    std::thread m_writer;
    std::atomic<bool> m_done = false;
};

// Stands in for the chat's voice encoder: every encode waits until the test lets it go, and
// then encodes as the chat's own does, or fails when told to.
class HeldEncoder {
public:
    explicit HeldEncoder(bool fails = false)
    {
        m_state->fails = fails;
        ChatViewController::setVoiceEncoderForTesting(
            [state = m_state](const fs::path& wav) -> std::optional<std::string> {
                // Held there, it would hold the window too.
                if (kit::RunLoop::main().isMainThread()) {
                    ++state->started;
                    ADD_FAILURE() << "a voice is encoded on the main thread";
                    return state->fails ? std::nullopt : AudioManager::amrDataForWavPath(wav);
                }
                std::unique_lock lock(state->mutex);
                ++state->started;
                state->changed.wait(lock, [&] { return state->released; });
                if (state->fails)
                    return std::nullopt;
                lock.unlock();
                return AudioManager::amrDataForWavPath(wav);
            });
    }
    ~HeldEncoder()
    {
        release();
        ChatViewController::setVoiceEncoderForTesting(nullptr);
    }
    HeldEncoder(const HeldEncoder&) = delete;
    HeldEncoder& operator=(const HeldEncoder&) = delete;

    void release()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->released = true;
        }
        m_state->changed.notify_all();
    }
    // How many encodes have begun.
    [[nodiscard]] int started() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->started;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        bool fails = false;
        int started = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

kit::Point middleOf(const kit::View& view)
{
    auto frame = view.convertRectTo(view.bounds(), nullptr);
    return { frame.midX(), frame.midY() };
}

class ChatVoiceTest : public ChatFixture {
protected:
    void SetUp() override
    {
        ChatFixture::SetUp();
        m_audio = std::make_unique<DiskAudio>(home());
        (void)kit::AudioSession::sharedInstance().setActive(false);
        SocketIOManager::sharedManager().resetForTesting();
        SocketIOManager::sharedManager().setSocketIO(m_client);
        MessageInbox::sharedInbox().install();
        m_chat = openChat("7");
        tap(*m_chat->audio_keyboard());
        ASSERT_TRUE(m_chat->pressToSay());
    }
    void TearDown() override
    {
        m_chat.reset();
        AudioManager::sharedInstance().setAudioPlayer(nullptr);
        (void)kit::AudioSession::sharedInstance().setActive(false);
        SocketIOManager::sharedManager().resetForTesting();
        ChatFixture::TearDown();
    }

    // Touches down on the button and lets the microphone hear the tone for a moment of
    // real time; the overlay counts only the seconds the test lets pass on the clock.
    std::shared_ptr<AudioRecordView> press()
    {
        m_chat->pressToSay()->sendActionsForControlEvents(kit::ControlEvent::TouchDown);
        auto overlay = m_chat->audioRecordView();
        EXPECT_TRUE(overlay && overlay->isRecording());
        if (!overlay)
            return nullptr;
        hear(1);
        return overlay;
    }
    // Lets the microphone hear for that many seconds of real time.
    void hear(double seconds)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        EXPECT_TRUE(runUntil([&] { return std::chrono::steady_clock::now() >= until; }, seconds + 10));
    }
    // Holds the press-to-talk button at its middle while the microphone hears the tone for a
    // moment and the clock counts the seconds, then lets go there. Returns where the
    // recording was kept, named by the time of the release.
    fs::path recordAndRelease(double seconds)
    {
        auto button = middleOf(*m_chat->pressToSay());
        window()->touchDown(button);
        EXPECT_TRUE(m_chat->audioRecordView() && m_chat->audioRecordView()->isRecording());
        hear(0.5);
        advance(seconds);
        window()->touchUp(button);
        return AudioManager::getAudioPathWithName(
            ChatWireMessage::sentVoiceName("42", DateTools::getCurrentDateTimeStampString()));
    }
    // The voice is encoded off the main thread; it shows, and goes out, when that ends.
    [[nodiscard]] bool waitForRows(std::size_t count)
    {
        return runUntil([&] { return m_chat->messageList().size() == count; });
    }
    // The voice events the channel was asked to send.
    std::vector<json> sentVoices()
    {
        std::vector<json> voices;
        for (auto& [name, message] : m_client->taken())
            if (name == "file" && message.value("type", "") == "audio")
                voices.push_back(message);
        return voices;
    }

    std::unique_ptr<DiskAudio> m_audio;
    std::shared_ptr<RecordingClient> m_client = std::make_shared<RecordingClient>();
    std::shared_ptr<ChatViewController> m_chat;
};

TEST_F(ChatVoiceTest, PressToTalkSendsTheRecordedToneAsAmrThatAnotherDecoderHears)
{
    m_audio->provideTone(30, 440, 12000);
    auto overlay = press();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(m_chat->pressToSay()->titleForState(kit::ControlState::Normal), "松开结束");
    EXPECT_EQ(overlay->timeLabel()->text(), "00:00");
    // The picture cycles through the four talking images, one a second, whatever the level.
    const auto& talking = *overlay->animationView();
    ASSERT_TRUE(talking.isAnimating());
    ASSERT_EQ(talking.animationImages().size(), 4u);
    EXPECT_EQ(talking.animationDuration(), 4);
    EXPECT_EQ(talking.animationRepeatCount(), 60);
    EXPECT_EQ(talking.displayedImage(), talking.animationImages()[0]);
    const std::size_t frames[] = { 1, 2, 3, 0, 1 };
    const char* counted[] = { "00:01", "00:02", "00:03", "00:04", "00:05" };
    for (std::size_t i = 0; i < 5; ++i) {
        advance(1);
        EXPECT_EQ(overlay->timeLabel()->text(), counted[i]);
        EXPECT_EQ(talking.displayedImage(), talking.animationImages()[frames[i]]) << counted[i];
    }
    m_chat->pressToSay()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);

    EXPECT_FALSE(m_chat->audioRecordView()) << "the overlay goes";
    EXPECT_EQ(m_chat->pressToSay()->titleForState(kit::ControlState::Normal), "按住说话");
    ASSERT_TRUE(waitForRows(1));
    auto voices = sentVoices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0]["duration"], 5) << "the counted seconds";
    EXPECT_EQ(voices[0]["ext"], ".amr");
    auto amr = kit::Digest::base64Decode(voices[0]["buffer"].get<std::string>());
    ASSERT_TRUE(amr);
    auto heard = decodeAmrWithFfmpeg(*amr);
    ASSERT_GE(heard.size(), 4000u);
    std::vector<float> middle(
        heard.begin() + long(heard.size() / 2 - 1000), heard.begin() + long(heard.size() / 2 + 1000));
    EXPECT_NEAR(strongestFrequency(middle), 440, 20);
    EXPECT_GT(rms(middle), 0.1);

    auto& list = m_chat->messageList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->type, 2);
    EXPECT_EQ(list[0]->duration, 5);
    ASSERT_TRUE(list[0]->path);
    EXPECT_TRUE(fs::exists(AudioManager::getAudioPathWithName(*list[0]->path)));
    EXPECT_FALSE(fs::exists(AudioManager::recordingPath())) << "the recording moved into the voice store";
}

TEST_F(ChatVoiceTest, ShortPressesAndReleasesOutsideSendNothing)
{
    m_audio->provideTone(30);
    struct Case {
        const char* name;
        double held;
        unsigned release;
    };
    const Case cases[] = {
        { "0.9 seconds, released inside", 0.9, kit::ControlEvent::TouchUpInside },
        { "3 seconds, released outside", 3, kit::ControlEvent::TouchUpOutside },
        { "3 seconds, touch cancelled", 3, kit::ControlEvent::TouchCancel },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto overlay = press();
        advance(c.held);
        m_chat->pressToSay()->sendActionsForControlEvents(c.release);
        EXPECT_FALSE(m_chat->audioRecordView());
        EXPECT_FALSE(overlay->isRecording());
        EXPECT_EQ(m_chat->pressToSay()->titleForState(kit::ControlState::Normal), "按住说话");
    }
    EXPECT_TRUE(sentVoices().empty());
    EXPECT_TRUE(m_chat->messageList().empty());
}

TEST_F(ChatVoiceTest, HoldingPastSixtySecondsStopsAtSixtyAndSendsSixty)
{
    m_audio->provideTone(30);
    auto overlay = press();
    advance(75);
    EXPECT_EQ(overlay->timeLabel()->text(), "00:60");
    EXPECT_EQ(overlay->getRecordDuration(), 60);
    EXPECT_FALSE(overlay->isRecording()) << "the recording ended by itself";
    EXPECT_FALSE(overlay->animationView()->isAnimating()) << "the cycle stops with it";
    EXPECT_EQ(overlay->animationView()->displayedImage(), overlay->animationView()->image());
    EXPECT_TRUE(m_chat->audioRecordView()) << "the overlay stays until the finger leaves";
    m_chat->pressToSay()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitForRows(1));
    auto voices = sentVoices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0]["duration"], 60);
}

// A source that delivered faster than real time (a null sound device) once filled the
// recording with 1.3 GB in five seconds, which could then be neither sent nor kept. The file
// holds the longest voice, a minute, whatever the source delivers.
TEST_F(ChatVoiceTest, AMicrophoneFasterThanRealTimeRecordsNoMoreThanTheLongestVoice)
{
    FastMicrophone microphone(m_audio->input(), 70);
    auto button = middleOf(*m_chat->pressToSay());
    window()->touchDown(button);
    ASSERT_TRUE(m_chat->audioRecordView() && m_chat->audioRecordView()->isRecording());
    // Seventy seconds of tone went in, all but four seconds of it read.
    ASSERT_TRUE(runUntil([&] { return microphone.allRead(); }, 120));
    advance(5);
    window()->touchUp(button);

    EXPECT_FALSE(m_chat->audioRecordView());
    ASSERT_TRUE(waitForRows(1));
    auto voices = sentVoices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0]["duration"], 5) << "the counted seconds";
    auto amr = kit::Digest::base64Decode(voices[0]["buffer"].get<std::string>());
    ASSERT_TRUE(amr);
    EXPECT_EQ(amr->size(), 6u + 60 * 50 * 32) << "a minute of 20 ms frames";
    ASSERT_EQ(m_chat->messageList().size(), 1u);
    ASSERT_TRUE(m_chat->messageList()[0]->path);
    EXPECT_TRUE(fs::exists(AudioManager::getAudioPathWithName(*m_chat->messageList()[0]->path)));
}

// A voice whose file the voice store cannot take is not kept as a message that could be
// neither played nor sent again: the user is told, and the conversation stays as it was.
TEST_F(ChatVoiceTest, AVoiceThatCannotBeKeptIsNeitherStoredNorSentAndTheUserIsTold)
{
    ASSERT_TRUE(m_chat->sendMessage("先说一句"));
    auto button = middleOf(*m_chat->pressToSay());
    StderrTap log;
    {
        FastMicrophone microphone(m_audio->input(), 10);
        window()->touchDown(button);
        ASSERT_TRUE(runUntil([&] { return microphone.allRead(); }, 120));
        advance(3);
        // The name the voice would be kept under is taken by a folder that holds a file.
        auto taken = AudioManager::getAudioPathWithName(
            ChatWireMessage::sentVoiceName("42", DateTools::getCurrentDateTimeStampString()));
        fs::create_directories(taken);
        std::ofstream(taken / "kept") << "something";
        window()->touchUp(button);
    }

    EXPECT_TRUE(findText(ChatViewController::kVoiceNotKept)) << "the user is told";
    EXPECT_FALSE(m_chat->audioRecordView());
    EXPECT_EQ(m_chat->pressToSay()->titleForState(kit::ControlState::Normal), "按住说话");
    EXPECT_TRUE(sentVoices().empty());
    ASSERT_EQ(m_chat->messageList().size(), 1u) << "no message without its file";
    EXPECT_EQ(m_chat->messageList()[0]->message, "先说一句");
    auto stored = Zun_Application::sharedApplication().readAllMessageByUid("7");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->type, 0);
    EXPECT_TRUE(runUntil([&] { return log.count("could not be kept in the voice store") == 1; }))
        << "the log says what happened";
}

TEST_F(ChatVoiceTest, AVoiceReceivedDuringARecordingLeavesTheRecordingAlone)
{
    m_audio->provideTone(30, 440, 12000);
    // The partner's voice is a 1000 Hz tone.
    auto theirs = toneWav(kit::Directories::tmp() / "theirs.wav", 2, 1000);
    auto amr = AudioManager::amrDataForWavPath(theirs);
    ASSERT_TRUE(amr);
    auto overlay = press();
    advance(2);
    MessageInbox::sharedInbox().SocketIOManagerDidReceiveMessage(
        { { "fromid", "7" }, { "from", "小明" }, { "toid", "42" }, { "to", "neo" }, { "time", "1418000500" },
            { "type", "audio" }, { "ext", ".amr" }, { "duration", 2 }, { "buffer", kit::Digest::base64Encode(*amr) } });
    ASSERT_EQ(m_chat->messageList().size(), 1u) << "shown in the open chat";
    // The voice is decoded off the main thread, and the shown message takes its end.
    ASSERT_TRUE(runUntil([&] { return m_chat->messageList()[0]->status != 1; }));
    ASSERT_TRUE(m_chat->messageList()[0]->path);
    EXPECT_TRUE(overlay->isRecording());
    hear(1);
    m_chat->pressToSay()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);

    ASSERT_TRUE(waitForRows(2));
    auto voices = sentVoices();
    ASSERT_EQ(voices.size(), 1u);
    auto heard = decodeAmrWithFfmpeg(*kit::Digest::base64Decode(voices[0]["buffer"].get<std::string>()));
    ASSERT_GE(heard.size(), 4000u);
    std::vector<float> middle(
        heard.begin() + long(heard.size() / 2 - 1000), heard.begin() + long(heard.size() / 2 + 1000));
    EXPECT_NEAR(strongestFrequency(middle), 440, 20) << "our tone, not theirs";
    // Their voice is whole too.
    auto kept = kit::readFile(AudioManager::getAudioPathWithName(*m_chat->messageList()[0]->path));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 48u + 100 * 320);
}

TEST_F(ChatVoiceTest, TappingAVoicePlaysPausesAndResumesItAndAnotherVoiceReplacesIt)
{
    (void)AudioManager::saveAudiofromPath(toneWav(kit::Directories::tmp() / "a.wav", 2, 500), "7_1418000001.wav");
    (void)AudioManager::saveAudiofromPath(toneWav(kit::Directories::tmp() / "b.wav", 2, 800), "7_1418000002.wav");
    auto bubble = ChatNewView::create({ 0, 0, 320, 60 });
    auto& audio = AudioManager::sharedInstance();

    MessageItem first;
    first.type = 2;
    first.duration = 2;
    first.path = "7_1418000001.wav";
    bubble->updateContentWithNews(first);
    bubble->audioButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    ASSERT_TRUE(audio.audioPlayer());
    EXPECT_TRUE(audio.audioPlayer()->isPlaying());
    EXPECT_NEAR(audio.audioPlayer()->duration(), 2, 0.01);
    // The sound goes out through the sound system.
    EXPECT_TRUE(runUntil([&] { return audio.audioPlayer()->currentTime() > 0.2; }));
    EXPECT_TRUE(runUntil([&] {
        std::error_code ec;
        return fs::file_size(m_audio->output(), ec) > 0;
    }));

    bubble->audioButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    EXPECT_FALSE(audio.audioPlayer()->isPlaying()) << "paused";
    double pausedAt = audio.audioPlayer()->currentTime();
    bubble->audioButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    EXPECT_TRUE(audio.audioPlayer()->isPlaying()) << "resumed";
    EXPECT_GE(audio.audioPlayer()->currentTime(), pausedAt);

    MessageItem second = first;
    second.path = "7_1418000002.wav";
    bubble->updateContentWithNews(second);
    bubble->audioButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    EXPECT_EQ(audio.audioPlayer()->url(), AudioManager::getAudioPathWithName("7_1418000002.wav"));
    EXPECT_LT(audio.audioPlayer()->currentTime(), 0.5) << "from its start";

    // A voice without a file plays nothing and keeps nothing loaded.
    second.path = "7_1418000003.wav";
    bubble->updateContentWithNews(second);
    bubble->audioButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    EXPECT_FALSE(audio.audioPlayer());
}

// The release only moves the recording out of the next one's way; the voice is encoded
// elsewhere, and while that lasts the window goes on taking taps and keys. The voice shows
// and goes out when its encode ends.
TEST_F(ChatVoiceTest, TheWindowGoesOnWhileAVoiceIsEncoded)
{
    HeldEncoder encoder;
    m_audio->provideTone(30, 440, 12000);
    auto kept = recordAndRelease(4);

    EXPECT_FALSE(m_chat->audioRecordView()) << "the overlay goes at once";
    EXPECT_EQ(m_chat->pressToSay()->titleForState(kit::ControlState::Normal), "按住说话");
    EXPECT_FALSE(fs::exists(AudioManager::recordingPath())) << "the next recording cannot overwrite it";
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(m_chat->messageList().empty()) << "shown when it is encoded";
    EXPECT_TRUE(sentVoices().empty());
    ASSERT_TRUE(runUntil([&] { return encoder.started() == 1; }));

    // The encode is under way and held; the window still answers.
    tap(*m_chat->audio_keyboard());
    ASSERT_FALSE(m_chat->pressToSay()) << "the bar turned back to the keyboard";
    tap(*m_chat->inputField());
    window()->insertText("等等");
    EXPECT_EQ(m_chat->inputField()->text(), "等等");
    EXPECT_TRUE(m_chat->messageList().empty());

    encoder.release();
    ASSERT_TRUE(waitForRows(1));
    EXPECT_EQ(m_chat->messageList()[0]->type, 2);
    EXPECT_EQ(m_chat->messageList()[0]->duration, 4);
    EXPECT_EQ(AudioManager::getAudioPathWithName(m_chat->messageList()[0]->path.value_or("")), kept);
    auto voices = sentVoices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0]["duration"], 4);
    auto amr = kit::Digest::base64Decode(voices[0]["buffer"].get<std::string>());
    ASSERT_TRUE(amr);
    EXPECT_EQ(voices[0]["size"], amr->size());
    EXPECT_EQ(*amr, AudioManager::amrDataForWavPath(kept)) << "the kept recording, encoded";
}

// What is sent while a voice is encoded, by keys, the picker or the button again, waits for
// it: the partner, the list and the store all have the messages in the order they were sent.
TEST_F(ChatVoiceTest, WhatIsSentWhileAVoiceIsEncodedFollowsIt)
{
    HeldEncoder encoder;
    m_audio->provideTone(60, 440, 12000);
    recordAndRelease(2);
    advance(1);

    tap(*m_chat->audio_keyboard());
    tap(*m_chat->inputField());
    window()->insertText("刚说完");
    window()->pressReturn();
    EXPECT_EQ(m_chat->inputField()->text(), "") << "the text was taken";
    advance(1);
    auto picker = Zun_Application::sharedApplication().imagePicker();
    ASSERT_TRUE(picker);
    kit::ImagePickerMediaInfo info;
    info.mediaType = kit::ImagePickerController::kMediaTypeImage;
    info.originalImage = kit::Image::withColor(kit::Color::rgb255(90, 90, 90), { 64, 64 });
    m_chat->didFinishPickingMediaWithInfo(*picker, info);
    settle();
    advance(1);
    tap(*m_chat->audio_keyboard());
    ASSERT_TRUE(m_chat->pressToSay());
    recordAndRelease(3);
    EXPECT_TRUE(m_chat->messageList().empty()) << "nothing shows before the first voice";
    EXPECT_TRUE(m_client->taken().empty()) << "nothing goes out before the first voice";

    encoder.release();
    ASSERT_TRUE(waitForRows(4));
    auto describe = [](int type, std::int32_t duration) {
        return type == 2 ? "voice " + std::to_string(duration) : type == 1 ? "picture" : "text";
    };
    const std::vector<std::string> order = { "voice 2", "text", "picture", "voice 3" };
    std::vector<std::string> shown;
    for (const auto& message : m_chat->messageList())
        shown.push_back(describe(message->type, message->duration));
    EXPECT_EQ(shown, order);
    std::vector<std::string> stored;
    for (const auto& message : Zun_Application::sharedApplication().readAllMessageByUid("7"))
        stored.push_back(describe(message->type, message->duration));
    EXPECT_EQ(stored, order);
    std::vector<std::string> sent;
    for (const auto& [name, message] : m_client->taken()) {
        auto type = message.value("type", "");
        sent.push_back(describe(type == "audio" ? 2 : type == "image" ? 1 : 0, message.value("duration", 0)));
    }
    EXPECT_EQ(sent, order);
    EXPECT_EQ(m_chat->messageList()[1]->message, "刚说完");
}

// A recording that is moved into the voice store but cannot be encoded is not kept: its file
// goes, nothing is shown, stored or sent, and the user is told.
TEST_F(ChatVoiceTest, AVoiceThatCannotBeEncodedLeavesNothingAndTheUserIsTold)
{
    ASSERT_TRUE(m_chat->sendMessage("先说一句"));
    HeldEncoder encoder(true);
    StderrTap log;
    m_audio->provideTone(30);
    auto kept = recordAndRelease(3);
    ASSERT_TRUE(runUntil([&] { return encoder.started() == 1; }));
    EXPECT_TRUE(fs::exists(kept)) << "moved into the store while it is encoded";

    encoder.release();
    EXPECT_TRUE(waitForText(ChatViewController::kVoiceNotKept)) << "the user is told";
    EXPECT_FALSE(fs::exists(kept)) << "nothing is kept";
    EXPECT_FALSE(fs::exists(AudioManager::recordingPath()));
    EXPECT_TRUE(sentVoices().empty());
    ASSERT_EQ(m_chat->messageList().size(), 1u);
    EXPECT_EQ(m_chat->messageList()[0]->message, "先说一句");
    EXPECT_EQ(Zun_Application::sharedApplication().readAllMessageByUid("7").size(), 1u);
    EXPECT_TRUE(runUntil([&] { return log.count("could not be encoded; nothing is sent or kept") == 1; }));
}

// The chat closed while its voice is encoded: the voice is kept and sent all the same.
TEST_F(ChatVoiceTest, AVoiceEncodedAfterTheChatClosedIsStillKeptAndSent)
{
    auto root = show(BaseViewController::create());
    root->navigationController()->pushViewController(m_chat, false);
    settle();
    ASSERT_TRUE(m_chat->pressToSay());
    HeldEncoder encoder;
    m_audio->provideTone(30);
    auto kept = recordAndRelease(3);
    tap(*m_chat->returnBtn());
    settle();
    ASSERT_EQ(root->navigationController()->viewControllers().size(), 1u) << "the chat is closed";
    m_chat.reset();

    encoder.release();
    ASSERT_TRUE(runUntil([&] { return sentVoices().size() == 1; }));
    EXPECT_EQ(sentVoices()[0]["duration"], 3);
    auto stored = Zun_Application::sharedApplication().readAllMessageByUid("7");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->type, 2);
    EXPECT_EQ(AudioManager::getAudioPathWithName(stored[0]->path.value_or("")), kept);
    EXPECT_TRUE(fs::exists(kept));
}

// A quit (the window closed) while a voice is encoded waits for it: the voice is kept and
// sent before the program ends, not lost with its file left in the store.
TEST_F(ChatVoiceTest, AQuitDuringAVoicesEncodingWaitsUntilItIsKeptAndSent)
{
    auto& application = kit::Application::sharedApplication();
    ASSERT_TRUE(application.launch({}));
    HeldEncoder encoder;
    m_audio->provideTone(30);
    auto kept = recordAndRelease(3);
    ASSERT_TRUE(runUntil([&] { return encoder.started() == 1; }));
    // Let go once the quit is under way, from another thread, as the encode ends by itself.
    std::atomic<bool> quitting = false;
    std::thread letGo([&] {
        while (!quitting)
            std::this_thread::yield();
        encoder.release();
    });
    quitting = true;
    application.terminate();
    letGo.join();
    ASSERT_EQ(sentVoices().size(), 1u) << "the quit ended before the voice went out";
    auto stored = Zun_Application::sharedApplication().readAllMessageByUid("7");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(AudioManager::getAudioPathWithName(stored[0]->path.value_or("")), kept);
}

// "重发" on a failed voice encodes it off the main thread as well; the row takes its new state
// when the voice goes out again, and a text sent meanwhile follows it.
TEST_F(ChatVoiceTest, AResentVoiceIsEncodedOffTheMainThreadAndWhatFollowsWaits)
{
    (void)AudioManager::saveAudiofromPath(toneWav(kit::Directories::tmp() / "a.wav", 2, 500), "42_1418000001.wav");
    auto failed = textMessage("7", "", 1418000001, 1, 2);
    failed->type = 2;
    failed->duration = 2;
    failed->message.reset();
    failed->path = "42_1418000001.wav";
    Zun_Application::sharedApplication().insertMessageItem(failed);
    m_chat.reset();
    m_chat = openChat("7");
    auto& list = m_chat->messageList();
    ASSERT_EQ(list.size(), 1u);

    HeldEncoder encoder;
    auto cell = std::dynamic_pointer_cast<ChatNewsCell>(m_chat->baseTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    tap(*cell->chatnewview()->reSendButton());
    ASSERT_TRUE(waitForText(ChatViewController::kResendTitle));
    tap(ChatViewController::kResendButton);
    ASSERT_TRUE(runUntil([&] { return encoder.started() == 1; }));
    EXPECT_EQ(list[0]->status, 2) << "unchanged while it is encoded";
    ASSERT_TRUE(m_chat->sendMessage("又说一句"));
    EXPECT_EQ(list.size(), 1u) << "the text waits for the voice";
    EXPECT_TRUE(m_client->taken().empty());

    encoder.release();
    ASSERT_TRUE(waitForRows(2));
    EXPECT_EQ(list[0]->status, 1);
    EXPECT_EQ(Zun_Application::sharedApplication().readAllMessageByUid("7")[0]->status, 1);
    auto sent = m_client->taken();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second.value("type", ""), "audio");
    EXPECT_EQ(sent[0].second.value("time", ""), "1418000001") << "the time of the first send";
    EXPECT_EQ(sent[1].second.value("message", ""), "又说一句");
}

}
}
