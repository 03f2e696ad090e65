// A WAV file as the voice store meets it: a recording read for sending (its chunks walked
// to the samples and encoded into AMR), and any voice file opened by the audio player
// (its reading of the file, then its length and time arithmetic).
// A bad file is refused or cut short; nothing reads past it.

#include "Common/VoiceFileConverter.h"
#include "FuzzFiles.h"
#include "kit/media/AudioPlayer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto wav = fuzz::folder("wav") / "voice.wav";
    auto amr = fuzz::folder("wav") / "voice.amr";
    fuzz::write(wav, data, size);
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
