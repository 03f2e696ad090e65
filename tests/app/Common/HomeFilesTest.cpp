// Every reader of a file of the home, given each thing that may stand in a file's place: it
// returns (a FIFO is never waited on, an endless device never read), sets the thing aside
// as it was, and the path works again with a fresh file, while a sound file is read as
// before. Every writer puts a whole new file in place of such a thing without blocking or
// writing through it, and nothing outside the home is written.

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/VideoManager/VideoManager.h"
#include "Common/VoiceFileConverter.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/media/Asset.h"
#include "kit/media/AudioFileWriter.h"
#include "kit/media/AudioPlayer.h"
#include "kit/media/MoviePlayback.h"
#include "kit/media/MovieWriter.h"
#include "kit/services/AddressBook.h"
#include "kit/ui/SavedPhotosAlbum.h"
#include "support/Fixture.h"
#include "support/MovieMaker.h"
#include "support/OddFiles.h"
#include "support/ToneWav.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <unistd.h>

namespace zun {
namespace {

namespace fs = std::filesystem;
using test::OddKind;

class HomeFilesTest : public test::Fixture {
protected:
    void SetUp() override
    {
        // Voices play on SDL's silent driver.
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        test::Fixture::SetUp();
    }
};

// Larger than the bound of every kind of file of the home (a sparse file: it takes no disk).
constexpr std::uint64_t kOversizedBytes = (64 << 20) + 1;

std::string pictureBytes()
{
    auto image = kit::Image::createPixels(3, 2);
    auto png = image->pngData();
    return png ? std::string(png->begin(), png->end()) : std::string();
}

std::optional<std::string> describe(const std::shared_ptr<kit::Image>& image)
{
    if (!image)
        return std::nullopt;
    return std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight());
}

struct HomePath {
    const char* name;
    std::function<fs::path()> file;
    // Puts a sound file there, as the client writes it.
    std::function<void()> save;
    // Reads it as the client does; none when nothing was read.
    std::function<std::optional<std::string>()> read;
    // What reading the sound file gives.
    std::string sound;
    // How large a file past the bound of its kind is.
    std::uint64_t oversized = kOversizedBytes;
};

// Runs the main loop until the condition holds; false when it never does.
using Wait = std::function<bool(const std::function<bool()>&)>;

fs::path recordingPath()
{
    return VideoManager::getVideoPathWithName("1.mov");
}

// A real recording of a second, 32 pixels square.
void saveRecording()
{
    auto folder = kit::Directories::tmp() / "made";
    test::MovieSpec spec;
    spec.width = 32;
    spec.height = 32;
    spec.seconds = 1;
    spec.streamable = false;
    auto movie = test::makeMovie(folder, "1.mov", spec);
    ASSERT_TRUE(VideoManager::saveVideoWithName("1.mov", movie.string()));
}

constexpr std::string_view kMovieBytes = "not quite a movie, but bytes to carry";

std::optional<std::string> played(const fs::path& file, const Wait& wait)
{
    std::optional<std::string> shown;
    bool failed = false;
    kit::MoviePlayback::Listener listener;
    listener.opened
        = [&](const kit::MovieInfo& info) { shown = std::to_string(info.width) + "x" + std::to_string(info.height); };
    listener.failed = [&](const kit::Error&) { failed = true; };
    auto playback = kit::MoviePlayback::open("file://" + file.string(), 0, std::move(listener));
    if (!playback)
        return std::nullopt;
    EXPECT_TRUE(wait([&] { return shown || failed; }));
    return shown;
}

// The paths read in pieces or by a library, the recordings' and the address book's.
std::vector<HomePath> piecewisePaths(const Wait& wait)
{
    auto saveBytes = [] { ASSERT_TRUE(kit::writeHomeFile(recordingPath(), kMovieBytes)); };
    return {
        { "recording's digest", recordingPath, saveBytes,
            [] { return kit::Digest::md5HexOfFile(recordingPath(), kit::kMaxMovieFileBytes); },
            kit::Digest::md5Hex(kMovieBytes), kit::kMaxMovieFileBytes + 1 },
        { "recording cut into slices", recordingPath, saveBytes,
            []() -> std::optional<std::string> {
                if (VideoManager::cutVideoWithName("1.mov") != 1)
                    return std::nullopt;
                return kit::readFile(VideoManager::getCuttedVideoPathWithName("1.dat"));
            },
            std::string(kMovieBytes), kit::kMaxMovieFileBytes + 1 },
        { "recording saved to the photo album", recordingPath, saveBytes,
            [wait]() -> std::optional<std::string> {
                std::optional<kit::Result<fs::path>> copied;
                kit::SavedPhotosAlbum::saveVideo(recordingPath(), [&](kit::Result<fs::path> item) { copied = item; });
                EXPECT_TRUE(wait([&] { return copied.has_value(); }));
                if (!copied || !*copied)
                    return std::nullopt;
                auto bytes = kit::readFile(**copied);
                fs::remove(**copied);
                return bytes;
            },
            std::string(kMovieBytes), kit::kMaxMovieFileBytes + 1 },
        { "recording's duration", recordingPath, saveRecording,
            []() -> std::optional<std::string> {
                double seconds = VideoManager::getDurationFromMovieUrl(recordingPath().string());
                if (seconds <= 0)
                    return std::nullopt;
                return std::to_string(static_cast<int>(seconds)) + " s";
            },
            "1 s", kit::kMaxMovieFileBytes + 1 },
        { "recording's frame", recordingPath, saveRecording,
            [] { return describe(VideoManager::getThumbImageFromMovie(recordingPath().string(), 0.5)); }, "32x32",
            kit::kMaxMovieFileBytes + 1 },
        { "recording played", recordingPath, saveRecording, [wait] { return played(recordingPath(), wait); }, "32x32",
            kit::kMaxMovieFileBytes + 1 },
        { "recording's thumbnail", [] { return fs::path(VideoManager::getVideoThumbPathWithName("1.png")); },
            [] { VideoManager::saveVideoThumb(kit::Image::createPixels(3, 2), "1.png"); },
            [] { return describe(VideoManager::readVideoThumbWithName("1.png")); }, "3x2" },
        { "vCard", [] { return kit::AddressBook::folder() / "people.vcf"; },
            [] {
                ASSERT_TRUE(kit::writeFileAtomically(
                    kit::AddressBook::folder() / "people.vcf", "BEGIN:VCARD\r\nN:王;小明\r\nEND:VCARD\r\n"));
            },
            []() -> std::optional<std::string> {
                auto people = kit::AddressBook::people();
                if (people.empty())
                    return std::nullopt;
                return people.front().firstName;
            },
            "小明" },
    };
}

std::vector<HomePath> homePaths(const Wait& wait)
{
    auto paths = piecewisePaths(wait);
    std::vector<HomePath> whole = {
        { "settings", [] { return kit::Directories::home() / "settings.json"; },
            [] {
                ASSERT_TRUE(kit::writeFileAtomically(kit::Directories::home() / "settings.json", R"({"channel":"c"})"));
            },
            []() -> std::optional<std::string> {
                kit::Settings::reload();
                auto value = kit::Settings::string("channel");
                return value.empty() ? std::nullopt : std::optional(value);
            },
            "c" },
        { "user defaults", [] { return kit::Directories::preferences() / "defaults.json"; },
            [] { kit::UserDefaults::standard().setString("uid", "7"); },
            [] {
                kit::UserDefaults::standard().reload();
                return kit::UserDefaults::standard().stringForKey("uid");
            },
            "7" },
        { "keychain", [] { return kit::Directories::library() / "keychain.json"; },
            [] { ASSERT_TRUE(kit::Keychain::set("com.tarlimo.zuno", "com.tarlimo.zuno", "device-id")); },
            [] { return kit::Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"); }, "device-id" },
        { "saved list", [] { return kit::Directories::documents() / "dataList" / "gameVideoSearchHistoyList"; },
            [] { ASSERT_TRUE(CustomTools::saveDataList({ "王者" }, "gameVideoSearchHistoyList")); },
            []() -> std::optional<std::string> {
                auto list = CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList");
                if (!list || list->empty())
                    return std::nullopt;
                return list->front();
            },
            "王者" },
        { "chat picture", [] { return fs::path(CustomTools::getImagePathWithName("1_2.png")); },
            [] { ASSERT_TRUE(CustomTools::saveData(pictureBytes(), "1_2.png")); },
            [] { return describe(CustomTools::readImageWithUrl("1_2.png")); }, "3x2" },
        { "voice converted to send", [] { return AudioManager::getAudioPathWithName("1_2.wav"); },
            [] { ASSERT_TRUE(AudioManager::saveAudioData(test::toneWav(), "1_2.wav")); },
            []() -> std::optional<std::string> {
                auto amr = AudioManager::amrDataForWavPath(AudioManager::getAudioPathWithName("1_2.wav"));
                if (!amr)
                    return std::nullopt;
                return amr->substr(0, 5);
            },
            "#!AMR" },
        { "voice played", [] { return AudioManager::getAudioPathWithName("3_4.wav"); },
            [] { ASSERT_TRUE(AudioManager::saveAudioData(test::toneWav(), "3_4.wav")); },
            []() -> std::optional<std::string> {
                auto& audio = AudioManager::sharedInstance();
                audio.setAudioPlayer(nullptr);
                audio.playAudioWithPath("3_4.wav");
                if (!audio.audioPlayer())
                    return std::nullopt;
                auto seconds = std::to_string(static_cast<int>(audio.audioPlayer()->duration() + 0.5)) + " s";
                audio.setAudioPlayer(nullptr);
                return seconds;
            },
            "1 s" },
    };
    paths.insert(paths.begin(), whole.begin(), whole.end());
    return paths;
}

TEST_F(HomeFilesTest, EachReaderSetsAsideWhatIsNotARegularFileWithinItsBound)
{
    for (const auto& path : homePaths([this](const std::function<bool()>& done) { return runUntil(done); })) {
        SCOPED_TRACE(path.name);
        // The control: a sound file reads as it was written, and nothing is set aside.
        path.save();
        EXPECT_EQ(path.read(), path.sound);
        auto file = path.file();
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(test::setAsideCopies(file.parent_path(), file.filename().string()).empty());

        for (const auto& odd : test::kOddFiles) {
            SCOPED_TRACE(odd.name);
            ASSERT_TRUE(test::makeOddFile(file, odd.kind, path.oversized));
            testing::internal::CaptureStderr();
            EXPECT_EQ(path.read(), std::nullopt);
            auto log = testing::internal::GetCapturedStderr();
            // Kept aside as it was, with a log line that names it.
            auto copies = test::setAsideCopies(file.parent_path(), file.filename().string());
            ASSERT_EQ(copies.size(), 1u) << log;
            EXPECT_TRUE(test::isOddFile(copies[0], odd.kind));
            EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
            EXPECT_NE(log.find(file.filename().string() + " is "), std::string::npos) << log;
            fs::remove_all(copies[0]);
            // The client goes on with a fresh file.
            path.save();
            EXPECT_EQ(path.read(), path.sound);
        }
    }
}

struct HomeWriter {
    const char* name;
    std::function<fs::path()> file;
    // Writes the file as the client does; false when the writer refused.
    std::function<bool()> write;
    // Reads what was written; none when nothing was.
    std::function<std::optional<std::string>()> read;
    std::string sound;
};

std::optional<std::string> durationOf(const fs::path& file)
{
    auto asset = kit::Asset::open(file.string());
    if (!asset || asset->duration().timescale <= 0)
        return std::nullopt;
    return std::to_string(std::lround(asset->duration().inSeconds())) + " s";
}

std::vector<HomeWriter> homeWriters()
{
    auto voice = [](const char* name) { return kit::Directories::tmp() / name; };
    return {
        { "recording's thumbnail", [] { return fs::path(VideoManager::getVideoThumbPathWithName("1.png")); },
            [] {
                VideoManager::saveVideoThumb(kit::Image::createPixels(3, 2), "1.png");
                return true;
            },
            [] { return describe(VideoManager::readVideoThumbWithName("1.png")); }, "3x2" },
        { "voice converted to send", [voice] { return voice("send.amr"); },
            [voice] {
                EXPECT_TRUE(kit::writeHomeFile(voice("said.wav"), test::toneWav()));
                return VoiceFileConverter::convertWavToAmr(voice("said.wav"), voice("send.amr"));
            },
            [voice]() -> std::optional<std::string> {
                auto amr = kit::readFile(voice("send.amr"));
                return amr ? std::optional(amr->substr(0, 5)) : std::nullopt;
            },
            "#!AMR" },
        { "voice converted to play", [voice] { return voice("heard.wav"); },
            [voice] {
                EXPECT_TRUE(kit::writeHomeFile(voice("said.wav"), test::toneWav()));
                return VoiceFileConverter::convertWavToAmr(voice("said.wav"), voice("got.amr"))
                    && VoiceFileConverter::convertAmrToWav(voice("got.amr"), voice("heard.wav"));
            },
            [voice]() -> std::optional<std::string> {
                auto wav = kit::readFile(voice("heard.wav"));
                return wav ? std::optional(wav->substr(0, 4)) : std::nullopt;
            },
            "RIFF" },
        { "recording written", recordingPath,
            [] {
                kit::MovieWriterSettings settings;
                settings.width = 32;
                settings.height = 32;
                settings.speedPreset = "ultrafast";
                auto writer = kit::MovieWriter::create(recordingPath(), settings);
                if (!writer)
                    return false;
                std::vector<std::uint8_t> frame(32 * 32 * 4, 0x80);
                for (std::int64_t i = 0; i < 24; ++i)
                    EXPECT_TRUE((*writer)->appendFrame(frame.data(), 32 * 4, i));
                return bool((*writer)->finishWriting());
            },
            [] { return durationOf(recordingPath()); }, "1 s" },
        { "sound recorded", [] { return kit::Directories::tmp() / "audio.m4a"; },
            [] {
                auto writer = kit::AudioFileWriter::create(kit::Directories::tmp() / "audio.m4a", 8000, 1);
                if (!writer)
                    return false;
                std::vector<std::int16_t> samples(8000, 1000);
                return (*writer)->append(samples.data(), samples.size()) && (*writer)->finish();
            },
            [] { return durationOf(kit::Directories::tmp() / "audio.m4a"); }, "1 s" },
        { "movie exported", recordingPath,
            [] {
                test::MovieSpec spec;
                spec.width = 32;
                spec.height = 32;
                spec.seconds = 1;
                fs::create_directories(recordingPath().parent_path());
                return test::makeMovie(recordingPath().parent_path(), "1.mov", spec) == recordingPath();
            },
            [] { return durationOf(recordingPath()); }, "1 s" },
    };
}

TEST_F(HomeFilesTest, EachWriterReplacesWhatStandsInItsPlaceAndNeverWritesOutsideTheHome)
{
    test::FolderOutsideTheHome folderOutside(home());
    const auto& outside = folderOutside.path;
    for (const auto& writer : homeWriters()) {
        SCOPED_TRACE(writer.name);
        auto file = writer.file();
        // The odd things, and a link to a file outside the home, which a writer following it
        // would change.
        std::vector<std::optional<test::OddFile>> kinds(std::begin(test::kOddFiles), std::end(test::kOddFiles));
        kinds.push_back(std::nullopt);
        for (const auto& odd : kinds) {
            SCOPED_TRACE(odd ? odd->name : "link outside the home");
            if (odd) {
                ASSERT_TRUE(test::makeOddFile(file, odd->kind, kOversizedBytes));
            } else {
                ASSERT_TRUE(kit::writeFileAtomically(outside / "theirs", "theirs"));
                fs::remove_all(file);
                fs::create_directories(file.parent_path());
                fs::create_symlink(outside / "theirs", file);
            }
            EXPECT_TRUE(writer.write());
            EXPECT_EQ(writer.read(), writer.sound);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
            // What stood there is either gone or kept aside as it was.
            auto copies = test::setAsideCopies(file.parent_path(), file.filename().string());
            ASSERT_LE(copies.size(), 1u);
            for (const auto& copy : copies) {
                if (odd) {
                    EXPECT_TRUE(test::isOddFile(copy, odd->kind));
                }
                fs::remove_all(copy);
            }
            EXPECT_EQ(kit::readFile(outside / "theirs").value_or("theirs"), "theirs");
        }
    }
}

// The files the client both reads and writes (the keychain, the user defaults, a saved list,
// a chat picture), each found as a link to a file outside the home: the link is kept aside
// as it was, with one log line, the file it leads to is left as it was, and a regular file
// of the home takes its place, holding what the client read through the link and what it
// wrote since.
TEST_F(HomeFilesTest, AFileTheClientWritesThatLinksOutOfTheHomeIsSetAsideAndItsTargetLeftAlone)
{
    test::FolderOutsideTheHome folderOutside(home());
    const auto& outside = folderOutside.path;
    auto& defaults = kit::UserDefaults::standard();
    struct Case {
        const char* name;
        fs::path file;
        // What the file outside the home holds, as the client writes such a file.
        std::string theirs;
        // A change through the client, then what it reads.
        std::function<bool()> write;
        std::function<std::vector<std::optional<std::string>>()> read;
        std::vector<std::optional<std::string>> reads;
    };
    auto savedList = [] {
        auto list = CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList");
        return std::vector<std::optional<std::string>> { list && !list->empty() ? std::optional(list->back())
                                                                                : std::nullopt };
    };
    const Case cases[] = {
        { "keychain", kit::Directories::library() / "keychain.json",
            R"({"com.tarlimo.zuno": {"com.tarlimo.zuno": "device-id"}})",
            [] { return kit::Keychain::set("com.tarlimo.zuno", "password", "p"); },
            [] {
                return std::vector { kit::Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"),
                    kit::Keychain::get("com.tarlimo.zuno", "password") };
            },
            { "device-id", "p" } },
        { "user defaults", kit::Directories::preferences() / "defaults.json", R"({"uid": "7"})",
            [&] {
                defaults.reload();
                defaults.setString("nickname", "n");
                return true;
            },
            [&] {
                defaults.reload();
                return std::vector { defaults.stringForKey("uid"), defaults.stringForKey("nickname") };
            },
            { "7", "n" } },
        { "saved list", kit::Directories::documents() / "dataList" / "gameVideoSearchHistoyList",
            *kit::PropertyList::toXML(nlohmann::json::array({ "theirs" })),
            [] { return CustomTools::saveDataList({ "王者" }, "gameVideoSearchHistoyList"); }, savedList, { "王者" } },
        { "chat picture", fs::path(CustomTools::getImagePathWithName("1_2.png")), "not a picture",
            [] { return CustomTools::saveData(pictureBytes(), "1_2.png").has_value(); },
            [] { return std::vector { describe(CustomTools::readImageWithUrl("1_2.png")) }; }, { "3x2" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = outside / (std::string(c.name) + ".theirs");
        ASSERT_TRUE(kit::writeFileAtomically(target, c.theirs));
        fs::create_directories(c.file.parent_path());
        fs::create_symlink(target, c.file);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(c.write());
        auto log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.read(), c.reads);

        EXPECT_EQ(kit::readFile(target), c.theirs);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.file)));
        auto copies = test::setAsideCopies(c.file.parent_path(), c.file.filename().string());
        ASSERT_EQ(copies.size(), 1u) << log;
        EXPECT_TRUE(fs::is_symlink(copies[0]));
        EXPECT_EQ(fs::read_symlink(copies[0]), target);
        const std::string line = c.file.filename().string() + " is a link to a file outside the home";
        std::size_t lines = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << log;
    }
}
}
}
