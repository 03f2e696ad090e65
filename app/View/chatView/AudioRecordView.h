#pragma once
// The overlay shown while a voice message is recorded: a dark square with a level meter
// that follows the microphone's input level and a second counter. It owns the recorder,
// which writes 8 kHz mono 16-bit PCM into a WAV file, and stops it by itself after 60
// seconds; the chat screen removes the overlay when the finger leaves the button.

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
    // Shows the level of the input in the meter's four steps.
    void updateMeter();

    [[nodiscard]] const std::shared_ptr<kit::ImageView>& bgimgView() const { return m_bgimgView; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& animationView() const { return m_animationView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& timeLabel() const { return m_timeLabel; }
    [[nodiscard]] bool isRecording() const;
    // The meter's step, 1 (quiet) to 4 (loud).
    [[nodiscard]] int meterStep() const { return m_meterStep; }

    static constexpr std::int32_t kMaximumSeconds = 60;
    static constexpr double kMeterInterval = 0.1;

protected:
    friend class kit::View;
    explicit AudioRecordView(kit::Rect frame);
    void didCreate() override;

private:
    void setMeterStep(int step);

    std::shared_ptr<kit::ImageView> m_bgimgView;
    std::shared_ptr<kit::ImageView> m_animationView;
    std::shared_ptr<kit::Label> m_timeLabel;
    std::shared_ptr<kit::Timer> m_recordTimer;
    std::shared_ptr<kit::Timer> m_meterTimer;
    std::unique_ptr<kit::AudioRecorder> m_audioRecorder;
    std::int32_t m_seconds = 0;
    int m_meterStep = 1;
};

}
