/*
 * Records a voice message into a file and shows its progress. startRecordWithPath activates the
 * shared audio session for play-and-record, creates a mono 8000 Hz recorder capped at
 * kMaximumSeconds, and starts a one-second repeating timer and the talking animation. Each tick
 * raises the second count and its label. stopRecord is called by the chat screen, or by the tick
 * that reaches the limit; it restores the playback category, stops the timer, the animation and
 * the recorder, and deactivates the session. The timer reaches the view only through a weak
 * pointer.
 */
#include "View/chatView/AudioRecordView.h"

#include "Common/CustomTools.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/media/AudioRecorder.h"
#include "kit/media/AudioSession.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <string>
#include <vector>

namespace zun {

std::shared_ptr<AudioRecordView> AudioRecordView::create(kit::Rect frame)
{
    return kit::View::make<AudioRecordView>(frame);
}

AudioRecordView::AudioRecordView(kit::Rect frame)
    : kit::View(frame)
{
}

// Stops a timer or recorder still running when the overlay is destroyed without stopRecord having
// been called.
AudioRecordView::~AudioRecordView()
{
    if (m_recordTimer)
        m_recordTimer->invalidate();
    if (m_audioRecorder)
        m_audioRecorder->stop();
}

void AudioRecordView::didCreate()
{
    kit::View::didCreate();
    m_bgimgView = kit::ImageView::create(CustomTools::getLocalImageWithName("sns_audio_talk"));
    addSubview(m_bgimgView);
    auto background = m_bgimgView->frame();
    m_animationView = kit::ImageView::create(CustomTools::getLocalImageWithName("sns_audio_talk1"));
    std::vector<std::shared_ptr<kit::Image>> talking;
    for (int step = 1; step <= 4; ++step)
        talking.push_back(CustomTools::getLocalImageWithName("sns_audio_talk" + std::to_string(step)));
    m_animationView->setAnimationImages(std::move(talking));
    m_animationView->setAnimationDuration(kAnimationCycleSeconds);
    m_animationView->setAnimationRepeatCount(kAnimationCycles);
    auto meter = m_animationView->frame();
    // The meter picture is centred horizontally on the background and set 10 points below its
    // vertical centre.
    m_animationView->setFrame({ (background.width() - meter.width()) / 2,
        (background.height() - meter.height()) / 2 + 10, meter.width(), meter.height() });
    addSubview(m_animationView);
    m_timeLabel
        = CustomTools::allocLabelWithFrame({ 0, 10, background.width(), 20 }, 1, 12, "00:00", kit::Color::whiteColor());
    addSubview(m_timeLabel);
}

bool AudioRecordView::isRecording() const
{
    return m_audioRecorder && m_audioRecorder->isRecording();
}

bool AudioRecordView::startRecordWithPath(const std::filesystem::path& path)
{
    auto& session = kit::AudioSession::sharedInstance();
    (void)session.setCategory(kit::AudioSession::Category::PlayAndRecord);
    if (auto active = session.setActive(true); !active) {
        kit::log("voice: ", active.error().message);
        return false;
    }
    auto recorder = kit::AudioRecorder::create(path, { .numberOfChannels = 1, .sampleRate = 8000 });
    if (!recorder) {
        kit::log("voice: ", recorder.error().message);
        return false;
    }
    m_audioRecorder = std::move(*recorder);
    // The file holds no more than the longest voice, even from a source that delivers
    // faster than real time, so that it always stays within what is sent and kept.
    if (!m_audioRecorder->prepareToRecord() || !m_audioRecorder->recordForDuration(kMaximumSeconds)) {
        // Dropping the recorder makes isRecording report false. No timer is started, so the count
        // stays at zero.
        m_audioRecorder.reset();
        return false;
    }
    std::weak_ptr<AudioRecordView> weak = self<AudioRecordView>();
    // The timer holds the view weakly, so a removed overlay is not kept alive by it and its ticks
    // then do nothing.
    m_recordTimer = kit::Timer::scheduled(1, true, [weak](kit::Timer&) {
        if (auto strong = weak.lock())
            strong->caculateRecordSeconds();
    });
    m_animationView->startAnimating();
    return true;
}

void AudioRecordView::stopRecord()
{
    auto& session = kit::AudioSession::sharedInstance();
    (void)session.setCategory(kit::AudioSession::Category::Playback);
    if (m_recordTimer) {
        m_recordTimer->invalidate();
        m_recordTimer.reset();
    }
    m_animationView->stopAnimating();
    if (m_audioRecorder)
        m_audioRecorder->stop();
    (void)session.setActive(false);
}

void AudioRecordView::caculateRecordSeconds()
{
    ++m_seconds;
    // Seconds are shown as two digits after "00:", so 7 gives "00:07" and 42 gives "00:42".
    m_timeLabel->setText((m_seconds < 10 ? "00:0" : "00:") + std::to_string(m_seconds));
    // The tick that reaches the limit ends the recording. The count stays at the limit, which is
    // what getRecordDuration then reports.
    if (m_seconds >= kMaximumSeconds)
        stopRecord();
}

}
