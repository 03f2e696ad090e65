// Every reader of a file of the home, given each thing that may stand in a file's place: it
// returns (a FIFO is never waited on, an endless device never read), sets the thing aside
// as it was, and the path works again with a fresh file, while a sound file is read as
// before.

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/VoiceFileConverter.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/media/AudioPlayer.h"
#include "support/Fixture.h"
#include "support/OddFiles.h"
#include "support/ToneWav.h"

#include <cstdlib>
#include <functional>
#include <optional>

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
};

std::vector<HomePath> homePaths()
{
    return {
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
}

TEST_F(HomeFilesTest, EachReaderSetsAsideWhatIsNotARegularFileWithinItsBound)
{
    for (const auto& path : homePaths()) {
        SCOPED_TRACE(path.name);
        // The control: a sound file reads as it was written, and nothing is set aside.
        path.save();
        EXPECT_EQ(path.read(), path.sound);
        auto file = path.file();
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(test::setAsideCopies(file.parent_path(), file.filename().string()).empty());

        for (const auto& odd : test::kOddFiles) {
            SCOPED_TRACE(odd.name);
            ASSERT_TRUE(test::makeOddFile(file, odd.kind, kOversizedBytes));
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

}
}
