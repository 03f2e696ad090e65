#pragma once
// Converts voice messages between the phone's WAV files (16-bit mono PCM at 8 kHz) and
// the AMR-NB files that travel on the wire (12.2 kbit/s, no discontinuous transmission,
// "#!AMR\n" storage format). Conversions are synchronous and work on whole files, read and
// written through the home's door (kit/foundation/HomeFile.h): the result is written beside
// its name and takes it only when it is whole.

#include <filesystem>

namespace zun {

class VoiceFileConverter {
public:
    // Encodes the WAV file at wavPath into the AMR file at amrPath, one frame per 160
    // samples; a last part of fewer than 160 samples is dropped. True when at least one
    // frame was written; otherwise nothing new is left at amrPath.
    static bool convertWavToAmr(const std::filesystem::path& wavPath, const std::filesystem::path& amrPath);

    // Decodes the AMR file at amrPath into a WAV file at wavPath. Each frame is read by
    // its own header; a truncated or undefined frame ends the decoding cleanly with what
    // came before it. False, and nothing new at wavPath, when the file cannot be read or
    // does not begin with the AMR magic.
    static bool convertAmrToWav(const std::filesystem::path& amrPath, const std::filesystem::path& wavPath);
};

}
