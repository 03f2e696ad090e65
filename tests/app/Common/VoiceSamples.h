#pragma once
// Sound for the voice tests: a speech-like signal and the WAV file a recorder would
// write of it.

#include <cstdint>
#include <string>
#include <vector>

namespace zun::test {

// A voiced, speech-like sound at 8 kHz: a 120 Hz pulse train with a little breath noise
// through two formant resonators (700 Hz and 1200 Hz), under a slow swell.
std::vector<std::int16_t> speechLike(std::size_t count);

// A WAV file as a recorder writes it: the usual header, a "LIST" chunk before the
// samples, and a chunk after them that must not be read as sound.
std::string wavFile(const std::vector<std::int16_t>& samples, std::uint16_t channels = 1);

}
