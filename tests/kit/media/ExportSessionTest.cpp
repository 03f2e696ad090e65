/*
 * Exercises the export session end to end. Helpers write a movie with two coloured halves and a
 * 440 Hz tone through the kit's own writers, and `soundLevels` decodes a file's sound with
 * libavcodec directly so loudness is measured independently of the kit. Each test builds a
 * `MutableComposition` from assets opened on those files, creates an `ExportSession` for a preset,
 * sets the output URL and waits in `runExport`. It then inspects the result with `probeMovie` for
 * codec, size, duration, frame count, rotation and level. Failing exports must end as `Failed`,
 * carry an error and leave no output file.
 */
#include "MediaProbe.h"
#include "support/Fixture.h"

#include "kit/foundation/RunLoop.h"
#include "kit/media/Asset.h"
#include "kit/media/AudioFileWriter.h"
#include "kit/media/ExportSession.h"
#include "kit/media/ImageGenerator.h"
#include "kit/media/MovieWriter.h"
#include "kit/media/MutableComposition.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <numbers>
#include <vector>

namespace zun::test {
namespace {

// A movie whose left half is red and right half blue, `frames` frames at 24 a second.
std::string writeMovie(const std::filesystem::path& path, int width, int height, int frames)
{
    kit::MovieWriterSettings settings;
    settings.width = width;
    settings.height = height;
    settings.speedPreset = "ultrafast";
    auto writer = kit::MovieWriter::create(path, settings);
    EXPECT_TRUE(writer);
    // Four bytes a pixel, row after row; the left half puts its full value in byte 2 and the right
    // half in byte 0, which the function's comment calls red and blue, and byte 3 is always 255.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            bool left = x < width / 2;
            p[0] = left ? 0 : 255, p[1] = 0, p[2] = left ? 255 : 0, p[3] = 255;
        }
    }
    // The same picture is appended for every frame, with a row stride of `width * 4` bytes and the
    // frame number as its time, so 25 frames last 25/24 s.
    for (int frame = 0; frame < frames; ++frame)
        EXPECT_TRUE((*writer)->appendFrame(pixels.data(), width * 4, frame));
    // The file must be finished before it is probed or opened as an asset.
    EXPECT_TRUE((*writer)->finishWriting());
    return path.string();
}

std::string writeTone(const std::filesystem::path& path, double seconds)
{
    // 44100 Hz, one channel; the container and codec follow the path's extension, as
    // `SoundFilesFollowTheirExtension` checks.
    auto writer = kit::AudioFileWriter::create(path, 44100, 1);
    EXPECT_TRUE(writer) << writer.error().message;
    // Truncated toward zero, e.g. 1.5 s gives 66150 samples.
    auto frames = static_cast<std::size_t>(seconds * 44100);
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0));
    EXPECT_TRUE((*writer)->append(samples.data(), frames));
    EXPECT_TRUE((*writer)->finish());
    return path.string();
}

// The loudness (root mean square, full scale 1) of each tenth of a second of a file's sound,
// decoded by libavcodec on its own, from the first decoded sample on.
std::vector<double> soundLevels(const std::string& path)
{
    std::vector<double> levels;
    AVFormatContext* context = nullptr;
    // An unreadable file yields no levels rather than an error.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return levels;
    avformat_find_stream_info(context, nullptr);
    // Without an audio stream `index` is negative, `decoder` stays null and the read loop below
    // never runs, so the result is empty.
    int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* decoder = nullptr;
    if (index >= 0) {
        const AVCodec* codec = avcodec_find_decoder(context->streams[index]->codecpar->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, context->streams[index]->codecpar);
        // Planar float is requested, but `drain` also handles a decoder that keeps 16-bit samples;
        // in both cases only plane 0, the first channel, is read.
        decoder->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
        // On a failed open the context is freed and set to null, which stops the read loop and the
        // flush.
        if (avcodec_open2(decoder, codec, nullptr) < 0)
            avcodec_free_context(&decoder);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double sum = 0;
    int count = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            // One window is a tenth of a second of samples, 4410 at 44100 Hz.
            int window = frame->sample_rate / 10;
            for (int i = 0; i < frame->nb_samples; ++i) {
                double v = frame->format == AV_SAMPLE_FMT_FLTP
                    ? reinterpret_cast<const float*>(frame->data[0])[i]
                    : reinterpret_cast<const std::int16_t*>(frame->data[0])[i] / 32768.0;
                sum += v * v;
                // `sum` and `count` carry over from one decoded frame to the next, so windows span
                // frame borders; a partial window left at the end is dropped, so 1.5 s of sound
                // gives 15 levels.
                if (++count == window) {
                    levels.push_back(std::sqrt(sum / count));
                    sum = 0;
                    count = 0;
                }
            }
        }
    };
    while (decoder && av_read_frame(context, packet) >= 0) {
        // Packets of other streams are skipped, as is any packet the decoder refuses.
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    if (decoder) {
        // A null packet flushes the decoder so frames it still buffers are measured too.
        avcodec_send_packet(decoder, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&context);
    return levels;
}

class ExportSessionTest : public Fixture {
protected:
    // Runs the export and waits for its completion on the main loop.
    kit::ExportSession::Status runExport(const std::shared_ptr<kit::ExportSession>& session)
    {
        // Both flags are captured by reference; `runUntil` pumps the main loop until `done` is set
        // or 60 seconds pass.
        bool done = false;
        bool onMain = false;
        session->exportAsynchronously([&] {
            done = true;
            // Records whether the completion handler was delivered on the main thread, which every
            // export here must do.
            onMain = kit::RunLoop::main().isMainThread();
        });
        EXPECT_TRUE(runUntil([&] { return done; }, 60));
        EXPECT_TRUE(onMain);
        return session->status();
    }
};

TEST_F(ExportSessionTest, SoundFilesFollowTheirExtension)
{
    struct Case {
        const char* name;
        const char* codec;
    };
    // Big-endian PCM for CAF, AAC for M4A and little-endian PCM for WAV.
    for (Case c :
        { Case { "audio.caf", "pcm_s16be" }, Case { "audio.m4a", "aac" }, Case { "audio.wav", "pcm_s16le" } }) {
        auto path = writeTone(home() / c.name, 0.5);
        auto probe = probeMovie(path);
        ASSERT_TRUE(probe) << c.name;
        ASSERT_TRUE(probe->audio()) << c.name;
        EXPECT_EQ(probe->audio()->codec, c.codec);
        EXPECT_EQ(probe->audio()->sampleRate, 44100);
        EXPECT_EQ(probe->audio()->channels, 1);
        auto asset = kit::Asset::open(path);
        ASSERT_TRUE(asset);
        // The asset's duration must stay within 30 ms of the written half second.
        EXPECT_NEAR(asset->duration().inSeconds(), 0.5, 0.03) << c.name;
    }
}

TEST_F(ExportSessionTest, StretchesThePictureToTheSoundAndStoresTheRotation)
{
    // 25 frames at 24 a second last 25/24 s, about 1.04 s, shorter than the 1.5 s tone.
    auto movie = writeMovie(home() / "picture.mp4", 64, 32, 25);
    auto sound = writeTone(home() / "audio.caf", 1.5);
    auto video = kit::Asset::open(movie);
    auto audio = kit::Asset::open(sound);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->duration(), kit::MediaTime::make(25, 24));

    kit::MutableComposition composition;
    auto& picture = composition.addMutableTrack(kit::MediaType::Video);
    kit::TimeRange whole { kit::MediaTime::make(0, 24), video->duration() };
    ASSERT_TRUE(picture.insertTimeRange(
        whole, video->tracksWithMediaType(kit::MediaType::Video).front(), kit::MediaTime::make(0, 24)));
    // Stretches the picture's 25/24 s to the sound's 1.5 s; the export must keep all 25 frames and
    // spread them over the longer span rather than add any.
    picture.scaleTimeRange(whole, audio->duration());
    picture.setPreferredTransform(kit::AffineTransform::rotation(static_cast<float>(-90 * std::numbers::pi / 180)));
    auto& sounds = composition.addMutableTrack(kit::MediaType::Audio);
    ASSERT_TRUE(sounds.insertTimeRange({ kit::MediaTime::make(0, 44100), audio->duration() },
        audio->tracksWithMediaType(kit::MediaType::Audio).front(), kit::MediaTime::make(0, 44100)));

    auto session = kit::ExportSession::create(composition, kit::kExportPresetHighestQuality);
    ASSERT_TRUE(session);
    auto output = home() / "picture.mov";
    session->setOutputURL(output);
    ASSERT_EQ(runExport(session), kit::ExportSession::Status::Completed) << session->error()->message;

    auto probe = probeMovie(output.string());
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->video() && probe->audio());
    EXPECT_EQ(probe->video()->keyFlags.size(), 25u);
    EXPECT_NEAR(probe->video()->durationSeconds, 1.5, 0.03);
    EXPECT_NEAR(probe->audio()->durationSeconds, 1.5, 0.03);
    EXPECT_EQ(probe->audio()->codec, "aac");
    EXPECT_EQ(probe->audio()->sampleRate, 44100);
    EXPECT_EQ(probe->audio()->channels, 1);
    // The track header's matrix as written: a rotation by -90 degrees (0, -1, 1, 0 in 16.16).
    std::array<std::int32_t, 9> expected { 0, -65536, 0, 65536, 0, 0, 0, 0, 1 << 30 };
    ASSERT_TRUE(probe->video()->displayMatrix);
    EXPECT_EQ(*probe->video()->displayMatrix, expected);

    // The thumbnail applies the rotation: 64 x 32 becomes 32 x 64, red ends at the bottom.
    kit::ImageGenerator generator(output);
    generator.setAppliesPreferredTrackTransform(true);
    auto image = generator.copyImageAtTime(kit::MediaTime::make(12, 24));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width(), 32);
    EXPECT_EQ(image->height(), 64);
    // Bits 16–23 of a pixel are taken as red and bits 0–7 as blue; after the rotation the 64 × 32
    // picture's red half lies at the bottom of the 32 × 64 image.
    EXPECT_GT((image->pixelAt(16, 56) >> 16) & 0xff, 200u) << "red at the bottom";
    EXPECT_GT(image->pixelAt(16, 8) & 0xff, 200u) << "blue at the top";
    auto png = home() / "thumb.png";
    ASSERT_TRUE(image->writePNG(png));
    // Writing to PNG and reading back must preserve the pixel exactly.
    auto back = kit::FrameImage::readPNG(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelAt(16, 56), image->pixelAt(16, 56));
}

TEST_F(ExportSessionTest, The640x480PresetFitsThePictureAndPassThroughKeepsIt)
{
    auto movie = writeMovie(home() / "big.mp4", 1280, 720, 12);
    auto asset = kit::Asset::open(movie);
    ASSERT_TRUE(asset);
    struct Case {
        const char* preset;
        int width, height;
    };
    // 1280 × 720 fitted into 640 × 480 keeps its aspect: 640 wide, 720 × 640 / 1280 = 360 high.
    // Pass-through keeps the source size.
    for (Case c : { Case { kit::kExportPreset640x480, 640, 360 }, Case { kit::kExportPresetPassthrough, 1280, 720 } }) {
        kit::MutableComposition composition;
        ASSERT_TRUE(composition.addMutableTrack(kit::MediaType::Video)
                        .insertTimeRange({ kit::MediaTime::make(0, 24), asset->duration() },
                            asset->tracksWithMediaType(kit::MediaType::Video).front(), kit::MediaTime::make(0, 24)));
        auto session = kit::ExportSession::create(composition, c.preset);
        ASSERT_TRUE(session);
        auto output = home() / (std::string(c.preset) + ".mov");
        session->setOutputURL(output);
        ASSERT_EQ(runExport(session), kit::ExportSession::Status::Completed) << c.preset;
        auto probe = probeMovie(output.string());
        ASSERT_TRUE(probe && probe->video());
        EXPECT_EQ(probe->video()->width, c.width) << c.preset;
        EXPECT_EQ(probe->video()->height, c.height) << c.preset;
        // 12 frames at 24 a second make the half second checked next.
        EXPECT_EQ(probe->video()->keyFlags.size(), 12u) << c.preset;
        EXPECT_NEAR(probe->video()->durationSeconds, 0.5, 0.01) << c.preset;
    }
}

// The quality presets encode the recorded sound as AAC, keeping where the composition puts
// it: a second of tone taken from the middle of the file and placed half a second in comes
// out as half a second of silence, then the tone. Pass-through copies the sound as it is.
TEST_F(ExportSessionTest, QualityPresetsEncodeTheSoundAndPassThroughCopiesIt)
{
    auto sound = writeTone(home() / "audio.caf", 2.0);
    auto audio = kit::Asset::open(sound);
    ASSERT_TRUE(audio);
    struct Case {
        const char* preset;
        const char* codec;
    };
    for (Case c : { Case { kit::kExportPresetHighestQuality, "aac" }, Case { kit::kExportPreset640x480, "aac" },
             Case { kit::kExportPresetPassthrough, "pcm_s16be" } }) {
        kit::MutableComposition composition;
        // One second of the source starting at 0.5 s (22050 / 44100) is placed at 0.5 s, so the
        // export lasts 1.5 s: windows 0–4 silent, windows 5–14 tone.
        ASSERT_TRUE(
            composition.addMutableTrack(kit::MediaType::Audio)
                .insertTimeRange({ kit::MediaTime::make(22050, 44100), kit::MediaTime::make(44100, 44100) },
                    audio->tracksWithMediaType(kit::MediaType::Audio).front(), kit::MediaTime::make(22050, 44100)));
        auto session = kit::ExportSession::create(composition, c.preset);
        ASSERT_TRUE(session);
        auto output = home() / (std::string(c.preset) + ".mov");
        session->setOutputURL(output);
        ASSERT_EQ(runExport(session), kit::ExportSession::Status::Completed) << session->error()->message;
        auto probe = probeMovie(output.string());
        ASSERT_TRUE(probe && probe->audio()) << c.preset;
        EXPECT_EQ(probe->audio()->codec, c.codec) << c.preset;
        EXPECT_EQ(probe->audio()->sampleRate, 44100) << c.preset;
        EXPECT_EQ(probe->audio()->channels, 1) << c.preset;
        // The level checks apply only to the AAC presets; the pass-through PCM copy is checked
        // only for codec, rate and channels.
        if (std::string(c.codec) != "aac")
            continue;
        // A 440 Hz tone at 8000/32768 has a level of about 0.17.
        auto levels = soundLevels(output.string());
        // 1.5 s gives about 15 windows; one either way is allowed.
        ASSERT_GE(levels.size(), 14u) << c.preset;
        EXPECT_LE(levels.size(), 16u) << c.preset;
        // Windows 4 and 5, where the silence meets the tone, are left unchecked.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_LT(levels[i], 0.01) << c.preset << " window " << i;
        for (std::size_t i = 6; i < 14; ++i)
            EXPECT_NEAR(levels[i], 0.17, 0.03) << c.preset << " window " << i;
        // 16-bit mono PCM at 44100 Hz would be 705600 bits a second, so a rate under 200000 shows
        // the sound was encoded.
        EXPECT_LT(probe->audio()->bitsPerSecond(), 200'000) << c.preset;
    }
}

TEST_F(ExportSessionTest, FailuresArriveAsStatusAndError)
{
    // An unknown preset name makes `create` return nothing, before any export starts.
    EXPECT_FALSE(kit::ExportSession::create({}, "NoSuchPreset"));

    // An empty composition is accepted by `create` and only fails once exported.
    auto empty = kit::ExportSession::create({}, kit::kExportPresetHighestQuality);
    ASSERT_TRUE(empty);
    empty->setOutputURL(home() / "empty.mov");
    EXPECT_EQ(runExport(empty), kit::ExportSession::Status::Failed);
    ASSERT_TRUE(empty->error());
    EXPECT_FALSE(std::filesystem::exists(home() / "empty.mov"));

    // A source that vanished between composing and exporting.
    auto movie = writeMovie(home() / "gone.mp4", 32, 32, 3);
    auto asset = kit::Asset::open(movie);
    ASSERT_TRUE(asset);
    kit::MutableComposition composition;
    ASSERT_TRUE(composition.addMutableTrack(kit::MediaType::Video)
                    .insertTimeRange({ kit::MediaTime::make(0, 24), asset->duration() },
                        asset->tracksWithMediaType(kit::MediaType::Video).front(), kit::MediaTime::make(0, 24)));
    // The source is removed after the composition refers to it, so the export itself must fail and
    // leave no output behind.
    std::filesystem::remove(movie);
    auto session = kit::ExportSession::create(composition, kit::kExportPresetHighestQuality);
    session->setOutputURL(home() / "gone.mov");
    EXPECT_EQ(runExport(session), kit::ExportSession::Status::Failed);
    EXPECT_FALSE(std::filesystem::exists(home() / "gone.mov"));
}

}
}
