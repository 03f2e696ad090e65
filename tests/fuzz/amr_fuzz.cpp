// An AMR voice as the chat receives it: the frames one by one through the decoder, then
// the whole file through the converter into the WAV that the voice store plays, and the
// WAV that comes out read back by the player's reader. A bad file ends the decoding
// with what came before it; nothing reads past a frame.

#include "Common/VoiceFileConverter.h"
#include "FuzzFiles.h"
#include "kit/media/AmrCodec.h"

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    // The frames as the converter walks them, but straight from memory, so that a frame
    // length the header lies about is caught at the exact byte.
    kit::AmrCodec decoder(kit::AmrCodec::Direction::Decode);
    kit::AmrCodec::Samples samples;
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto frameSize = kit::AmrCodec::frameSize(bytes[at]);
        if (!frameSize || *frameSize > bytes.size() - at)
            break;
        // A copy of exactly the frame's size, so that AddressSanitizer sees any read beyond it.
        std::vector<std::uint8_t> frame(bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + *frameSize));
        decoder.decode(frame, samples);
        at += *frameSize;
    }

    auto amr = fuzz::folder("amr") / "voice.amr";
    auto wav = fuzz::folder("amr") / "voice.wav";
    fuzz::write(amr, data, size);
    if (zun::VoiceFileConverter::convertAmrToWav(amr, wav)) {
        // What the converter writes must be a WAV that the player's reader takes.
        SDL_AudioSpec spec {};
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        if (!SDL_LoadWAV(wav.c_str(), &spec, &buffer, &length))
            __builtin_trap();
        SDL_FreeWAV(buffer);
    }
    std::error_code error;
    std::filesystem::remove(amr, error);
    std::filesystem::remove(wav, error);
    return 0;
}
