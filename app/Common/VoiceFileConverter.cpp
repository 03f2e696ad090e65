#include "VoiceFileConverter.h"

#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/media/AmrCodec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <spanstream>
#include <string>
#include <system_error>

namespace zun {

namespace {

constexpr std::size_t kFrameSamples = kit::AmrCodec::kSamplesPerFrame;
constexpr std::uint32_t kFrameBytesPcm = kFrameSamples * 2;
// The header written before the samples: RIFF, WAVE, a 20-byte "fmt " chunk and "data".
constexpr std::uint32_t kWavHeaderBytes = 48;
// Voices are read whole; the longest one sent lasts a minute, under a megabyte as WAV.
constexpr std::uint64_t kMaxVoiceFileBytes = 16 << 20;

// The whole voice file, through the home's door: a FIFO or a device in its place is never
// waited on or read for ever.
std::optional<std::string> readVoiceFile(const std::filesystem::path& path)
{
    auto file = kit::readHomeFile(path, kMaxVoiceFileBytes);
    if (!file.isRead())
        return std::nullopt;
    return std::move(file.bytes);
}

std::uint32_t readLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t readLe16(const unsigned char* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

void putLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putLe16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

std::array<unsigned char, kWavHeaderBytes> wavHeader(std::uint32_t frames)
{
    std::array<unsigned char, kWavHeaderBytes> h {};
    std::uint32_t dataBytes = frames * kFrameBytesPcm;
    std::memcpy(h.data(), "RIFF", 4);
    putLe32(h.data() + 4, dataBytes + kWavHeaderBytes - 8);
    std::memcpy(h.data() + 8, "WAVE", 4);
    std::memcpy(h.data() + 12, "fmt ", 4);
    putLe32(h.data() + 16, 20);
    putLe16(h.data() + 20, 1); // PCM
    putLe16(h.data() + 22, 1); // one channel
    putLe32(h.data() + 24, kit::AmrCodec::kSampleRate);
    putLe32(h.data() + 28, kit::AmrCodec::kSampleRate * 2);
    putLe16(h.data() + 32, 2);
    putLe16(h.data() + 34, 16);
    // Four zero bytes complete the 20-byte format chunk that players of these files expect.
    std::memcpy(h.data() + 40, "data", 4);
    putLe32(h.data() + 44, dataBytes);
    return h;
}

// Positions the stream at the first sample of the WAV file and tells how many sample
// bytes follow (none: up to the end of the file). False when the file is not a RIFF WAVE
// file of 16-bit mono PCM at 8 kHz.
bool seekToSamples(std::istream& in, std::optional<std::uint64_t>& dataBytes)
{
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    for (;;) {
        unsigned char chunk[8];
        if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk))
            return false;
        std::uint32_t size = readLe32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            // A recorder that was stopped abruptly leaves 0 or the largest value here; the
            // samples then run to the end of the file.
            if (size != 0 && size != std::numeric_limits<std::uint32_t>::max())
                dataBytes = size;
            return true;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return false;
            unsigned char fmt[16];
            if (!in.read(reinterpret_cast<char*>(fmt), sizeof fmt))
                return false;
            std::uint16_t format = readLe16(fmt);
            bool pcm = format == 1 || format == 0xfffe;
            if (!pcm || readLe16(fmt + 2) != 1 || readLe32(fmt + 4) != std::uint32_t(kit::AmrCodec::kSampleRate)
                || readLe16(fmt + 14) != 16) {
                kit::log("voice: the WAV file is not 16-bit mono PCM at 8 kHz");
                return false;
            }
            size -= 16;
        }
        // Chunks are padded to an even size.
        in.seekg(std::streamoff(size) + (size & 1), std::ios::cur);
        if (!in)
            return false;
    }
}

}

bool VoiceFileConverter::convertWavToAmr(const std::filesystem::path& wavPath, const std::filesystem::path& amrPath)
{
    auto wav = readVoiceFile(wavPath);
    if (!wav)
        return false;
    std::ispanstream in(std::span<const char>(wav->data(), wav->size()));
    std::optional<std::uint64_t> dataBytes;
    if (!seekToSamples(in, dataBytes))
        return false;
    kit::AmrCodec encoder(kit::AmrCodec::Direction::Encode);
    if (!encoder.isValid())
        return false;
    auto out = kit::HomeFileWriter::create(amrPath, kit::HomeFileWriter::Durability::Disposable);
    if (!out.write(kit::AmrCodec::kFileMagic))
        return false;

    std::uint64_t frames = 0;
    std::uint64_t remaining = dataBytes.value_or(std::numeric_limits<std::uint64_t>::max());
    unsigned char pcm[kFrameBytesPcm];
    kit::AmrCodec::Samples samples;
    while (remaining >= kFrameBytesPcm && in.read(reinterpret_cast<char*>(pcm), sizeof pcm)) {
        remaining -= kFrameBytesPcm;
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            samples[i] = static_cast<std::int16_t>(readLe16(pcm + 2 * i));
        auto frame = encoder.encode(samples);
        if (frame.empty())
            break;
        if (!out.write(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size())))
            return false;
        ++frames;
    }
    // Without one frame there is no voice: nothing takes the name.
    return frames > 0 && out.commit();
}

bool VoiceFileConverter::convertAmrToWav(const std::filesystem::path& amrPath, const std::filesystem::path& wavPath)
{
    auto amr = readVoiceFile(amrPath);
    if (!amr)
        return false;
    std::ispanstream in(std::span<const char>(amr->data(), amr->size()));
    char magic[kit::AmrCodec::kFileMagic.size()];
    if (!in.read(magic, sizeof magic) || std::string_view(magic, sizeof magic) != kit::AmrCodec::kFileMagic)
        return false;
    kit::AmrCodec decoder(kit::AmrCodec::Direction::Decode);
    if (!decoder.isValid())
        return false;
    auto out = kit::HomeFileWriter::create(wavPath, kit::HomeFileWriter::Durability::Disposable);
    // The header is written again with the real sizes once the frames are counted.
    auto header = wavHeader(0);
    if (!out.write(std::string_view(reinterpret_cast<const char*>(header.data()), header.size())))
        return false;

    // The sizes in a WAV header are 32-bit; decoding stops before they would overflow.
    constexpr std::uint64_t kMaxFrames = (std::numeric_limits<std::uint32_t>::max() - kWavHeaderBytes) / kFrameBytesPcm;
    std::uint64_t frames = 0;
    std::array<std::uint8_t, 64> frame;
    kit::AmrCodec::Samples samples;
    unsigned char pcm[kFrameBytesPcm];
    while (frames < kMaxFrames && in.read(reinterpret_cast<char*>(frame.data()), 1)) {
        auto size = kit::AmrCodec::frameSize(frame[0]);
        if (!size) {
            kit::log("voice: AMR frame of an undefined mode; decoding stops after ", frames, " frames");
            break;
        }
        if (*size > 1 && !in.read(reinterpret_cast<char*>(frame.data() + 1), std::streamsize(*size - 1))) {
            kit::log("voice: truncated AMR frame; decoding stops after ", frames, " frames");
            break;
        }
        if (!decoder.decode(std::span(frame.data(), *size), samples))
            break;
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            putLe16(pcm + 2 * i, static_cast<std::uint16_t>(samples[i]));
        if (!out.write(std::string_view(reinterpret_cast<const char*>(pcm), sizeof pcm)))
            return false;
        ++frames;
    }
    header = wavHeader(static_cast<std::uint32_t>(frames));
    return out.writeAt(0, std::string_view(reinterpret_cast<const char*>(header.data()), header.size()))
        && out.commit();
}

}
