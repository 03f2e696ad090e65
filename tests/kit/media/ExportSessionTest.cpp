#include "MediaProbe.h"
#include "support/Fixture.h"

#include "kit/foundation/RunLoop.h"
#include "kit/media/Asset.h"
#include "kit/media/AudioFileWriter.h"
#include "kit/media/ExportSession.h"
#include "kit/media/ImageGenerator.h"
#include "kit/media/MovieWriter.h"
#include "kit/media/MutableComposition.h"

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
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            bool left = x < width / 2;
            p[0] = left ? 0 : 255, p[1] = 0, p[2] = left ? 255 : 0, p[3] = 255;
        }
    }
    for (int frame = 0; frame < frames; ++frame)
        EXPECT_TRUE((*writer)->appendFrame(pixels.data(), width * 4, frame));
    EXPECT_TRUE((*writer)->finishWriting());
    return path.string();
}

std::string writeTone(const std::filesystem::path& path, double seconds)
{
    auto writer = kit::AudioFileWriter::create(path, 44100, 1);
    EXPECT_TRUE(writer) << writer.error().message;
    auto frames = static_cast<std::size_t>(seconds * 44100);
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0));
    EXPECT_TRUE((*writer)->append(samples.data(), frames));
    EXPECT_TRUE((*writer)->finish());
    return path.string();
}

class ExportSessionTest : public Fixture {
protected:
    // Runs the export and waits for its completion on the main loop.
    kit::ExportSession::Status runExport(const std::shared_ptr<kit::ExportSession>& session)
    {
        bool done = false;
        bool onMain = false;
        session->exportAsynchronously([&] {
            done = true;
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
        EXPECT_NEAR(asset->duration().inSeconds(), 0.5, 0.03) << c.name;
    }
}

TEST_F(ExportSessionTest, StretchesThePictureToTheSoundAndStoresTheRotation)
{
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
    EXPECT_GT((image->pixelAt(16, 56) >> 16) & 0xff, 200u) << "red at the bottom";
    EXPECT_GT(image->pixelAt(16, 8) & 0xff, 200u) << "blue at the top";
    auto png = home() / "thumb.png";
    ASSERT_TRUE(image->writePNG(png));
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
        EXPECT_EQ(probe->video()->keyFlags.size(), 12u) << c.preset;
        EXPECT_NEAR(probe->video()->durationSeconds, 0.5, 0.01) << c.preset;
    }
}

TEST_F(ExportSessionTest, FailuresArriveAsStatusAndError)
{
    EXPECT_FALSE(kit::ExportSession::create({}, "NoSuchPreset"));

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
    std::filesystem::remove(movie);
    auto session = kit::ExportSession::create(composition, kit::kExportPresetHighestQuality);
    session->setOutputURL(home() / "gone.mov");
    EXPECT_EQ(runExport(session), kit::ExportSession::Status::Failed);
    EXPECT_FALSE(std::filesystem::exists(home() / "gone.mov"));
}

}
}
