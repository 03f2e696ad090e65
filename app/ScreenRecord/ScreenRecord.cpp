#include "ScreenRecord.h"

#include "kit/display/DisplayService.h"
#include "kit/display/DisplaySurface.h"
#include "kit/display/Framebuffer.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/media/Asset.h"
#include "kit/media/AudioRecorder.h"
#include "kit/media/AudioSession.h"
#include "kit/media/ExportSession.h"
#include "kit/media/MovieWriter.h"
#include "kit/media/MutableComposition.h"
#include "kit/ui/Device.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace zun {

namespace {

std::int64_t steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}

std::shared_ptr<ScreenRecord> ScreenRecord::create()
{
    return std::shared_ptr<ScreenRecord>(new ScreenRecord);
}

ScreenRecord::ScreenRecord()
    : m_videoQueue(std::make_unique<kit::SerialQueue>("video_queue"))
{
}

ScreenRecord::~ScreenRecord()
{
    m_isRecording = false;
    // The capture thread hands its reference on before it ends, so the recorder is never
    // released on it; joining here only waits for its last instructions.
    if (m_captureThread.joinable()) {
        if (m_captureThread.get_id() == std::this_thread::get_id())
            m_captureThread.detach();
        else
            m_captureThread.join();
    }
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
    // A capture thread of the previous recording has already queued its finishing.
    if (m_captureThread.joinable())
        m_captureThread.join();
    // A start right after a stop waits for the previous finishing, which still owns the
    // writer and the microphone; the record page never does this while a merge shows.
    m_videoQueue->waitUntilIdle();
    // The files of a previous recording go first: a new recording whose microphone or
    // writer fails must never merge the old sound or picture.
    std::error_code ignored;
    if (m_videoOutPath)
        std::filesystem::remove(*m_videoOutPath, ignored);
    if (m_audioOutPath)
        std::filesystem::remove(*m_audioOutPath, ignored);

    if (!m_videoWriter)
        setupVideoContext();
    setupAudio();
    m_isRecording = true;
    setupVideoAndStartRecording();
}

void ScreenRecord::setupVideoContext()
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
        return;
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
        return;
    }
    m_videoWriter = std::move(*writer);
}

void ScreenRecord::setupAudio()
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
            return;
        }
    }

    kit::AudioRecorder::Settings settings;
    settings.numberOfChannels = m_numberOfAudioChannels.value_or(1);
    settings.sampleRate = m_audioSampleRate.value_or(44100.0);
    if (!m_audioOutPath || m_audioOutPath->empty()) {
        kit::log("Audio out path cannot be nil!");
        notify(ScreenRecorderDelegate::Callback::AudioRecorderSetupFailed,
            kit::Error { "screen-record", 2, "Audio out path cannot be nil!" });
        return;
    }
    auto recorder = kit::AudioRecorder::create(*m_audioOutPath, settings);
    if (!recorder) {
        kit::log("audio recorder: ", recorder.error().message);
        notify(ScreenRecorderDelegate::Callback::AudioRecorderSetupFailed, recorder.error());
        return;
    }
    m_audioRecorder = std::move(*recorder);
    m_audioRecorder->prepareToRecord();
    m_audioRecorder->record();
}

void ScreenRecord::setupVideoAndStartRecording()
{
    kit::log("_setupVideoAndStartRecording");
    // The display driver is looked up here, on the main thread, where the service lives;
    // the capture thread opens it at its first frame.
    m_framebufferOpener = kit::DisplayService::shared().matching(kit::DisplayService::driverClassNames());
    m_framebufferTried = false;
    // The loop runs for the whole recording, so it gets a thread of its own rather than
    // occupying a lane of the shared background queue.
    m_captureThread = std::thread([this, self = shared_from_this()]() mutable { captureLoop(std::move(self)); });
}

void ScreenRecord::captureLoop(std::shared_ptr<ScreenRecord> self)
{
    const std::int64_t interval = 1000 / m_fps;
    const std::int64_t start = steadyMilliseconds();
    std::optional<std::int64_t> previous;
    std::int64_t lastFrame = -1;
    while (m_isRecording) {
        std::int64_t now = steadyMilliseconds();
        if (previous && now - *previous < interval) {
            std::this_thread::sleep_for(std::chrono::milliseconds(*previous + interval - now));
            continue;
        }
        std::int64_t frameNumber = (now - start) / interval;
        if (frameNumber <= lastFrame)
            continue;
        lastFrame = frameNumber;
        captureShot(frameNumber);
        previous = now;
    }
    // The reference moves into the finishing task, so the recorder is never released on
    // this thread.
    m_videoQueue->async([self = std::move(self)]() mutable {
        self->finishEncoding();
        kit::MainQueue::async([self = std::move(self)] {});
    });
}

void ScreenRecord::createScreenSurface()
{
    m_bytesPerRow = m_width * 4;
    m_surface = std::make_unique<kit::DisplaySurface>(m_width, m_height, m_bytesPerRow);
}

void ScreenRecord::captureShot(std::int64_t frameNumber)
{
    // The surface is made once and reused; only a screen of another size (a different
    // device profile between recordings) needs a new one.
    if (!m_surface || m_surface->width() != m_width || m_surface->height() != m_height)
        createScreenSurface();
    if (!m_framebufferTried) {
        m_framebufferTried = true;
        if (m_framebufferOpener) {
            auto opened = m_framebufferOpener();
            if (opened)
                m_framebuffer = std::move(*opened);
            else
                kit::log("screen record: ", opened.error().message);
        }
    }
    if (!m_framebuffer)
        return;
    auto transfer = m_framebuffer->transferInto(*m_surface);
    if (!transfer || !transfer->isStable())
        return;
    if (!m_videoWriter || !m_videoWriter->isReadyForMoreMediaData())
        return;
    // The surface's own row length, which may be longer than width × 4.
    if (auto appended = m_videoWriter->appendFrame(m_surface->baseAddress(), m_surface->bytesPerRow(), frameNumber);
        !appended)
        kit::log("screen record: ", appended.error().message);
}

void ScreenRecord::stopRecordingScreen()
{
    kit::log("stopRecordingScreen");
    m_isRecording = false;
    (void)kit::AudioSession::sharedInstance().setCategory(kit::AudioSession::Category::Playback);
    // The user defaults live on the main thread; the merge gets the value from here.
    m_orientationOverride.reset();
    auto& defaults = kit::UserDefaults::standard();
    if (defaults.hasKey("vidorientation"))
        m_orientationOverride = defaults.doubleForKey("vidorientation");
}

void ScreenRecord::finishEncoding()
{
    // The microphone stops first: draining the encoder takes a moment, and sound
    // recorded meanwhile would make the movie longer than what was played.
    if (m_audioRecorder) {
        m_audioRecorder->stop();
        m_audioRecorder.reset();
    }
    if (m_videoWriter) {
        if (auto finished = m_videoWriter->finishWriting(); !finished)
            kit::log("screen record: ", finished.error().message);
        m_videoWriter.reset();
    }
    m_framebuffer.reset();
    // Also without a writer (its setup failed) the merge runs, so that the page always
    // gets exactly one stop callback.
    m_videoQueue->async([self = shared_from_this()]() mutable {
        self->addAudioTrackToRecording();
        kit::MainQueue::async([self = std::move(self)] {});
    });
}

void ScreenRecord::addAudioTrackToRecording()
{
    double degrees = m_type == 1 ? -90 : 0;
    if (m_orientationOverride)
        degrees = *m_orientationOverride;

    std::optional<kit::AssetTrack> videoTrack;
    std::optional<kit::AssetTrack> audioTrack;
    kit::MediaTime videoDuration;
    kit::MediaTime audioDuration;
    if (m_videoOutPath && fileExists(*m_videoOutPath)) {
        if (auto asset = kit::Asset::open(*m_videoOutPath)) {
            auto tracks = asset->tracksWithMediaType(kit::MediaType::Video);
            if (!tracks.empty()) {
                videoTrack = tracks.front();
                videoDuration = asset->duration();
            }
        }
    }
    if (m_audioOutPath && fileExists(*m_audioOutPath)) {
        if (auto asset = kit::Asset::open(*m_audioOutPath)) {
            auto tracks = asset->tracksWithMediaType(kit::MediaType::Audio);
            if (!tracks.empty()) {
                audioTrack = tracks.front();
                audioDuration = asset->duration();
            }
        }
    }

    kit::MutableComposition composition;
    if (videoTrack) {
        kit::CompositionTrack& track = composition.addMutableTrack(kit::MediaType::Video);
        kit::TimeRange range { kit::MediaTime::make(0, videoDuration.timescale), videoDuration };
        (void)track.insertTimeRange(range, *videoTrack, kit::MediaTime::make(0, videoDuration.timescale));
        if (audioTrack)
            track.scaleTimeRange(range, audioDuration);
        auto radians = static_cast<float>(degrees * std::numbers::pi / 180.0);
        track.setPreferredTransform(kit::AffineTransform::rotation(radians));
    }
    if (audioTrack) {
        kit::CompositionTrack& track = composition.addMutableTrack(kit::MediaType::Audio);
        kit::TimeRange range { kit::MediaTime::make(0, audioDuration.timescale), audioDuration };
        (void)track.insertTimeRange(range, *audioTrack, kit::MediaTime::make(0, audioDuration.timescale));
    }

    auto output = movieOutPath();
    if (!output) {
        deliverStop(kit::Error { "screen-record", 3, "no movie path: the picture path is missing" });
        return;
    }
    // Without a known preset there is no export; the page still learns that the
    // recording ended, so that its progress indicator never hangs.
    auto session = m_presetName ? kit::ExportSession::create(std::move(composition), *m_presetName) : nullptr;
    if (!session) {
        deliverStop(kit::Error { "screen-record", 4, "no export preset for the merge" });
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(*output, ignored);
    session->setOutputFileType(kit::kFileTypeQuickTimeMovie);
    session->setOutputURL(*output);
    session->setShouldOptimizeForNetworkUse(false);
    session->exportAsynchronously([self = shared_from_this(), session] {
        using Status = kit::ExportSession::Status;
        switch (session->status()) {
        case Status::Completed:
            self->deliverStop(std::nullopt);
            break;
        case Status::Failed:
        case Status::Cancelled: {
            kit::Error error = session->error().value_or(kit::Error { "export", 0, "the export ended" });
            kit::log(session->status() == Status::Failed ? "Failed: " : "Canceled: ", error.description());
            self->deliverStop(error);
            break;
        }
        default:
            break;
        }
    });
}

void ScreenRecord::deliverStop(std::optional<kit::Error> error)
{
    if (error)
        notify(ScreenRecorderDelegate::Callback::DidStopRecordingWithError, std::move(error));
    else
        notify(ScreenRecorderDelegate::Callback::DidStopRecording);
}

}
