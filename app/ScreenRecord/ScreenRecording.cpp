#include "ScreenRecord/ScreenRecording.h"

#include "kit/display/DisplaySurface.h"
#include "kit/display/Framebuffer.h"
#include "kit/foundation/Log.h"
#include "kit/media/Asset.h"
#include "kit/media/AudioRecorder.h"
#include "kit/media/ExportSession.h"
#include "kit/media/MovieWriter.h"
#include "kit/media/MutableComposition.h"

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

bool regularFileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The first track of the given kind in the file, with the file's duration.
std::optional<std::pair<kit::AssetTrack, kit::MediaTime>> firstTrack(
    const std::optional<std::string>& path, kit::MediaType type)
{
    if (!path || !regularFileExists(*path))
        return std::nullopt;
    auto asset = kit::Asset::open(*path);
    if (!asset)
        return std::nullopt;
    auto tracks = asset->tracksWithMediaType(type);
    if (tracks.empty())
        return std::nullopt;
    return std::pair { tracks.front(), asset->duration() };
}

}

ScreenRecording::ScreenRecording(Settings settings, std::unique_ptr<kit::MovieWriter> writer,
    std::unique_ptr<kit::AudioRecorder> microphone, kit::DisplayService::Opener framebufferOpener,
    std::unique_ptr<kit::DisplaySurface> surface)
    : m_settings(std::move(settings))
    , m_videoWriter(std::move(writer))
    , m_audioRecorder(std::move(microphone))
    , m_framebufferOpener(std::move(framebufferOpener))
    , m_surface(std::move(surface))
{
}

ScreenRecording::~ScreenRecording() = default;

void ScreenRecording::captureUntilStopped(const StopWait& stopped)
{
    const std::int64_t interval = 1000 / m_settings.framesPerSecond;
    const std::int64_t start = steadyMilliseconds();
    std::optional<std::int64_t> previous;
    std::int64_t lastFrame = -1;
    while (!stopped(std::chrono::milliseconds(0))) {
        std::int64_t now = steadyMilliseconds();
        if (previous && now - *previous < interval) {
            // The wait for the next frame ends early when the stop comes, and the loop's
            // condition then ends the recording.
            (void)stopped(std::chrono::milliseconds(*previous + interval - now));
            continue;
        }
        std::int64_t frameNumber = (now - start) / interval;
        if (frameNumber <= lastFrame)
            continue;
        lastFrame = frameNumber;
        captureShot(frameNumber);
        previous = now;
    }
}

void ScreenRecording::createScreenSurface()
{
    m_surface = std::make_unique<kit::DisplaySurface>(m_settings.width, m_settings.height, m_settings.width * 4);
}

void ScreenRecording::captureShot(std::int64_t frameNumber)
{
    // The surface is made once and reused; only a screen of another size (a different
    // device profile between recordings) needs a new one.
    if (!m_surface || m_surface->width() != m_settings.width || m_surface->height() != m_settings.height)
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

void ScreenRecording::finishEncoding()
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
}

kit::Result<std::shared_ptr<kit::ExportSession>> ScreenRecording::addAudioTrackToRecording(const MergeSettings& merge)
{
    auto video = firstTrack(m_settings.videoOutPath, kit::MediaType::Video);
    auto audio = firstTrack(m_settings.audioOutPath, kit::MediaType::Audio);

    kit::MutableComposition composition;
    if (video) {
        const auto& [videoTrack, videoDuration] = *video;
        kit::CompositionTrack& track = composition.addMutableTrack(kit::MediaType::Video);
        kit::TimeRange range { kit::MediaTime::make(0, videoDuration.timescale), videoDuration };
        (void)track.insertTimeRange(range, videoTrack, kit::MediaTime::make(0, videoDuration.timescale));
        // The picture is stretched to the sound's length, which is the time that was played.
        if (audio)
            track.scaleTimeRange(range, audio->second);
        auto radians = static_cast<float>(merge.degrees * std::numbers::pi / 180.0);
        track.setPreferredTransform(kit::AffineTransform::rotation(radians));
    }
    if (audio) {
        const auto& [audioTrack, audioDuration] = *audio;
        kit::CompositionTrack& track = composition.addMutableTrack(kit::MediaType::Audio);
        kit::TimeRange range { kit::MediaTime::make(0, audioDuration.timescale), audioDuration };
        (void)track.insertTimeRange(range, audioTrack, kit::MediaTime::make(0, audioDuration.timescale));
    }

    if (!m_settings.movieOutPath)
        return kit::fail("screen-record", 3, "no movie path: the picture path is missing");
    // Without a known preset there is no export; the page still learns that the
    // recording ended, so that its progress indicator never hangs.
    auto session = merge.presetName ? kit::ExportSession::create(std::move(composition), *merge.presetName) : nullptr;
    if (!session)
        return kit::fail("screen-record", 4, "no export preset for the merge");
    std::error_code ignored;
    std::filesystem::remove(*m_settings.movieOutPath, ignored);
    session->setOutputFileType(kit::kFileTypeQuickTimeMovie);
    session->setOutputURL(*m_settings.movieOutPath);
    session->setShouldOptimizeForNetworkUse(false);
    return session;
}

std::unique_ptr<kit::DisplaySurface> ScreenRecording::takeSurface()
{
    return std::move(m_surface);
}

}
