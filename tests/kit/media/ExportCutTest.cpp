// Cutting a range out of a movie with the export session, as the video editor does: the
// streams are copied packet for packet, a cut that does not begin on a key frame from the
// key frame before it, which the file's edit list hides; either way the result starts with
// a key frame, lasts the range, and decodes. The export reports its progress and can be
// cancelled.

#include "MediaProbe.h"
#include "support/Fixture.h"
#include "support/MovieMaker.h"

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/media/Asset.h"
#include "kit/media/ExportSession.h"
#include "kit/media/ImageGenerator.h"
#include "kit/media/MutableComposition.h"

#include <algorithm>
#include <set>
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

TEST_F(ExportCutTest, ACutOnAKeyFrameOrBetweenKeyFramesIsCopied)
{
    // Key frames every second (24 frames).
    auto movie = makeMovie(home(), "source.mp4", { 180, 320, 6, 24, true, false, false, true });
    auto source = probeMovie(movie.string());
    ASSERT_TRUE(source && source->video() && source->audio());
    EXPECT_EQ(source->video()->longestKeyFrameGap(), 24);
    struct Case {
        const char* name;
        double start;
        double length;
        int hiddenFrames;
        int firstSecond;
    };
    for (Case c : { Case { "on a key frame", 2, 3, 0, 2 }, Case { "between key frames", 2.5, 3, 12, 2 } }) {
        SCOPED_TRACE(c.name);
        auto session = cut(movie, c.start, c.length);
        ASSERT_TRUE(session);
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
        ASSERT_EQ(probe->video()->keyFlags.size(), std::size_t(c.length * 24 + c.hiddenFrames));
        EXPECT_EQ(probe->video()->hiddenPackets, c.hiddenFrames);
        EXPECT_TRUE(probe->video()->keyFlags.front()) << "the cut starts with a key frame";
        EXPECT_EQ(probe->video()->longestKeyFrameGap(), 24) << "the source's key frames";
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

// A recording cut the way the editor cuts it (picture and sound from the chosen start, both
// at the composition's start, under the pass-through preset) is a copy: the codec set-up
// and every packet are the source's own, the file is about the kept share of the source's
// size, and with the edit list honoured it shows exactly the chosen frames and lasts
// exactly the chosen time, whether the start falls on a key frame (one a second) or not.
TEST_F(ExportCutTest, PassThroughCutCopiesTheStreamsExactlyToTheChosenTimes)
{
    MovieSpec spec { 64, 48, 45, 24, true, false, true, false };
    auto source = makeMovie(home() / "made", "recording.mp4", spec);
    auto asset = kit::Asset::open(source.string());
    ASSERT_TRUE(asset);
    auto original = probeMovie(source.string());
    ASSERT_TRUE(original && original->video() && original->audio());
    std::set<std::uint64_t> sourcePackets;
    for (const auto& stream : original->streams)
        sourcePackets.insert(stream.packetDigests.begin(), stream.packetDigests.end());
    auto sourceBytes = static_cast<double>(std::filesystem::file_size(source));

    struct Case {
        const char* name;
        int startFrame, endFrame;
    };
    for (Case c : { Case { "between key frames", 60, 948 }, Case { "on key frames", 120, 888 },
             Case { "from the start", 0, 486 }, Case { "just after a key frame", 217, 1000 } }) {
        double length = (c.endFrame - c.startFrame) / 24.0;
        kit::TimeRange range { kit::MediaTime::make(c.startFrame, 24),
            kit::MediaTime::make(c.endFrame - c.startFrame, 24) };
        kit::MutableComposition composition;
        ASSERT_TRUE(composition.addMutableTrack(kit::MediaType::Video)
                        .insertTimeRange(range, asset->tracksWithMediaType(kit::MediaType::Video).front(),
                            kit::MediaTime::make(0, 1)));
        ASSERT_TRUE(composition.addMutableTrack(kit::MediaType::Audio)
                        .insertTimeRange(range, asset->tracksWithMediaType(kit::MediaType::Audio).front(),
                            kit::MediaTime::make(0, 1)));
        auto session = kit::ExportSession::create(composition, kit::kExportPresetPassthrough);
        auto output = home() / (std::string(c.name) + ".mov");
        session->setOutputURL(output);
        ASSERT_EQ(runExport(session), kit::ExportSession::Status::Completed) << c.name;

        auto cut = probeMovie(output.string());
        ASSERT_TRUE(cut && cut->video() && cut->audio()) << c.name;
        for (bool video : { true, false }) {
            const StreamProbe& from = video ? *original->video() : *original->audio();
            const StreamProbe& to = video ? *cut->video() : *cut->audio();
            EXPECT_EQ(to.codec, from.codec) << c.name;
            EXPECT_EQ(to.profile, from.profile) << c.name;
            EXPECT_EQ(to.extradata, from.extradata) << c.name << (video ? " picture" : " sound");
            auto foreign = std::count_if(to.packetDigests.begin(), to.packetDigests.end(),
                [&](std::uint64_t digest) { return !sourcePackets.contains(digest); });
            EXPECT_EQ(foreign, 0) << c.name << (video ? " picture" : " sound") << " packets not in the source";
        }
        EXPECT_NEAR(cut->video()->durationSeconds, length, 1e-3) << c.name;
        EXPECT_NEAR(cut->audio()->durationSeconds, length, 1e-3) << c.name;
        EXPECT_NEAR(cut->durationSeconds, length, 2e-3) << c.name;
        EXPECT_TRUE(cut->video()->keyFlags.front()) << c.name;
        EXPECT_EQ(
            static_cast<int>(cut->video()->keyFlags.size()) - cut->video()->hiddenPackets, c.endFrame - c.startFrame)
            << c.name << ": the frames shown";
        EXPECT_EQ(cut->video()->hiddenPackets, c.startFrame % 24) << c.name << ": from the key frame before";
        double kept = sourceBytes * length / spec.seconds;
        EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(output)), kept, kept * 0.05) << c.name;
    }
}

TEST_F(ExportCutTest, ACancelledCutEndsAsCancelledAndLeavesNoFile)
{
    auto movie = makeMovie(home(), "source.mp4", { 180, 320, 6, 24, true });
    auto session = cut(movie, 1.5, 4);
    ASSERT_TRUE(session);
    auto output = home() / "cancelled.mov";
    session->setOutputURL(output);
    // Cancelled before the worker starts: a copied cut this short is written within a few
    // milliseconds, sooner than the main thread may hear of its first progress, so a cancel
    // from the progress handler would race the end. The worker still opens the movie and
    // writes its header before it sees the cancel, so the half-written file must go.
    session->cancelExport();
    EXPECT_EQ(runExport(session), kit::ExportSession::Status::Cancelled);
    EXPECT_TRUE(session->error());
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(std::filesystem::exists(movie));
}

}
}
