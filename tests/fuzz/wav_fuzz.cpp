// A WAV file as the voice store meets it: a recording read for sending (its chunks walked
// to the samples and encoded into AMR), and any voice file opened by the audio player
// (its reading of the file, then its length and time arithmetic).
// A bad file is refused or cut short; nothing reads past it.

#include "Common/VoiceFileConverter.h"
#include "kit/media/AudioPlayer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& folder()
{
    static const std::filesystem::path path = [] {
        auto made = std::filesystem::temp_directory_path() / ("zun-fuzz-wav-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return path;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto wav = folder() / "voice.wav";
    auto amr = folder() / "voice.amr";
    {
        std::ofstream out(wav, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)zun::VoiceFileConverter::convertWavToAmr(wav, amr);
    // The player's reading, without the output device, whose opening and closing would
    // take a tenth of a second each.
    if (auto duration = kit::AudioPlayer::durationOfFile(wav); duration && (!std::isfinite(*duration) || *duration < 0))
        __builtin_trap();
    std::error_code error;
    std::filesystem::remove(wav, error);
    std::filesystem::remove(amr, error);
    return 0;
}
