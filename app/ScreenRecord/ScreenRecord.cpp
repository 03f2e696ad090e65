#include "ScreenRecord/ScreenRecord.h"

#include "kit/display/DisplayService.h"
#include "kit/display/DisplaySurface.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/media/AudioRecorder.h"
#include "kit/media/AudioSession.h"
#include "kit/media/ExportSession.h"
#include "kit/media/MovieWriter.h"
#include "kit/ui/Device.h"

#include <filesystem>

namespace zun {

std::shared_ptr<ScreenRecord> ScreenRecord::create()
{
    return kit::SharedFactory::make<ScreenRecord>();
}

ScreenRecord::ScreenRecord()
    : m_videoQueue(std::make_unique<kit::SerialQueue>("video_queue"))
{
}

ScreenRecord::~ScreenRecord()
{
    // A recording under way holds no reference to the recorder until its stop, so the
    // recorder can go while it runs. The recording then closes its files, so that they are
    // whole, but nobody is left to merge them for or to tell.
    if (m_isRecording) {
        m_isRecording = false;
        m_stopOrder.set_value(StopOrder {});
    }
    // The capture thread posts the recording's finishing to m_videoQueue as it ends, so it
    // is joined first; the queue then runs that finishing before its own end returns.
    if (m_captureThread.joinable())
        m_captureThread.join();
}

std::optional<std::string> ScreenRecord::movieOutPath() const
{
    if (!m_videoOutPath || m_videoOutPath->size() < 4)
        return std::nullopt;
    return m_videoOutPath->substr(0, m_videoOutPath->size() - 4) + ".mov";
}

void ScreenRecord::notify(ScreenRecorderDelegate::Callback callback, std::optional<kit::Error> error)
{
    kit::MainQueue::async([self = shared_from_this(), callback, error = std::move(error)] {
        auto delegate = self->delegate();
        if (!delegate || !delegate->respondsTo(callback))
            return;
        using C = ScreenRecorderDelegate::Callback;
        kit::Error e = error.value_or(kit::Error {});
        switch (callback) {
        case C::DidStopRecording:
            delegate->screenRecorderDidStopRecording(*self);
            break;
        case C::DidStopRecordingWithError:
            delegate->screenRecorderDidStopRecording(*self, e);
            break;
        case C::VideoContextSetupFailed:
            delegate->videoContextSetupFailedWithError(*self, e);
            break;
        case C::AudioSessionSetupFailed:
            delegate->audioSessionSetupFailedWithError(*self, e);
            break;
        case C::AudioRecorderSetupFailed:
            delegate->audioRecorderSetupFailedWithError(*self, e);
            break;
        case C::DidStartRecording:
        case C::RecordingTimeChanged:
            break;
        }
    });
}

void ScreenRecord::startRecordingScreen()
{
    kit::log("startRecordingScreen");
    if (m_isRecording)
        return;
    // The capture thread of the previous recording has already handed it to the finishing.
    if (m_captureThread.joinable())
        m_captureThread.join();
    // A start right after a stop waits for the previous finishing, which still writes the
    // picture file and holds the microphone; the record page never does this while a merge
    // shows.
    m_videoQueue->waitUntilIdle();
    // The files of a previous recording go first: a new recording whose microphone or
    // writer fails must never merge the old sound or picture.
    std::error_code ignored;
    if (m_videoOutPath)
        std::filesystem::remove(*m_videoOutPath, ignored);
    if (m_audioOutPath)
        std::filesystem::remove(*m_audioOutPath, ignored);

    auto writer = setupVideoContext();
    auto microphone = setupAudio();
    m_isRecording = true;
    setupVideoAndStartRecording(std::move(writer), std::move(microphone));
}

std::unique_ptr<kit::MovieWriter> ScreenRecord::setupVideoContext()
{
    kit::log("_setupVideoContext");
    const kit::DeviceProfile& screen = kit::Device::currentDevice().profile();
    float across = static_cast<float>(screen.screenSize.width * screen.scale);
    float down = static_cast<float>(screen.screenSize.height * screen.scale);
    bool phone = screen.idiom == kit::UserInterfaceIdiom::Phone;
    m_width = static_cast<int>(phone ? across : down);
    m_height = static_cast<int>(phone ? down : across);

    if (!m_videoOutPath || m_videoOutPath->empty()) {
        kit::log("A valid videoOutPath must be set before the recording starts!");
        notify(ScreenRecorderDelegate::Callback::VideoContextSetupFailed,
            kit::Error { "screen-record", 1, "A valid videoOutPath must be set before the recording starts!" });
        return nullptr;
    }
    kit::MovieWriterSettings settings;
    settings.width = m_width;
    settings.height = m_height;
    settings.averageBitRate = static_cast<std::int64_t>(m_kbps) * 1000;
    settings.maxKeyFrameInterval = m_fps;
    settings.timeScale = m_fps;
    auto writer = kit::MovieWriter::create(*m_videoOutPath, settings);
    if (!writer) {
        notify(ScreenRecorderDelegate::Callback::VideoContextSetupFailed, writer.error());
        return nullptr;
    }
    return std::move(*writer);
}

std::unique_ptr<kit::AudioRecorder> ScreenRecord::setupAudio()
{
    kit::log("_setupAudio");
    kit::AudioSession& session = kit::AudioSession::sharedInstance();
    auto category = session.supportsCategoryOptions()
        ? session.setCategory(kit::AudioSession::Category::PlayAndRecord, kit::AudioSession::kOptionDuckOthers)
        : session.setCategory(kit::AudioSession::Category::PlayAndRecord);
    (void)session.setMode(kit::AudioSession::Mode::VideoRecording);
    auto active = session.setActive(true);
    if (!category || !active) {
        auto delegate = this->delegate();
        if (delegate && delegate->respondsTo(ScreenRecorderDelegate::Callback::AudioSessionSetupFailed)) {
            notify(ScreenRecorderDelegate::Callback::AudioSessionSetupFailed,
                !category ? category.error() : active.error());
            return nullptr;
        }
    }

    kit::AudioRecorder::Settings settings;
    settings.numberOfChannels = m_numberOfAudioChannels.value_or(1);
    settings.sampleRate = m_audioSampleRate.value_or(44100.0);
    if (!m_audioOutPath || m_audioOutPath->empty()) {
        kit::log("Audio out path cannot be nil!");
        notify(ScreenRecorderDelegate::Callback::AudioRecorderSetupFailed,
            kit::Error { "screen-record", 2, "Audio out path cannot be nil!" });
        return nullptr;
    }
    auto recorder = kit::AudioRecorder::create(*m_audioOutPath, settings);
    if (!recorder) {
        kit::log("audio recorder: ", recorder.error().message);
        notify(ScreenRecorderDelegate::Callback::AudioRecorderSetupFailed, recorder.error());
        return nullptr;
    }
    (*recorder)->prepareToRecord();
    (*recorder)->record();
    return std::move(*recorder);
}

void ScreenRecord::setupVideoAndStartRecording(
    std::unique_ptr<kit::MovieWriter> writer, std::unique_ptr<kit::AudioRecorder> microphone)
{
    kit::log("_setupVideoAndStartRecording");
    ScreenRecording::Settings settings;
    settings.width = m_width;
    settings.height = m_height;
    settings.framesPerSecond = m_fps;
    settings.videoOutPath = m_videoOutPath;
    settings.audioOutPath = m_audioOutPath;
    settings.movieOutPath = movieOutPath();
    // The display driver is looked up here, on the main thread, where the service lives;
    // the capture thread opens it at its first frame. The surface goes with the recording
    // and comes back with it.
    auto recording = std::make_unique<ScreenRecording>(std::move(settings), std::move(writer), std::move(microphone),
        kit::DisplayService::shared().matching(kit::DisplayService::driverClassNames()), std::move(m_surface));
    m_stopOrder = std::promise<StopOrder>();
    // The loop runs for the whole recording, so it gets a thread of its own rather than
    // occupying a lane of the shared background queue. The queue outlives the thread: the
    // recorder joins it before the queue goes.
    m_captureThread = std::thread(
        [recording = std::move(recording), stop = m_stopOrder.get_future(), videoQueue = m_videoQueue.get()]() mutable {
            captureLoop(std::move(recording), std::move(stop), *videoQueue);
        });
}

void ScreenRecord::captureLoop(
    std::unique_ptr<ScreenRecording> recording, std::future<StopOrder> stop, kit::SerialQueue& videoQueue)
{
    recording->captureUntilStopped(
        [&stop](std::chrono::milliseconds wait) { return stop.wait_for(wait) == std::future_status::ready; });
    // The recording and the recorder's reference move on into the finishing task, so that
    // neither is released on this thread. The task must be copyable, hence the shared
    // pointer, which is only ever moved.
    videoQueue.async([recording = std::shared_ptr<ScreenRecording>(std::move(recording)),
                         order = stop.get()]() mutable { finishEncoding(std::move(recording), std::move(order)); });
}

void ScreenRecord::stopRecordingScreen()
{
    kit::log("stopRecordingScreen");
    // The user defaults live on the main thread; the merge gets its values from here.
    if (m_isRecording) {
        m_isRecording = false;
        m_stopOrder.set_value(StopOrder { shared_from_this(), mergeSettings() });
    }
    (void)kit::AudioSession::sharedInstance().setCategory(kit::AudioSession::Category::Playback);
}

ScreenRecording::MergeSettings ScreenRecord::mergeSettings() const
{
    ScreenRecording::MergeSettings merge;
    merge.degrees = m_type == 1 ? -90 : 0;
    auto& defaults = kit::UserDefaults::standard();
    if (defaults.hasKey("vidorientation"))
        merge.degrees = defaults.doubleForKey("vidorientation");
    merge.presetName = m_presetName;
    return merge;
}

void ScreenRecord::finishEncoding(std::shared_ptr<ScreenRecording> recording, StopOrder order)
{
    recording->finishEncoding();
    if (!order.recorder)
        return;
    // Also without a writer (its setup failed) the merge runs, so that the page always
    // gets exactly one stop callback. Every path below moves the recorder's reference on
    // to the main thread, where it is released.
    auto session = recording->addAudioTrackToRecording(order.merge);
    if (!session) {
        kit::MainQueue::async(
            [recorder = std::move(order.recorder), recording = std::move(recording), error = session.error()] {
                recorder->takeBack(*recording);
                recorder->deliverStop(error);
            });
        return;
    }
    std::shared_ptr<kit::ExportSession> exporter = *session;
    exporter->exportAsynchronously([recorder = std::move(order.recorder), recording = std::move(recording), exporter] {
        recorder->takeBack(*recording);
        using Status = kit::ExportSession::Status;
        switch (exporter->status()) {
        case Status::Completed:
            recorder->deliverStop(std::nullopt);
            break;
        case Status::Failed:
        case Status::Cancelled: {
            kit::Error error = exporter->error().value_or(kit::Error { "export", 0, "the export ended" });
            kit::log(exporter->status() == Status::Failed ? "Failed: " : "Canceled: ", error.description());
            recorder->deliverStop(error);
            break;
        }
        default:
            break;
        }
    });
}

void ScreenRecord::takeBack(ScreenRecording& recording)
{
    // The surface of the recording that came home last is the one the next recording reuses.
    if (auto surface = recording.takeSurface())
        m_surface = std::move(surface);
}

void ScreenRecord::deliverStop(std::optional<kit::Error> error)
{
    if (error)
        notify(ScreenRecorderDelegate::Callback::DidStopRecordingWithError, std::move(error));
    else
        notify(ScreenRecorderDelegate::Callback::DidStopRecording);
}

}
