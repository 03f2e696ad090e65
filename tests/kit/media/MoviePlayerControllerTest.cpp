#include "support/Fixture.h"
#include "support/HttpStandIn.h"
#include "support/MovieMaker.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/MoviePlayerController.h"
#include "kit/ui/View.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace zun::test {
namespace {

using Player = kit::MoviePlayerController;

// Reads the whole file as binary; the HTTP tests serve these bytes as a body.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Real time, real files: every player test plays a second or two of media.
class MoviePlayerControllerTest : public Fixture {
protected:
    // The setting is made in the constructor, so it is already in force when Fixture::SetUp runs;
    // the player's clock and timers then follow wall time.
    MoviePlayerControllerTest() { m_useManualClock = false; }

    void SetUp() override
    {
        Fixture::SetUp();
        // The sound system writes into nothing: no sound card is needed, and the sound
        // clock still runs in real time.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        // A new player for every test; the 320 x 240 frame is the space that the pixel checks and
        // aspect-fit arithmetic below refer to.
        m_player = Player::create();
        m_player->view()->setFrame({ 0, 0, 320, 240 });
        auto& center = kit::NotificationCenter::defaultCenter();
        // Each observer is registered with this player as the object, and this test as the
        // observer so that TearDown can remove all of them at once.
        const void* object = m_player.get();
        // Each notification handler stores the player's value at the moment of posting, so a
        // vector lists the changes in the order they happened.
        center.addObserver(
            this, Player::kPlaybackStateDidChangeNotification,
            [this](const kit::Notification&) { m_states.push_back(m_player->playbackState()); }, object);
        center.addObserver(
            this, Player::kLoadStateDidChangeNotification,
            [this](const kit::Notification&) { m_loadStates.push_back(m_player->loadState()); }, object);
        center.addObserver(
            this, Player::kDurationAvailableNotification,
            [this](const kit::Notification&) { m_durations.push_back(m_player->duration()); }, object);
        center.addObserver(
            this, Player::kPlaybackDidFinishNotification,
            [this](const kit::Notification& note) {
                // A finish without a reason is recorded as -1, which fails any comparison with an
                // expected reason.
                const int* reason = note.value<int>(Player::kFinishReasonKey);
                m_finishes.push_back(reason ? *reason : -1);
            },
            object);
    }

    void TearDown() override
    {
        // Observers are removed first because their lambdas read m_player, which the next line
        // empties.
        kit::NotificationCenter::defaultCenter().removeObserver(this);
        m_player.reset();
        Fixture::TearDown();
    }

    // Writes the movie under the test's home directory in movies/ and returns its path.
    std::filesystem::path movie(const std::string& name, MovieSpec spec = {})
    {
        return makeMovie(home() / "movies", name, spec);
    }

    static std::string fileURL(const std::filesystem::path& path) { return "file://" + path.string(); }

    // True as soon as any finish notification has arrived, false if seconds pass first.
    bool waitForFinish(double seconds = 15)
    {
        return runUntil([&] { return !m_finishes.empty(); }, seconds);
    }

    // The colour of the view's pixel at a point (0xRRGGBB).
    std::uint32_t viewPixel(double x, double y)
    {
        auto image = m_player->view()->render(1);
        // The mask drops the top byte, so black compares as 0 whatever that byte holds.
        return image->pixelAt(int(x), int(y)) & 0xFFFFFF;
    }

    std::shared_ptr<Player> m_player;
    std::vector<int> m_states;
    std::vector<int> m_loadStates;
    std::vector<double> m_durations;
    std::vector<int> m_finishes;
};

TEST_F(MoviePlayerControllerTest, PlaysMoviesOfEitherShapeWithOrWithoutSoundToTheEnd)
{
    struct Case {
        const char* name;
        MovieSpec spec;
        // A point of the 320 x 240 view that aspect fit leaves black, and one the picture covers.
        kit::Point bar;
        kit::Point picture;
    };
    // Worked fits for the 320 x 240 view: 180 x 320 scales by 0.75 to 135 x 240, centred from x
    // 92.5 to 227.5, so x 10 and 310 are black. A 320 x 128 picture keeps scale 1 and lies from y
    // 56 to 184, so y 10 and 230 are black.
    const Case cases[] = {
        { "portrait.mp4", { 180, 320, 1.5, 24, false }, { 10, 120 }, { 160, 120 } },
        { "portrait-sound.mp4", { 180, 320, 1.5, 24, true }, { 310, 120 }, { 160, 120 } },
        { "landscape.mp4", { 320, 128, 1.5, 24, false }, { 160, 10 }, { 160, 120 } },
        { "landscape-sound.mp4", { 320, 128, 1.5, 24, true }, { 160, 230 }, { 160, 120 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same player is reused for every case, so all recorders start empty.
        m_states.clear(), m_loadStates.clear(), m_durations.clear(), m_finishes.clear();
        m_player->setContentURL(fileURL(movie(c.name, c.spec)));
        // States posted while the URL was being set are thrown away, so m_states holds only what
        // play causes; durations are kept because they may arrive earlier.
        m_states.clear(), m_loadStates.clear();
        m_player->play();
        EXPECT_EQ(m_player->playbackState(), Player::kPlaybackPlaying);
        // Duration and picture checks wait until a first picture has been decoded.
        ASSERT_TRUE(runUntil([&] { return m_player->currentFrame() != nullptr; }));
        ASSERT_FALSE(m_durations.empty());
        EXPECT_NEAR(m_durations.back(), 1.5, 0.1);
        EXPECT_EQ(m_player->naturalSize(), kit::Size(c.spec.width, c.spec.height));
        EXPECT_EQ(viewPixel(c.bar.x, c.bar.y), 0u) << "aspect fit leaves a black bar";
        // The first picture shown comes from second 0 of the movie.
        EXPECT_EQ(movieSecondShown(*m_player->view()->render(1)), 0);

        // Once the clock passes 1.1 s, the frame on screen must be one from second 1.
        ASSERT_TRUE(runUntil([&] { return m_player->currentPlaybackTime() >= 1.1; }));
        EXPECT_EQ(movieSecondShown(*m_player->currentFrame()), 1) << "the picture follows the clock";

        ASSERT_TRUE(waitForFinish());
        EXPECT_EQ(m_finishes, std::vector<int> { Player::kFinishPlaybackEnded });
        EXPECT_EQ(m_player->playbackState(), Player::kPlaybackStopped);
        EXPECT_EQ(m_states, (std::vector<int> { Player::kPlaybackPlaying, Player::kPlaybackStopped }));
        // The first load change after play must be playable alone, before play-through is
        // reported.
        EXPECT_EQ(m_loadStates.front(), Player::kLoadPlayable);
        // Every picture was shown or, on a busy machine, skipped to keep time; most were shown.
        EXPECT_GE(m_player->framesShown() + m_player->framesDropped(), 34);
        EXPECT_GE(m_player->framesShown(), 18);
    }
}

TEST_F(MoviePlayerControllerTest, APictureStoredTurnedIsShownTurnedBack)
{
    // Landscape pixels stored with a quarter turn show as a portrait picture.
    MovieSpec spec { 320, 128, 1, 24, false };
    spec.turned = true;
    m_player->setContentURL(fileURL(movie("turned.mp4", spec)));
    m_player->prepareToPlay();
    ASSERT_TRUE(runUntil([&] { return m_player->currentFrame() != nullptr; }));
    // The natural size is the turned size, with width and height swapped from the stored 320 x
    // 128.
    EXPECT_EQ(m_player->naturalSize(), kit::Size(128, 320));
    // 128 x 320 fitted into 320 x 240 is 96 wide: black left and right of it.
    EXPECT_EQ(viewPixel(100, 120), 0u);
    EXPECT_EQ(viewPixel(220, 120), 0u);
    // The picture is 240 high, so y 5 lies inside it.
    EXPECT_NE(viewPixel(160, 5), 0u) << "the turned picture is as high as the view";
    EXPECT_EQ(movieSecondShown(*m_player->view()->render(1)), 0);
}

TEST_F(MoviePlayerControllerTest, SeeksLandOnTheFirstPictureAtOrAfterTheTime)
{
    m_player->setContentURL(fileURL(movie("seek.mp4", { 180, 320, 4, 24, true })));
    // Only prepares; the state check below proves that no playback starts.
    m_player->prepareToPlay();
    ASSERT_TRUE(runUntil([&] { return m_player->duration() > 0; }));
    EXPECT_EQ(m_player->playbackState(), Player::kPlaybackStopped) << "preparing does not play";

    // The targets include a backward jump from 3 to 1.
    for (double target : { 2.0, 3.0, 1.0 }) {
        SCOPED_TRACE(target);
        m_player->setCurrentPlaybackTime(target);
        // The new position is reported at once, before any picture of it is decoded.
        EXPECT_DOUBLE_EQ(m_player->currentPlaybackTime(), target);
        m_player->play();
        // Playing until the clock just passes the target, then pausing, tests where the seek
        // landed; the upper bound below rules out landing far past it.
        ASSERT_TRUE(runUntil([&] { return m_player->currentPlaybackTime() > target; }));
        m_player->pause();
        EXPECT_EQ(movieSecondShown(*m_player->currentFrame()), int(target));
        EXPECT_LT(m_player->currentPlaybackTime(), target + 0.5);
    }
    // After the end, the position can go back to the start and play again.
    m_player->setCurrentPlaybackTime(3.5);
    m_player->play();
    ASSERT_TRUE(waitForFinish());
    m_player->setCurrentPlaybackTime(0);
    m_player->play();
    ASSERT_TRUE(runUntil([&] { return m_player->currentFrame() && m_player->currentPlaybackTime() > 0.2; }));
    EXPECT_EQ(movieSecondShown(*m_player->currentFrame()), 0);
    m_player->stop();
    EXPECT_EQ(m_player->playbackState(), Player::kPlaybackStopped);
    // Stopping sets the position back to 0.
    EXPECT_EQ(m_player->currentPlaybackTime(), 0);
}

// A movie held still (prepared, paused, or moved while paused) shows its picture and then
// asks the main thread for nothing; playing and seeking tick again.
TEST_F(MoviePlayerControllerTest, AMovieHeldStillAsksForNoWorkAndPlayingTicksAgain)
{
    auto& loop = kit::RunLoop::main();
    // Idle means the main loop has no timer pending, so the player has asked for no further work.
    auto idle = [&] { return !loop.nextTimerDue().has_value(); };
    m_player->setContentURL(fileURL(movie("still.mp4", { 180, 320, 3, 24, true })));
    m_player->prepareToPlay();
    ASSERT_TRUE(runUntil([&] { return m_player->currentFrame() && idle(); }, 5));
    // The load state is a bit mask, and a local file has both bits set once it is prepared.
    EXPECT_EQ(m_player->loadState(), Player::kLoadPlayable | Player::kLoadPlaythroughOK);
    EXPECT_EQ(movieSecondShown(*m_player->currentFrame()), 0);
    // Half a second in which a player that kept ticking would have run fifty times.
    EXPECT_FALSE(loop.runOnce(0.5));

    m_player->play();
    // Play schedules work at once, before any loop pass.
    EXPECT_FALSE(idle());
    ASSERT_TRUE(runUntil([&] { return m_player->currentPlaybackTime() >= 1.1; }));
    EXPECT_EQ(movieSecondShown(*m_player->currentFrame()), 1);
    m_player->pause();
    ASSERT_TRUE(runUntil(idle, 5));
    double heldAt = m_player->currentPlaybackTime();
    EXPECT_FALSE(loop.runOnce(0.3));
    // A paused clock must not move while the loop runs.
    EXPECT_EQ(m_player->currentPlaybackTime(), heldAt);

    // Moved while paused: the picture of the new place shows, then nothing runs.
    m_player->setCurrentPlaybackTime(2);
    // A seek while paused schedules work to decode the new place, even though nothing plays.
    EXPECT_FALSE(idle());
    ASSERT_TRUE(runUntil([&] { return movieSecondShown(*m_player->currentFrame()) == 2 && idle(); }, 5));
    EXPECT_EQ(m_player->playbackState(), Player::kPlaybackPaused);
    EXPECT_FALSE(loop.runOnce(0.3));
}

TEST_F(MoviePlayerControllerTest, PlaysTheSameMovieOverHttp)
{
    HttpStandIn server;
    std::string body = readFile(movie("remote.mp4", { 180, 320, 1.5, 24, true }));
    server.answer("/videos/remote.mp4", StandInAnswer::text(body, "video/mp4"));
    // The server's address for a video may redirect to where the file lies.
    StandInAnswer moved = StandInAnswer::text("", "text/plain", 302);
    moved.headers.push_back({ "Location", server.url("/videos/remote.mp4") });
    server.answer("/v/7", moved);

    // The player is given only the redirecting address, so it must follow the 302 to reach the
    // file.
    m_player->setContentURL(server.url("/v/7"));
    m_player->play();
    ASSERT_TRUE(waitForFinish());
    EXPECT_EQ(m_finishes, std::vector<int> { Player::kFinishPlaybackEnded });
    ASSERT_FALSE(m_durations.empty());
    EXPECT_NEAR(m_durations.back(), 1.5, 0.1);
    EXPECT_GE(m_player->framesShown(), 20);
}

TEST_F(MoviePlayerControllerTest, AStreamThatRunsDryIsInterruptedAndResumes)
{
    HttpStandIn server;
    std::string body = readFile(movie("stall.mp4", { 180, 320, 3, 24, false, true, true }));
    StandInAnswer answer = StandInAnswer::text(body, "video/mp4");
    // Past what opening reads (the header and the first pictures); the rest comes when the
    // test lets it.
    answer.stallAfterBytes = body.size() / 2;
    // The rest of the body is held until server.release().
    answer.stallSeconds = StandInAnswer::kForever;
    server.answer("/stall.mp4", answer);

    m_player->setContentURL(server.url("/stall.mp4"));
    m_player->play();
    // The stall must show as an interrupted playback state within 20 s.
    ASSERT_TRUE(runUntil([&] { return m_player->playbackState() == Player::kPlaybackInterrupted; }, 20));
    EXPECT_EQ(m_player->loadState(), Player::kLoadStalled);
    double stalledAt = m_player->currentPlaybackTime();
    // The stall point must fall between 0.5 s and 2.5 s of the movie, after some playback and
    // before the end.
    EXPECT_GT(stalledAt, 0.5);
    EXPECT_LT(stalledAt, 2.5);
    runFor(0.3);
    EXPECT_EQ(m_player->currentPlaybackTime(), stalledAt) << "the clock waits for the data";

    // Lets the held bytes flow, so playback resumes and runs to the end.
    server.release();
    ASSERT_TRUE(waitForFinish(20));
    EXPECT_EQ(m_finishes, std::vector<int> { Player::kFinishPlaybackEnded });
    // The interruption must be followed by playing again, not by a stop or a second finish.
    EXPECT_EQ(m_states,
        (std::vector<int> { Player::kPlaybackPlaying, Player::kPlaybackInterrupted, Player::kPlaybackPlaying,
            Player::kPlaybackStopped }));
    EXPECT_EQ(m_loadStates.back(), Player::kLoadPlayable | Player::kLoadPlaythroughOK);
}

TEST_F(MoviePlayerControllerTest, BrokenContentEndsWithAnErrorReason)
{
    HttpStandIn server;
    server.fail("/missing.mp4", 404);
    auto whole = movie("whole.mp4", { 180, 320, 2, 24, false, false });
    std::string bytes = readFile(whole);
    auto truncated = home() / "movies" / "truncated.mp4";
    // Writes only the first half of the file's bytes.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    auto garbage = home() / "movies" / "garbage.mp4";
    // Writes 4096 bytes that are not a movie at all.
    std::ofstream(garbage, std::ios::binary) << std::string(4096, 'x');

    // The inputs are an HTTP 404, a cut file, a non-movie, a missing file, an ftp scheme and an
    // HTTP URL on port 1; each must end in exactly one error finish.
    for (const auto& url :
        { server.url("/missing.mp4"), fileURL(truncated), fileURL(garbage), fileURL(home() / "movies" / "absent.mp4"),
            std::string("ftp://127.0.0.1/movie.mp4"), std::string("http://127.0.0.1:1/unreachable.mp4") }) {
        SCOPED_TRACE(url);
        // Only finishes are reset, since they alone are compared exactly for each URL.
        m_finishes.clear();
        m_player->setContentURL(url);
        m_player->play();
        ASSERT_TRUE(waitForFinish());
        EXPECT_EQ(m_finishes, std::vector<int> { Player::kFinishPlaybackError });
        EXPECT_EQ(m_player->playbackState(), Player::kPlaybackStopped);
        // An error finish must also leave an error the caller can read.
        EXPECT_TRUE(m_player->lastError());
    }
}

}
}
