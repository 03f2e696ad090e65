#pragma once

// A 440 Hz tone (one second unless told) as a mono 8 kHz 16-bit WAV file: the voice tests
// encode it into AMR as the phone's recorder would.

#include "Common/AudioManager.h"
#include "kit/foundation/Directories.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zun::test {

inline std::string toneWav(double seconds = 1)
{
    std::string samples;
    auto count = static_cast<int>(std::lround(seconds * 8000));
    for (int i = 0; i < count; ++i) {
        auto value = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));
        samples += static_cast<char>(value & 0xff);
        samples += static_cast<char>((value >> 8) & 0xff);
    }
    auto le32 = [](std::uint32_t v) {
        return std::string { static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24) };
    };
    auto le16 = [](std::uint16_t v) { return std::string { static_cast<char>(v), static_cast<char>(v >> 8) }; };
    return "RIFF" + le32(static_cast<std::uint32_t>(36 + samples.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
        + le32(8000) + le32(16000) + le16(2) + le16(16) + "data" + le32(static_cast<std::uint32_t>(samples.size()))
        + samples;
}

// The AMR that the chat sends for a recording of the tone of that many seconds, made by the
// sender's own conversion; empty when it could not be made.
inline std::string recordedVoiceAmr(double seconds)
{
    auto wav = kit::Directories::tmp() / "recorded-tone.wav";
    if (!kit::writeFileAtomically(wav, toneWav(seconds)))
        return {};
    auto amr = AudioManager::amrDataForWavPath(wav).value_or("");
    std::error_code error;
    std::filesystem::remove(wav, error);
    return amr;
}

}
