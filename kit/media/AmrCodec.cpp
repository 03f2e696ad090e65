#include "kit/media/AmrCodec.h"

#include <algorithm>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <utility>

namespace kit {

namespace {

// Payload bytes of each frame type of AMR-NB, header byte excluded: the eight speech
// modes, the comfort-noise frame, then the types that AMR-NB does not define (marked
// with a size that cannot occur), and the empty "no data" frame.
constexpr int kUndefined = -1;
constexpr int kPayloadBytes[16]
    = { 12, 13, 15, 17, 19, 20, 26, 31, 5, kUndefined, kUndefined, kUndefined, kUndefined, kUndefined, kUndefined, 0 };

}

AmrCodec::AmrCodec(Direction direction)
    : m_direction(direction)
{
    // Discontinuous transmission stays off so that every 20 ms of a recording becomes a
    // full speech frame, which the receiving side and the duration shown rely on.
    m_state = direction == Direction::Encode ? Encoder_Interface_init(0) : Decoder_Interface_init();
}

AmrCodec::~AmrCodec()
{
    if (!m_state)
        return;
    if (m_direction == Direction::Encode)
        Encoder_Interface_exit(m_state);
    else
        Decoder_Interface_exit(m_state);
}

AmrCodec::AmrCodec(AmrCodec&& other) noexcept
    : m_direction(other.m_direction)
    , m_state(std::exchange(other.m_state, nullptr))
{
}

AmrCodec& AmrCodec::operator=(AmrCodec&& other) noexcept
{
    if (this != &other) {
        AmrCodec old(std::move(*this));
        m_direction = other.m_direction;
        m_state = std::exchange(other.m_state, nullptr);
    }
    return *this;
}

std::optional<std::size_t> AmrCodec::frameSize(std::uint8_t header)
{
    int payload = kPayloadBytes[(header >> 3) & 0x0f];
    if (payload == kUndefined)
        return std::nullopt;
    return static_cast<std::size_t>(payload) + 1;
}

std::optional<std::size_t> AmrCodec::countFrames(std::span<const std::uint8_t> file)
{
    if (file.size() < kFileMagic.size() || !std::equal(kFileMagic.begin(), kFileMagic.end(), file.begin()))
        return std::nullopt;
    std::size_t frames = 0;
    for (std::size_t at = kFileMagic.size(); at < file.size(); ++frames) {
        auto size = frameSize(file[at]);
        if (!size || file.size() - at < *size)
            break;
        at += *size;
    }
    return frames;
}

std::vector<std::uint8_t> AmrCodec::encode(const Samples& samples)
{
    if (!m_state || m_direction != Direction::Encode)
        return {};
    // Large enough for the biggest frame the encoder can produce.
    std::vector<std::uint8_t> out(64);
    int written = Encoder_Interface_Encode(m_state, MR122, samples.data(), out.data(), 0);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

bool AmrCodec::decode(std::span<const std::uint8_t> frame, Samples& samples)
{
    if (!m_state || m_direction != Direction::Decode || frame.empty())
        return false;
    auto size = frameSize(frame[0]);
    if (!size || frame.size() < *size)
        return false;
    Decoder_Interface_Decode(m_state, frame.data(), samples.data(), 0);
    return true;
}

}
