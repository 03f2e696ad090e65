// The voice store: saving, moving and deleting voice files by bare name, a received
// voice kept as WAV, and conversions that never share a temporary file.

#include "Common/AudioManager.h"
#include "Common/VoiceFileConverter.h"
#include "VoiceSamples.h"
#include "kit/foundation/Directories.h"
#include "support/Fixture.h"

#include <algorithm>

namespace zun {
namespace {

namespace fs = std::filesystem;

class AudioManagerTest : public test::Fixture {
protected:
    fs::path audioDirectory() { return kit::Directories::documents() / "audio"; }

    std::string amrOf(std::size_t samples)
    {
        auto wav = kit::Directories::tmp() / "source.wav";
        EXPECT_TRUE(kit::writeFileAtomically(wav, test::wavFile(test::speechLike(samples))));
        auto amr = AudioManager::amrDataForWavPath(wav);
        EXPECT_TRUE(amr.has_value());
        return amr.value_or("");
    }

    std::vector<std::string> filesIn(const fs::path& directory)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& entry : fs::directory_iterator(directory, ec))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }
};

TEST_F(AudioManagerTest, SavesMovesAndDeletesByBareName)
{
    EXPECT_FALSE(fs::exists(audioDirectory()));
    auto saved = AudioManager::saveAudioData("abc", "7_1400000000.amr");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, audioDirectory() / "7_1400000000.amr");
    EXPECT_EQ(kit::readFile(*saved), "abc");
    auto empty = AudioManager::saveAudioData({}, "empty.amr");
    ASSERT_TRUE(empty);
    EXPECT_EQ(fs::file_size(*empty), 0u);

    auto source = kit::Directories::tmp() / "x.wav";
    ASSERT_TRUE(kit::writeFileAtomically(source, "wave"));
    auto moved = AudioManager::saveAudiofromPath(source, "7_1400000000.wav");
    ASSERT_TRUE(moved);
    EXPECT_EQ(kit::readFile(*moved), "wave");
    EXPECT_FALSE(fs::exists(source));
    // A failed move reports no path, so that no message points at a missing file.
    EXPECT_FALSE(AudioManager::saveAudiofromPath(source, "again.wav"));
    EXPECT_FALSE(fs::exists(audioDirectory() / "again.wav"));

    AudioManager::deleteAudioWithName("7_1400000000.amr");
    AudioManager::deleteAudioWithName("");
    AudioManager::deleteAudioWithName("missing.wav");
    EXPECT_EQ(filesIn(audioDirectory()), (std::vector<std::string> { "7_1400000000.wav", "empty.amr" }));

    // Names that would reach outside the voice directory are refused.
    ASSERT_TRUE(kit::writeFileAtomically(kit::Directories::documents() / "keep", "x"));
    for (const std::string& name :
        std::vector<std::string> { "", ".", "..", "../keep", "a/b", std::string("a\0b", 3) }) {
        EXPECT_FALSE(AudioManager::saveAudioData("bad", name)) << name;
        EXPECT_FALSE(AudioManager::saveAudiofromPath(*moved, name)) << name;
        AudioManager::deleteAudioWithName(name);
    }
    EXPECT_EQ(kit::readFile(kit::Directories::documents() / "keep"), "x");
    EXPECT_TRUE(fs::exists(*moved));
}

TEST_F(AudioManagerTest, ReceivedVoiceIsKeptAsWavAndTheAmrRemoved)
{
    std::string amr = amrOf(24000);
    ASSERT_EQ(amr.size(), 4806u);
    auto name = AudioManager::saveReceivedAudio(amr, "123_1400000000.amr");
    ASSERT_EQ(name, "123_1400000000.wav");
    EXPECT_EQ(fs::file_size(audioDirectory() / *name), 48048u);
    EXPECT_EQ(filesIn(audioDirectory()), std::vector<std::string> { *name });
    EXPECT_TRUE(filesIn(kit::Directories::tmp()).size() == 1) << "only the source WAV stays in tmp";

    // The name parts of a peer are checked before a name is made (ChatWireMessage);
    // here only bare names are taken, and only playable voices are kept.
    struct Case {
        const char* name;
        std::string data, amrName;
    } refused[] = {
        { "not AMR", "garbage", "123_1400000001.amr" },
        { "empty download", "", "123_1400000002.amr" },
        { "no whole frame", "#!AMR\n", "123_1400000004.amr" },
        { "a frame cut short", amr.substr(0, 6 + 10), "123_1400000005.amr" },
        { "name with a path", amr, "../123_1400000003.amr" },
        { "name of a directory", amr, ".." },
        { "no name", amr, "" },
    };
    for (auto& c : refused)
        EXPECT_FALSE(AudioManager::saveReceivedAudio(c.data, c.amrName)) << c.name;
    EXPECT_EQ(filesIn(audioDirectory()), std::vector<std::string> { *name });
    EXPECT_EQ(filesIn(kit::Directories::tmp()).size(), 1u);
}

TEST_F(AudioManagerTest, ConversionsNeverTouchTheRecordingOrEachOther)
{
    std::string amr = amrOf(1600);
    auto recording = AudioManager::recordingPath();
    ASSERT_TRUE(kit::writeFileAtomically(recording, "recording in progress"));

    auto first = AudioManager::makeTemporaryPath(".wav");
    auto second = AudioManager::makeTemporaryPath(".wav");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_NE(*first, recording);
    EXPECT_EQ(first->extension(), ".wav");

    EXPECT_TRUE(AudioManager::saveReceivedAudio(amr, "5_1400000000.amr"));
    EXPECT_TRUE(AudioManager::saveReceivedAudio(amr, "6_1400000001.amr"));
    EXPECT_EQ(kit::readFile(recording), "recording in progress");
    EXPECT_EQ(filesIn(audioDirectory()), (std::vector<std::string> { "5_1400000000.wav", "6_1400000001.wav" }));
}

}
}
