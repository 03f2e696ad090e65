#pragma once
// The overlay shown while a voice message is recorded: a dark square whose picture cycles
// through the four talking images while recording, and a second counter. It owns the recorder,
// which writes 8 kHz mono 16-bit PCM into a WAV file, and stops it by itself after 60
// seconds; the chat screen removes the overlay when the finger leaves the button.

#include "Common/SocketManager/ReceivedFile.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace kit {
class AudioRecorder;
class ImageView;
class Label;
class Timer;
}

namespace zun {

class AudioRecordView : public kit::View {
public:
    [[nodiscard]] static std::shared_ptr<AudioRecordView> create(kit::Rect frame);
    ~AudioRecordView() override;

    // Starts recording into the file; false when there is no microphone (nothing is then
    // counted, so nothing will be sent).
    bool startRecordWithPath(const std::filesystem::path& path);
    // Ends the recording and completes the file.
    void stopRecord();
    [[nodiscard]] std::int32_t getRecordDuration() const { return m_seconds; }
    void caculateRecordSeconds();

    [[nodiscard]] const std::shared_ptr<kit::ImageView>& bgimgView() const { return m_bgimgView; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& animationView() const { return m_animationView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& timeLabel() const { return m_timeLabel; }
    [[nodiscard]] bool isRecording() const;

    // Receivers refuse a longer voice, so the limit is theirs.
    static constexpr std::int32_t kMaximumSeconds = ReceivedFile::kLongestVoiceSeconds;
    // The talking images' cycle: one image a second, for as long as a recording may last.
    static constexpr double kAnimationCycleSeconds = 4;
    static constexpr int kAnimationCycles = 60;

protected:
    friend class kit::View;
    explicit AudioRecordView(kit::Rect frame);
    void didCreate() override;

private:
    std::shared_ptr<kit::ImageView> m_bgimgView;
    std::shared_ptr<kit::ImageView> m_animationView;
    std::shared_ptr<kit::Label> m_timeLabel;
    std::shared_ptr<kit::Timer> m_recordTimer;
    std::unique_ptr<kit::AudioRecorder> m_audioRecorder;
    std::int32_t m_seconds = 0;
};

}
