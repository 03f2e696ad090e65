/*
 * Opens a media file with libavformat and copies each stream's parameters into a StreamProbe. It
 * then reads every packet once and adds the packet's key flag, hidden mark, digest and size to the
 * probe of its own stream. After the library closes the file, the whole file is read again as raw
 * bytes to find the movie header's time scale. MovieProbe keeps the streams in the file's order,
 * and video() and audio() return pointers into that vector.
 */
#pragma once
// Reads back what a movie or sound file holds, for the media tests: per stream its codec,
// profile, level, size, time base, duration, codec set-up bytes, packets (sizes, key flags,
// those an edit list hides, a digest of each) and the raw rotation matrix; and the movie's
// duration and its header's time scale. Header-only, so that every
// media test program can include it.

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace zun::test {

// durationSeconds stays 0 when the stream's duration is unknown, and displayMatrix stays empty
// when the stream carries no display matrix.
struct StreamProbe {
    bool video = false;
    std::string codec;
    int profile = 0;
    int level = 0;
    int width = 0;
    int height = 0;
    int timeBaseNum = 0;
    int timeBaseDen = 0;
    int sampleRate = 0;
    int channels = 0;
    double durationSeconds = 0;
    // The codec set-up bytes are kept in a std::string so that they can hold zero bytes and be
    // compared with ==.
    std::string extradata;
    // Holds one entry per packet in file order, true for packets marked as key frames;
    // longestKeyFrameGap reads it.
    std::vector<bool> keyFlags;
    // Packets that the file's edit list hides: decoded, never shown.
    int hiddenPackets = 0;
    // Per packet a digest of its bytes, in file order.
    std::vector<std::uint64_t> packetDigests;
    // This is the sum of all packet sizes; divided by durationSeconds it gives bitsPerSecond.
    std::int64_t totalBytes = 0;
    // Holds nine 32-bit values copied exactly as the stream stores them, with no conversion to an
    // angle.
    std::optional<std::array<std::int32_t, 9>> displayMatrix;

    // A zero duration yields 0 instead of a division by zero; for example, 1,000,000 bytes over 2
    // s give 8,000,000 / 2 = 4,000,000 bits per second.
    [[nodiscard]] double bitsPerSecond() const { return durationSeconds > 0 ? totalBytes * 8 / durationSeconds : 0; }
    [[nodiscard]] int longestKeyFrameGap() const;
};

struct MovieProbe {
    std::vector<StreamProbe> streams;
    double durationSeconds = 0;
    std::optional<std::uint32_t> movieTimeScale;
    [[nodiscard]] const StreamProbe* video() const;
    [[nodiscard]] const StreamProbe* audio() const;
};

// Measures the distance from one key packet to the next and treats the end of the list as the next
// key, so trailing packets count. Flags 1,0,0,1,0 give keys at 0 and 3 (gap 3), then 5 - 3 = 2 at
// the end, so the result is 3. With no key flag, last stays -1 and the result is the packet count
// plus one; an empty list gives 1.
inline int StreamProbe::longestKeyFrameGap() const
{
    int longest = 0;
    int last = -1;
    for (int i = 0; i < static_cast<int>(keyFlags.size()); ++i) {
        if (keyFlags[i]) {
            if (last >= 0)
                longest = std::max(longest, i - last);
            last = i;
        }
    }
    return std::max(longest, static_cast<int>(keyFlags.size()) - last);
}

// Returns the first stream marked video, or null; the pointer points into streams.
inline const StreamProbe* MovieProbe::video() const
{
    for (const auto& s : streams)
        if (s.video)
            return &s;
    return nullptr;
}

// Returns the first stream that is not video, whatever its type, or null.
inline const StreamProbe* MovieProbe::audio() const
{
    for (const auto& s : streams)
        if (!s.video)
            return &s;
    return nullptr;
}

// Returns nullopt when the file cannot be opened or its stream info cannot be found; in every
// other case the context is closed before the header scan.
inline std::optional<MovieProbe> probeMovie(const std::string& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    if (avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return std::nullopt;
    }
    MovieProbe probe;
    // Probes are pushed in stream index order, so packet->stream_index can index probe.streams
    // directly in the packet loop.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        StreamProbe s;
        s.video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        s.codec = avcodec_get_name(stream->codecpar->codec_id);
        s.profile = stream->codecpar->profile;
        s.level = stream->codecpar->level;
        s.width = stream->codecpar->width;
        s.height = stream->codecpar->height;
        s.timeBaseNum = stream->time_base.num;
        s.timeBaseDen = stream->time_base.den;
        s.sampleRate = stream->codecpar->sample_rate;
        s.channels = stream->codecpar->ch_layout.nb_channels;
        if (stream->codecpar->extradata)
            s.extradata.assign(reinterpret_cast<const char*>(stream->codecpar->extradata),
                static_cast<std::size_t>(stream->codecpar->extradata_size));
        // The stream duration counts time base units: 61 at 1/24 gives about 2.54 s.
        if (stream->duration != AV_NOPTS_VALUE)
            s.durationSeconds = stream->duration * av_q2d(stream->time_base);
        if (const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
            std::array<std::int32_t, 9> raw {};
            std::memcpy(raw.data(), matrix, sizeof raw);
            s.displayMatrix = raw;
        }
        probe.streams.push_back(s);
    }
    // One packet is reused for the whole file; it is unreferenced after each read and freed once
    // after the loop.
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        StreamProbe& s = probe.streams[packet->stream_index];
        // The masked flag bit converts to bool.
        s.keyFlags.push_back(packet->flags & AV_PKT_FLAG_KEY);
        if (packet->flags & AV_PKT_FLAG_DISCARD)
            ++s.hiddenPackets;
        // Each byte is folded in by XOR followed by a multiply, so the digest depends on byte
        // order as well as content, and equal packets give equal digests.
        std::uint64_t digest = 14695981039346656037ull;
        for (int i = 0; i < packet->size; ++i)
            digest = (digest ^ packet->data[i]) * 1099511628211ull;
        s.packetDigests.push_back(digest);
        s.totalBytes += packet->size;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // The container duration counts AV_TIME_BASE units, which are microseconds.
    if (context->duration != AV_NOPTS_VALUE)
        probe.durationSeconds = context->duration / double(AV_TIME_BASE);
    avformat_close_input(&context);

    // The movie header's time scale: "mvhd", version, flags, two times, then the scale.
    std::ifstream file(path, std::ios::binary);
    // Loads the entire file into memory.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (auto at = bytes.find("mvhd"); at != std::string::npos && at + 4 + 4 + 16 <= bytes.size()) {
        auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
        std::size_t base = at + 4;
        // Version 1 stores each of the two times in 8 bytes and other versions in 4 bytes, so the
        // scale starts at at + 24 for version 1 and at at + 16 for version 0.
        std::size_t scaleAt = byte(base) == 1 ? base + 4 + 16 : base + 4 + 8;
        // The four bytes are read as a big-endian 32-bit number.
        probe.movieTimeScale
            = byte(scaleAt) << 24 | byte(scaleAt + 1) << 16 | byte(scaleAt + 2) << 8 | byte(scaleAt + 3);
    }
    return probe;
}

}
