#pragma once
// The AMR-NB speech codec (opencore-amr) for voice messages: 160 samples of 16-bit mono
// PCM at 8 kHz per 20 ms frame, encoded at 12.2 kbit/s without discontinuous transmission,
// and decoded from any mode. Frames are in the file storage format: one header byte that
// carries the mode, then the packed speech bits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kit {

class AmrCodec {
public:
    enum class Direction { Encode, Decode };

    static constexpr int kSampleRate = 8000;
    static constexpr std::size_t kSamplesPerFrame = 160;
    // The magic that opens a single-channel AMR-NB file.
    static constexpr std::string_view kFileMagic = "#!AMR\n";
    // Header byte plus payload of a 12.2 kbit/s frame, the largest frame of AMR-NB.
    static constexpr std::size_t kFrameBytes122 = 32;
    // Every frame, whatever its mode, holds 20 ms of sound.
    static constexpr int kFramesPerSecond = kSampleRate / static_cast<int>(kSamplesPerFrame);

    using Samples = std::array<std::int16_t, kSamplesPerFrame>;

    explicit AmrCodec(Direction direction);
    ~AmrCodec();
    AmrCodec(AmrCodec&& other) noexcept;
    AmrCodec& operator=(AmrCodec&& other) noexcept;
    AmrCodec(const AmrCodec&) = delete;
    AmrCodec& operator=(const AmrCodec&) = delete;

    // False when the codec state could not be made.
    [[nodiscard]] bool isValid() const { return m_state != nullptr; }

    // Size of a whole frame (header byte included) whose header byte is given; none for
    // the mode numbers that AMR-NB leaves undefined, since their size cannot be known.
    [[nodiscard]] static std::optional<std::size_t> frameSize(std::uint8_t header);
    // How many whole frames an AMR file (magic first) holds, counted by their header bytes
    // as a decoder reads them: up to the end, or to the first frame of an undefined mode or
    // cut short, where decoding stops too. None when the magic is missing. The length of a
    // voice, without decoding it.
    [[nodiscard]] static std::optional<std::size_t> countFrames(std::span<const std::uint8_t> file);

    // Encodes one frame at 12.2 kbit/s; the result is kFrameBytes122 bytes (empty when
    // this codec decodes).
    [[nodiscard]] std::vector<std::uint8_t> encode(const Samples& samples);
    // Decodes one whole frame (header byte first, frameSize() bytes); false when the
    // frame is incomplete or its mode is undefined, or when this codec encodes.
    bool decode(std::span<const std::uint8_t> frame, Samples& samples);

private:
    Direction m_direction;
    void* m_state = nullptr;
};

}
