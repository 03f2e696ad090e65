// Cutting a range out of a movie with the export session, as the video editor does: a cut
// that begins on a key frame is copied packet for packet, one that does not is encoded
// again with the given settings; either way the result starts with a key frame, lasts the
// range, and decodes. The export reports its progress and can be cancelled.

#include "MediaProbe.h"
#include "support/Fixture.h"
#include "support/MovieMaker.h"

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/media/Asset.h"
#include "kit/media/ExportSession.h"
#include "kit/media/ImageGenerator.h"
#include "kit/media/MutableComposition.h"

#include <vector>

namespace zun::test {
namespace {

class ExportCutTest : public Fixture {
protected:
    // The range [start, start + length) of the movie's picture and sound, at time 0.
    static std::shared_ptr<kit::ExportSession> cut(const std::filesystem::path& movie, double start, double length)
    {
        auto asset = kit::Asset::open(movie.string());
        EXPECT_TRUE(asset);
        kit::MutableComposition composition;
        kit::TimeRange range { kit::MediaTime::seconds(start, 600), kit::MediaTime::seconds(length, 600) };
        for (auto type : { kit::MediaType::Video, kit::MediaType::Audio }) {
            auto tracks = asset->tracksWithMediaType(type);
            if (tracks.empty())
                continue;
            auto& track = composition.addMutableTrack(type);
            EXPECT_TRUE(track.insertTimeRange(range, tracks.front(), kit::MediaTime::make(0, 600)));
            track.setPreferredTransform(tracks.front().preferredTransform);
        }
        return kit::ExportSession::create(composition, kit::kExportPresetPassthrough);
    }

    kit::ExportSession::Status runExport(const std::shared_ptr<kit::ExportSession>& session)
    {
        bool done = false;
        session->exportAsynchronously([&] { done = true; });
        EXPECT_TRUE(runUntil([&] { return done; }, 60));
        return session->status();
    }
};

TEST_F(ExportCutTest, ACutOnAKeyFrameIsCopiedAndOneBetweenKeyFramesIsEncodedAgain)
{
    // Key frames every second (24 frames); the re-encoding puts one every 12 frames.
    auto movie = makeMovie(home(), "source.mp4", { 180, 320, 6, 24, true, false, false, true });
    auto source = probeMovie(movie.string());
    ASSERT_TRUE(source && source->video() && source->audio());
    EXPECT_EQ(source->video()->longestKeyFrameGap(), 24);
    struct Case {
        const char* name;
        double start;
        double length;
        int keyFrameGap;
        int firstSecond;
    };
    for (Case c : { Case { "on a key frame", 2, 3, 24, 2 }, Case { "between key frames", 2.5, 3, 12, 2 } }) {
        SCOPED_TRACE(c.name);
        auto session = cut(movie, c.start, c.length);
        ASSERT_TRUE(session);
        kit::ExportVideoSettings settings;
        settings.maxKeyFrameInterval = 12;
        settings.speedPreset = "ultrafast";
        session->setVideoSettings(settings);
        std::vector<float> reported;
        session->setProgressHandler([&](float progress) { reported.push_back(progress); });
        auto output = home() / (std::string(c.name) + ".mov");
        session->setOutputURL(output);
        ASSERT_EQ(runExport(session), kit::ExportSession::Status::Completed) << session->error()->message;
        runUntil([&] { return !reported.empty() && reported.back() == 1; });

        auto probe = probeMovie(output.string());
        ASSERT_TRUE(probe && probe->video() && probe->audio());
        EXPECT_NEAR(probe->video()->durationSeconds, c.length, 1.0 / 24 + 1e-3);
        EXPECT_NEAR(probe->audio()->durationSeconds, c.length, 0.05);
        ASSERT_EQ(probe->video()->keyFlags.size(), std::size_t(c.length * 24));
        EXPECT_TRUE(probe->video()->keyFlags.front()) << "the cut starts with a key frame";
        EXPECT_EQ(probe->video()->longestKeyFrameGap(), c.keyFrameGap);
        EXPECT_EQ(probe->video()->width, 180);
        EXPECT_EQ(probe->video()->displayMatrix, source->video()->displayMatrix) << "the rotation stays";

        // It plays from the first picture of the range: the colour of its second.
        kit::ImageGenerator generator(output);
        auto first = generator.copyImageAtTime(kit::MediaTime::make(0, 24));
        ASSERT_TRUE(first) << first.error().message;
        EXPECT_EQ(movieSecondShown(*first->toImage()), c.firstSecond);
        auto last = generator.copyImageAtTime(kit::MediaTime::seconds(c.length - 0.1, 24));
        ASSERT_TRUE(last) << last.error().message;
        EXPECT_EQ(movieSecondShown(*last->toImage()), static_cast<int>(c.start + c.length - 0.1));

        ASSERT_FALSE(reported.empty());
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        EXPECT_EQ(reported.back(), 1.f);
        EXPECT_EQ(session->progress(), 1.f);
    }
}

TEST_F(ExportCutTest, ACancelledCutEndsAsCancelledAndLeavesNoFile)
{
    auto movie = makeMovie(home(), "source.mp4", { 180, 320, 6, 24, true });
    auto session = cut(movie, 1.5, 4);
    ASSERT_TRUE(session);
    auto output = home() / "cancelled.mov";
    session->setOutputURL(output);
    session->setProgressHandler([&](float) { session->cancelExport(); });
    EXPECT_EQ(runExport(session), kit::ExportSession::Status::Cancelled);
    EXPECT_TRUE(session->error());
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(std::filesystem::exists(movie));
}

}
}
