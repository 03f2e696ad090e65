#include "../../kit/media/MediaProbe.h"
#include "support/Fixture.h"
#include "support/XvfbServer.h"

#include "Common/VideoManager/VideoManager.h"
#include "ScreenRecord/ScreenRecord.h"
#include "kit/display/DisplayService.h"
#include "kit/display/DisplaySurface.h"
#include "kit/display/TestFramebuffer.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/media/ExportSession.h"
#include "kit/ui/Device.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace zun::test {
namespace {

// Counts what the recorder says, and on which thread.
class CountingDelegate : public ScreenRecorderDelegate {
public:
    void screenRecorderDidStopRecording(ScreenRecord&) override { record(stops); }
    void screenRecorderDidStopRecording(ScreenRecord&, const kit::Error& error) override
    {
        record(stopsWithError);
        lastError = error;
    }
    void videoContextSetupFailedWithError(ScreenRecord&, const kit::Error&) override { record(videoFailures); }
    void audioSessionSetupFailedWithError(ScreenRecord&, const kit::Error&) override { record(sessionFailures); }
    void audioRecorderSetupFailedWithError(ScreenRecord&, const kit::Error&) override { record(microphoneFailures); }

    [[nodiscard]] int allStops() const { return stops + stopsWithError; }

    int stops = 0;
    int stopsWithError = 0;
    int videoFailures = 0;
    int sessionFailures = 0;
    int microphoneFailures = 0;
    bool offMainThread = false;
    kit::Error lastError;

private:
    void record(int& counter)
    {
        ++counter;
        if (!kit::RunLoop::main().isMainThread())
            offMainThread = true;
    }
};

class ScreenRecordTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        kit::DisplayService::shared().reset();
        kit::Device::currentDevice().setProfile(kit::DeviceProfile {});
        // The sound system writes to and reads from files: no sound card is needed. The
        // microphone "hears" the tone file when there is one.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        m_tone = home() / "microphone.raw";
        setenv("SDL_DISKAUDIOFILEIN", m_tone.c_str(), 1);
        std::filesystem::create_directories(home() / "tmp");
        makeRecorder();
    }

    // A recorder configured as the record page does it, with a fresh counting delegate.
    void makeRecorder()
    {
        m_delegate = std::make_shared<CountingDelegate>();
        m_recorder = ScreenRecord::create();
        m_recorder->setDelegate(m_delegate);
        m_recorder->setVideoOutPath((home() / "tmp" / "2014-12-08 10:00:00.mp4").string());
        m_recorder->setAudioOutPath((home() / "tmp" / "audio.caf").string());
        m_recorder->setNumberOfAudioChannels(1);
        m_recorder->setAudioSampleRate(44100);
        m_recorder->setPresetName(std::string(kit::kExportPresetHighestQuality));
    }

    // A 440 Hz tone at 44.1 kHz, 16-bit mono, for the microphone to record.
    void provideTone(double seconds)
    {
        std::ofstream out(m_tone, std::ios::binary);
        for (int i = 0; i < static_cast<int>(seconds * 44100); ++i) {
            auto sample = static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0));
            out.write(reinterpret_cast<const char*>(&sample), sizeof sample);
        }
    }

    // A display that is never torn, painted blue with a red band.
    void useTestFramebuffer()
    {
        kit::DisplayService::shared().registerDriver("AppleH1CLCD", [] {
            return kit::Result<std::unique_ptr<kit::Framebuffer>>(
                std::make_unique<kit::TestFramebuffer>([](kit::DisplaySurface& surface, std::int64_t) {
                    for (int y = 0; y < surface.height(); ++y) {
                        auto* row = reinterpret_cast<std::uint32_t*>(surface.baseAddress() + y * surface.bytesPerRow());
                        std::fill(row, row + surface.width(), y < 200 ? 0xffff0000u : 0xff0000ffu);
                    }
                    return true;
                }));
        });
    }

    // Records for the given real time while `each` runs on every turn of the loop, then
    // stops and waits for the stop callback.
    void record(double seconds, const std::function<void()>& each = {})
    {
        m_recorder->startRecordingScreen();
        auto begin = std::chrono::steady_clock::now();
        runUntil(
            [&] {
                if (each)
                    each();
                return std::chrono::steady_clock::now() - begin >= std::chrono::duration<double>(seconds);
            },
            seconds + 5);
        m_recorder->stopRecordingScreen();
        ASSERT_TRUE(runUntil([&] { return m_delegate->allStops() > 0; }, 60)) << "no stop callback";
        kit::RunLoop::main().drain();
    }

    std::filesystem::path m_tone;
    std::shared_ptr<CountingDelegate> m_delegate;
    std::shared_ptr<ScreenRecord> m_recorder;
};

std::optional<std::int16_t> loudestSample(const std::string& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    avformat_find_stream_info(context, nullptr);
    int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    std::int16_t loudest = 0;
    AVPacket* packet = av_packet_alloc();
    while (index >= 0 && av_read_frame(context, packet) >= 0) {
        // Big-endian 16-bit samples, as the CAF sound file holds them.
        for (int i = 0; packet->stream_index == index && i + 1 < packet->size; i += 2) {
            auto sample = static_cast<std::int16_t>(packet->data[i] << 8 | packet->data[i + 1]);
            loudest = std::max<std::int16_t>(loudest, static_cast<std::int16_t>(std::abs(sample)));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return loudest;
}

TEST_F(ScreenRecordTest, RecordsTheMovingDisplayWithTheMicrophone)
{
    std::string error;
    auto xvfb = XvfbServer::start(error, 640, 1136);
    ASSERT_TRUE(xvfb) << error;
    provideTone(5);
    record(2.0, [&] { xvfb->paintNextFrame(); });

    EXPECT_EQ(m_delegate->stops, 1);
    EXPECT_EQ(m_delegate->stopsWithError, 0) << m_delegate->lastError.message;
    EXPECT_EQ(m_delegate->microphoneFailures, 0);
    EXPECT_FALSE(m_delegate->offMainThread);
    EXPECT_EQ(m_recorder->width(), 640);
    EXPECT_EQ(m_recorder->height(), 1136);
    ASSERT_TRUE(m_recorder->surface());
    EXPECT_EQ(m_recorder->surface()->bytesPerRow(), 2560);
    EXPECT_EQ(m_recorder->surface()->allocationSize(), 2'908'160u);

    // The picture file: the writer's settings.
    auto picture = probeMovie(*m_recorder->videoOutPath());
    ASSERT_TRUE(picture && picture->video());
    const StreamProbe& video = *picture->video();
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.profile, 77);
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.height, 1136);
    EXPECT_EQ(video.timeBaseDen, 24);
    EXPECT_EQ(picture->movieTimeScale, 24u);
    EXPECT_TRUE(video.keyFlags.front());
    EXPECT_LE(video.longestKeyFrameGap(), 24);
    // A loaded machine under the sanitizers drops frames, as the recorder should rather
    // than fall behind; a quarter of the 48 turns is the floor.
    EXPECT_GT(video.keyFlags.size(), 12u);
    // 41 ms turns stamped at 1/24 s make about 2.03 s; on a loaded machine the last turns may
    // be dropped or the stop may come a little late.
    EXPECT_GT(video.durationSeconds, 1.6);
    EXPECT_LT(video.durationSeconds, 2.5);
    EXPECT_GT(video.bitsPerSecond(), 2.5e6);
    EXPECT_LT(video.bitsPerSecond(), 7.5e6);

    // The merged movie beside it: the sound is there and as long as the picture.
    auto moviePath = *m_recorder->movieOutPath();
    EXPECT_EQ(std::filesystem::path(moviePath).filename(), "2014-12-08 10:00:00.mov");
    auto movie = probeMovie(moviePath);
    ASSERT_TRUE(movie && movie->video() && movie->audio());
    EXPECT_GT(movie->audio()->durationSeconds, 1.7);
    EXPECT_LT(movie->audio()->durationSeconds, 2.7);
    EXPECT_NEAR(movie->video()->durationSeconds, movie->audio()->durationSeconds, 0.05);
    EXPECT_FALSE(movie->video()->displayMatrix) << "portrait recordings are not turned";
    auto loudest = loudestSample(moviePath);
    ASSERT_TRUE(loudest);
    EXPECT_GT(*loudest, 8000) << "the tone was recorded";

    // A solid red area decodes red, not blue.
    auto thumb = VideoManager::getThumbImageFromMovie(moviePath, 1.0);
    ASSERT_TRUE(thumb);
    std::uint32_t pixel = thumb->pixelAt(320, 100);
    EXPECT_GT((pixel >> 16) & 0xff, 220u) << std::hex << pixel;
    EXPECT_LT(pixel & 0xff, 40u) << std::hex << pixel;
}

TEST_F(ScreenRecordTest, LandscapeRecordingsCarryTheirRotationWithoutAMicrophone)
{
    useTestFramebuffer();
    struct Case {
        unsigned type;
        std::optional<double> override;
        std::optional<std::array<std::int32_t, 9>> matrix;
    };
    const std::array<std::int32_t, 9> minus90 { 0, -65536, 0, 65536, 0, 0, 0, 0, 1 << 30 };
    const std::array<std::int32_t, 9> plus90 { 0, 65536, 0, -65536, 0, 0, 0, 0, 1 << 30 };
    // No tone file: the microphone cannot be opened.
    for (Case c : { Case { 1, {}, minus90 }, Case { 0, {}, {} }, Case { 1, 90.0, plus90 } }) {
        SCOPED_TRACE(c.type);
        *m_delegate = CountingDelegate {};
        m_recorder->setType(c.type);
        if (c.override)
            kit::UserDefaults::standard().setDouble("vidorientation", *c.override);
        record(0.3);
        kit::UserDefaults::standard().removeObjectForKey("vidorientation");

        EXPECT_EQ(m_delegate->microphoneFailures, 1);
        EXPECT_EQ(m_delegate->stops, 1);
        EXPECT_EQ(m_delegate->stopsWithError, 0) << m_delegate->lastError.message;
        auto movie = probeMovie(*m_recorder->movieOutPath());
        ASSERT_TRUE(movie && movie->video());
        EXPECT_FALSE(movie->audio()) << "no sound without a microphone";
        EXPECT_EQ(movie->video()->displayMatrix, c.matrix);
    }
}

TEST_F(ScreenRecordTest, ANewRecordingNeverMergesTheOldSound)
{
    useTestFramebuffer();
    provideTone(3);
    record(0.3);
    auto first = probeMovie(*m_recorder->movieOutPath());
    ASSERT_TRUE(first && first->audio());
    const kit::DisplaySurface* surface = m_recorder->surface();

    // The microphone is gone for the second recording; the first one's sound file must
    // not turn up in the new movie.
    std::filesystem::remove(m_tone);
    *m_delegate = CountingDelegate {};
    m_recorder->setVideoOutPath((home() / "tmp" / "second.mp4").string());
    record(0.3);
    EXPECT_EQ(m_delegate->microphoneFailures, 1);
    EXPECT_EQ(m_delegate->stops, 1);
    auto second = probeMovie(*m_recorder->movieOutPath());
    ASSERT_TRUE(second && second->video());
    EXPECT_FALSE(second->audio());
    EXPECT_FALSE(std::filesystem::exists(*m_recorder->audioOutPath()));
    EXPECT_EQ(m_recorder->surface(), surface) << "the surface is kept between recordings";
}

TEST_F(ScreenRecordTest, EveryStopEndsWithExactlyOneCallback)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int stops;
        int stopsWithError;
        int videoFailures;
    };
    const Case cases[] = {
        { "no preset", [this] { m_recorder->setPresetName(std::nullopt); }, 0, 1, 0 },
        { "unknown preset", [this] { m_recorder->setPresetName("NoSuchPreset"); }, 0, 1, 0 },
        { "no writer", [this] { m_recorder->setVideoOutPath((home() / "missing" / "x.mp4").string()); }, 0, 1, 1 },
        { "no display driver", [] { kit::DisplayService::shared().unregisterDriver("AppleH1CLCD"); }, 0, 1, 0 },
        { "no writer but sound",
            [this] {
                // The picture's folder does not exist, so its writer cannot create its file,
                // while the movie, named after the picture's path less its last four
                // characters ("tmp/taken.mov"), can be written. (What merely stands in the
                // picture's place is set aside and no longer stops the writer.)
                provideTone(2);
                m_recorder->setVideoOutPath((home() / "tmp" / "taken" / "abc").string());
            },
            1, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useTestFramebuffer();
        std::filesystem::remove(m_tone);
        *m_delegate = CountingDelegate {};
        c.arrange();
        record(0.2);
        EXPECT_EQ(m_delegate->stops, c.stops);
        EXPECT_EQ(m_delegate->stopsWithError, c.stopsWithError);
        EXPECT_EQ(m_delegate->videoFailures, c.videoFailures);
        EXPECT_FALSE(m_delegate->offMainThread);
        makeRecorder();
    }
}

TEST_F(ScreenRecordTest, AnAudioSessionErrorStillRecordsThePicture)
{
    // A delegate that does not answer the session callback: the recorder then still
    // tries the microphone, which fails for want of a started sound system.
    class WithoutSessionCallback : public CountingDelegate {
    public:
        [[nodiscard]] bool respondsTo(Callback c) const override { return c != Callback::AudioSessionSetupFailed; }
    };
    useTestFramebuffer();
    provideTone(2);
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    struct Case {
        std::shared_ptr<CountingDelegate> delegate;
        int sessionFailures;
        int microphoneFailures;
    };
    for (Case c : { Case { std::make_shared<CountingDelegate>(), 1, 0 },
             Case { std::make_shared<WithoutSessionCallback>(), 0, 1 } }) {
        m_delegate = c.delegate;
        m_recorder->setDelegate(m_delegate);
        record(0.2);
        EXPECT_EQ(m_delegate->sessionFailures, c.sessionFailures);
        EXPECT_EQ(m_delegate->microphoneFailures, c.microphoneFailures);
        EXPECT_EQ(m_delegate->stops, 1);
        auto movie = probeMovie(*m_recorder->movieOutPath());
        ASSERT_TRUE(movie && movie->video());
        EXPECT_FALSE(movie->audio());
    }
}

TEST_F(ScreenRecordTest, TheVideoSizeFollowsTheScreen)
{
    useTestFramebuffer();
    struct Case {
        kit::Size points;
        kit::UserInterfaceIdiom idiom;
        int width, height;
    };
    for (Case c : { Case { { 320, 568 }, kit::UserInterfaceIdiom::Phone, 640, 1136 },
             Case { { 768, 1024 }, kit::UserInterfaceIdiom::Pad, 2048, 1536 } }) {
        kit::DeviceProfile profile;
        profile.screenSize = c.points;
        profile.idiom = c.idiom;
        kit::Device::currentDevice().setProfile(profile);
        *m_delegate = CountingDelegate {};
        m_recorder->setPresetName(std::nullopt);
        record(0.1);
        EXPECT_EQ(m_recorder->width(), c.width);
        EXPECT_EQ(m_recorder->height(), c.height);
        auto picture = probeMovie(*m_recorder->videoOutPath());
        ASSERT_TRUE(picture && picture->video());
        EXPECT_EQ(picture->video()->width, c.width);
        EXPECT_EQ(picture->video()->height, c.height);
    }
}

TEST_F(ScreenRecordTest, AStartRightAfterAStopWaitsForTheFinishingAndBothRecordingsEnd)
{
    useTestFramebuffer();
    provideTone(3);
    // The first recording stops before its capture thread may have taken a frame, and the
    // second starts while the first is still being finished; each must end exactly once
    // and the second must record what the first's finishing never touches.
    m_recorder->startRecordingScreen();
    EXPECT_TRUE(m_recorder->isRecording());
    m_recorder->stopRecordingScreen();
    EXPECT_FALSE(m_recorder->isRecording());
    auto firstMovie = *m_recorder->movieOutPath();
    m_recorder->setVideoOutPath((home() / "tmp" / "second.mp4").string());
    m_recorder->setAudioOutPath((home() / "tmp" / "second.caf").string());
    m_recorder->startRecordingScreen();
    EXPECT_TRUE(m_recorder->isRecording());
    runFor(0.5);
    m_recorder->stopRecordingScreen();
    ASSERT_TRUE(runUntil([&] { return m_delegate->allStops() == 2; }, 60)) << m_delegate->allStops();
    kit::RunLoop::main().drain();

    EXPECT_EQ(m_delegate->allStops(), 2);
    EXPECT_GE(m_delegate->stops, 1) << m_delegate->lastError.message;
    EXPECT_FALSE(m_delegate->offMainThread);
    EXPECT_EQ(m_delegate->microphoneFailures, 0);
    auto second = probeMovie(*m_recorder->movieOutPath());
    ASSERT_TRUE(second && second->video() && second->audio());
    EXPECT_FALSE(second->video()->keyFlags.empty());
    EXPECT_GT(second->audio()->durationSeconds, 0.3);
    EXPECT_NE(*m_recorder->movieOutPath(), firstMovie);
    ASSERT_TRUE(m_recorder->surface()) << "the surface comes home with the recording";
    EXPECT_EQ(m_recorder->surface()->width(), 640);
}

TEST_F(ScreenRecordTest, ARecorderDestroyedWhileRecordingClosesItsFilesAndStaysSilent)
{
    useTestFramebuffer();
    provideTone(3);
    m_recorder->startRecordingScreen();
    runFor(0.4);
    const std::string picturePath = *m_recorder->videoOutPath();
    const std::string soundPath = *m_recorder->audioOutPath();
    const std::string moviePath = *m_recorder->movieOutPath();
    std::weak_ptr<ScreenRecord> weak = m_recorder;

    // Dropping the page's reference ends the recorder at once: the recording holds none
    // until its stop, so the capture thread cannot keep running with nobody to stop it.
    m_recorder.reset();
    EXPECT_TRUE(weak.expired());
    // The destructor waited for the finishing, so both files are whole already.
    auto picture = probeMovie(picturePath);
    ASSERT_TRUE(picture && picture->video()) << "the encoder was drained before the trailer";
    EXPECT_FALSE(picture->video()->keyFlags.empty());
    auto sound = probeMovie(soundPath);
    ASSERT_TRUE(sound && sound->audio());
    EXPECT_GT(sound->audio()->durationSeconds, 0.2);

    // Nobody is left to merge for or to tell.
    runFor(0.3);
    EXPECT_EQ(m_delegate->allStops(), 0);
    EXPECT_FALSE(std::filesystem::exists(moviePath));
}

}
}
