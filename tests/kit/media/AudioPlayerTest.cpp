#include "support/Fixture.h"

#include "kit/media/AudioPlayer.h"
#include "kit/media/AudioSession.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace zun::test {
namespace {

// The most memory this process has held at once, in MiB.
long peakMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void putLe32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(value >> (8 * i));
}

void putLe16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value);
    out += static_cast<char>(value >> 8);
}

// A WAV file of 16-bit mono PCM at 8 kHz holding `samples` samples, whose RIFF and data
// sizes say what is given (the true sizes when none).
std::string wavFile(std::size_t samples, std::optional<std::uint32_t> dataSize, std::optional<std::uint32_t> riffSize)
{
    std::string body = "WAVEfmt ";
    putLe32(body, 16);
    putLe16(body, 1);
    putLe16(body, 1);
    putLe32(body, 8000);
    putLe32(body, 16000);
    putLe16(body, 2);
    putLe16(body, 16);
    body += "data";
    putLe32(body, dataSize.value_or(static_cast<std::uint32_t>(samples * 2)));
    body.append(samples * 2, '\x10');
    std::string file = "RIFF";
    putLe32(file, riffSize.value_or(static_cast<std::uint32_t>(body.size())));
    return file + body;
}

class AudioPlayerTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(kit::AudioSession::sharedInstance().setActive(true));
    }
    void TearDown() override
    {
        (void)kit::AudioSession::sharedInstance().setActive(false);
        Fixture::TearDown();
    }

    std::filesystem::path write(const std::string& bytes)
    {
        auto path = home() / "voice.wav";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// A recorder stopped abruptly leaves the data size at 0 or at its largest value, and the
// RIFF size likewise; the player then takes the samples up to the end of the file and
// never reserves what the header claims (4 GiB for the largest value). SDL also reads a
// file that begins at "WAVE", without the RIFF header, which is held to the same rule.
TEST_F(AudioPlayerTest, SizesThatClaimMoreThanTheFileHoldsPlayWhatIsThere)
{
    struct Case {
        const char* what;
        std::optional<std::uint32_t> dataSize;
        std::optional<std::uint32_t> riffSize;
        bool withoutRiffHeader = false;
    };
    for (const Case& c :
        { Case { "true sizes", std::nullopt, std::nullopt }, Case { "largest data size", 0xFFFFFFFFu, std::nullopt },
            Case { "largest data and RIFF sizes", 0xFFFFFFFFu, 0xFFFFFFFFu },
            Case { "data size past the end", 1'000'000u, std::nullopt },
            Case { "largest data size, no RIFF header", 0xFFFFFFFFu, std::nullopt, true } }) {
        SCOPED_TRACE(c.what);
        long before = peakMiB();
        std::string bytes = wavFile(4000, c.dataSize, c.riffSize);
        if (c.withoutRiffHeader)
            bytes.erase(0, 8);
        auto player = kit::AudioPlayer::create(write(bytes));
        ASSERT_TRUE(player) << player.error().message;
        EXPECT_DOUBLE_EQ((*player)->duration(), 0.5);
        EXPECT_EQ(kit::AudioPlayer::durationOfFile(home() / "voice.wav").value_or(-1), 0.5);
        EXPECT_LT(peakMiB() - before, 64);
    }
}

TEST_F(AudioPlayerTest, AFileThatIsNoWavIsAnError)
{
    for (const std::string& bytes : { std::string(), std::string("RIFF"), std::string("#!AMR\n") + std::string(40, 'x'),
             wavFile(0, std::nullopt, std::nullopt).substr(0, 20) }) {
        auto player = kit::AudioPlayer::create(write(bytes));
        EXPECT_FALSE(player);
    }
    EXPECT_FALSE(kit::AudioPlayer::create(home() / "missing.wav"));
}

}
}
