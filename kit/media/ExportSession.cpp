#include "kit/media/ExportSession.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/media/FFmpegSupport.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace kit {

using namespace ffmpeg;

namespace {

constexpr AVRational kVideoTimeBase { 1, 90000 };
// The sound of a re-encoded movie: AAC at 44.1 kHz, as the platform's quality presets give.
constexpr int kSoundRate = 44100;

// Reads the segments of one composition track in order and hands out packets whose times
// are already mapped into the composition, in the output stream's time base.
class TrackPump {
public:
    TrackPump(std::vector<CompositionSegment> segments, AVStream* output)
        : m_segments(std::move(segments))
        , m_output(output)
    {
    }
    virtual ~TrackPump() = default;

    // The next packet in output time; false at the end. An error ends the export.
    virtual Result<bool> next(AVPacket* packet) = 0;

protected:
    // Opens the segment `m_segment` and positions it at its start.
    Result<bool> openSegment()
    {
        m_input.reset();
        if (m_segment >= m_segments.size())
            return false;
        const CompositionSegment& segment = m_segments[m_segment];
        auto input = openInput(segment.path.string());
        if (!input)
            return std::unexpected(input.error());
        m_input = std::move(*input);
        if (segment.streamIndex >= static_cast<int>(m_input->nb_streams))
            return fail("export", 2, "the source track is gone");
        m_source = m_input->streams[segment.streamIndex];
        m_keyFrameRead = false;
        if (segment.sourceStart > 0) {
            auto at = static_cast<std::int64_t>(segment.sourceStart / av_q2d(m_source->time_base));
            av_seek_frame(m_input.get(), segment.streamIndex, at, AVSEEK_FLAG_BACKWARD);
        }
        return true;
    }

    // Which packets before a segment's start a read keeps.
    enum class Before {
        // All of them: decoding pumps need them to reach the first kept picture.
        Keep,
        // None: a pump that copies packets of a segment cut out of the middle of its
        // source drops what begins before it, as nothing decodes it into the kept part.
        Drop,
        // A lead-in: the picture from the last key frame before the start, the sound from
        // the packet that holds the start. They are written before the composition's time
        // zero, where the file's edit list hides them.
        LeadIn,
    };

    // Reads the next packet of the current segment's stream; false at the segment's end.
    // The segment ends at the first packet that shows at or after its end, or, when
    // `endByDecodeTime`, at the first one decoded at or after it: a source that reorders
    // its frames needs the later pictures its last kept ones refer to.
    Result<bool> readSource(AVPacket* packet, Before before = Before::Keep, bool endByDecodeTime = false)
    {
        const CompositionSegment& segment = m_segments[m_segment];
        double timeBase = av_q2d(m_source->time_base);
        while (true) {
            int rc = av_read_frame(m_input.get(), packet);
            if (rc == AVERROR_EOF)
                return false;
            if (rc < 0)
                return failure("cannot read " + segment.path.string(), rc);
            if (packet->stream_index != segment.streamIndex) {
                av_packet_unref(packet);
                continue;
            }
            std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            double seconds = ts == AV_NOPTS_VALUE ? 0 : ts * timeBase;
            std::int64_t endTs = endByDecodeTime && packet->dts != AV_NOPTS_VALUE ? packet->dts : ts;
            double endSeconds = endTs == AV_NOPTS_VALUE ? 0 : endTs * timeBase;
            if (endSeconds >= segment.sourceStart + segment.sourceDuration - 1e-6) {
                av_packet_unref(packet);
                return false;
            }
            bool early = segment.sourceStart > 0 && seconds < segment.sourceStart - 1e-6;
            bool dropped = false;
            if (before == Before::Drop)
                dropped = early;
            else if (before == Before::LeadIn && m_source->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                dropped = !m_keyFrameRead && !(packet->flags & AV_PKT_FLAG_KEY);
            else if (before == Before::LeadIn)
                dropped = early && seconds + packet->duration * timeBase <= segment.sourceStart + 1e-6;
            if (dropped) {
                av_packet_unref(packet);
                continue;
            }
            if (packet->flags & AV_PKT_FLAG_KEY)
                m_keyFrameRead = true;
            return true;
        }
    }

    // Source seconds to composition seconds for the current segment.
    [[nodiscard]] double mapSeconds(double sourceSeconds) const
    {
        const CompositionSegment& segment = m_segments[m_segment];
        double factor = segment.sourceDuration > 0 ? segment.targetDuration / segment.sourceDuration : 1;
        return segment.targetStart + (sourceSeconds - segment.sourceStart) * factor;
    }
    [[nodiscard]] double segmentFactor() const
    {
        const CompositionSegment& segment = m_segments[m_segment];
        return segment.sourceDuration > 0 ? segment.targetDuration / segment.sourceDuration : 1;
    }

    // Opens the decoder of the current segment's stream (the pumps that re-encode).
    Result<void> openDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(m_source->codecpar->codec_id);
        if (!codec)
            return fail("export", 3, "no decoder for the track");
        m_decoder.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(m_decoder.get(), m_source->codecpar);
        m_decoder->pkt_timebase = m_source->time_base;
        if (int rc = avcodec_open2(m_decoder.get(), codec, nullptr); rc < 0)
            return failure("cannot open the decoder", rc);
        return {};
    }

    // The next decoded frame of the current segment: true with a frame, false once the
    // segment is spent, when its decoder is closed and the next segment is due.
    Result<bool> decodeFrame(AVFrame* frame)
    {
        if (!m_sourcePacket)
            m_sourcePacket.reset(av_packet_alloc());
        while (true) {
            int rc = avcodec_receive_frame(m_decoder.get(), frame);
            if (rc == 0)
                return true;
            if (rc == AVERROR_EOF) {
                m_decoder.reset();
                ++m_segment;
                m_input.reset();
                return false;
            }
            if (rc != AVERROR(EAGAIN))
                return failure("decoding failed", rc);
            auto read = readSource(m_sourcePacket.get());
            if (!read)
                return std::unexpected(read.error());
            rc = avcodec_send_packet(m_decoder.get(), *read ? m_sourcePacket.get() : nullptr);
            av_packet_unref(m_sourcePacket.get());
            if (rc < 0 && rc != AVERROR_EOF)
                return failure("decoding failed", rc);
        }
    }

    std::vector<CompositionSegment> m_segments;
    AVStream* m_output;
    std::size_t m_segment = 0;
    InputPtr m_input;
    AVStream* m_source = nullptr;
    CodecPtr m_decoder;
    PacketPtr m_sourcePacket;
    // Whether the current segment has handed out a key frame yet.
    bool m_keyFrameRead = false;
};

// Carries the packets over unchanged, only their times mapped. With a lead-in, the first
// segment's packets from before its start are carried too, at negative times (see
// Before::LeadIn), and the last segment of a source that reorders its frames ends by
// decoding time. A packet is never stated to play past its segment's end.
class CopyPump final : public TrackPump {
public:
    CopyPump(std::vector<CompositionSegment> segments, AVStream* output, bool leadIn)
        : TrackPump(std::move(segments), output)
        , m_leadIn(leadIn)
    {
    }

    Result<bool> next(AVPacket* packet) override
    {
        while (true) {
            if (!m_input) {
                auto opened = openSegment();
                if (!opened || !*opened)
                    return opened;
            }
            bool leadIn = m_leadIn && m_segment == 0;
            bool reorders = m_source->codecpar->video_delay > 0;
            auto read = readSource(packet, leadIn ? Before::LeadIn : Before::Drop,
                m_leadIn && reorders && m_segment + 1 == m_segments.size());
            if (!read)
                return read;
            if (!*read) {
                ++m_segment;
                m_input.reset();
                continue;
            }
            AVRational in = m_source->time_base;
            AVRational out = m_output->time_base;
            auto map = [&](std::int64_t ts) {
                return static_cast<std::int64_t>(std::llround(mapSeconds(ts * av_q2d(in)) / av_q2d(out)));
            };
            std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? map(packet->pts) : AV_NOPTS_VALUE;
            std::int64_t dts = packet->dts != AV_NOPTS_VALUE ? map(packet->dts) : pts;
            if (dts != AV_NOPTS_VALUE && dts <= m_lastDts)
                dts = m_lastDts + 1;
            if (pts != AV_NOPTS_VALUE && pts < dts)
                pts = dts;
            m_lastDts = dts;
            packet->pts = pts;
            packet->dts = dts;
            packet->duration = static_cast<std::int64_t>(
                std::llround(packet->duration * av_q2d(in) * segmentFactor() / av_q2d(out)));
            const CompositionSegment& segment = m_segments[m_segment];
            auto end
                = static_cast<std::int64_t>(std::llround((segment.targetStart + segment.targetDuration) / av_q2d(out)));
            if (pts != AV_NOPTS_VALUE && pts < end && pts + packet->duration > end)
                packet->duration = end - pts;
            packet->stream_index = m_output->index;
            packet->pos = -1;
            return true;
        }
    }

private:
    bool m_leadIn;
    std::int64_t m_lastDts = std::numeric_limits<std::int64_t>::min();
};

// Decodes the picture, scales it to the output size and encodes it again with H.264.
class TranscodePump final : public TrackPump {
public:
    TranscodePump(std::vector<CompositionSegment> segments, AVStream* output, AVCodecContext* encoder)
        : TrackPump(std::move(segments), output)
        , m_encoder(encoder)
        , m_frame(av_frame_alloc())
        , m_scaled(av_frame_alloc())
    {
    }
    ~TranscodePump() override { sws_freeContext(m_scaler); }

    Result<bool> next(AVPacket* packet) override
    {
        while (true) {
            int rc = avcodec_receive_packet(m_encoder, packet);
            if (rc == 0) {
                packet->stream_index = m_output->index;
                // Without B-frames packets leave in the order the frames went in.
                if (!m_durations.empty()) {
                    if (packet->duration <= 0)
                        packet->duration = m_durations.front();
                    m_durations.pop_front();
                }
                av_packet_rescale_ts(packet, m_encoder->time_base, m_output->time_base);
                return true;
            }
            if (rc == AVERROR_EOF)
                return false;
            if (rc != AVERROR(EAGAIN))
                return failure("encoding failed", rc);
            if (auto fed = feedEncoder(); !fed)
                return std::unexpected(fed.error());
        }
    }

private:
    Result<void> feedEncoder()
    {
        while (true) {
            if (m_decoder) {
                auto decoded = decodeFrame(m_frame.get());
                if (!decoded)
                    return std::unexpected(decoded.error());
                if (*decoded)
                    return encodeFrame();
                continue;
            }
            auto opened = openSegment();
            if (!opened)
                return std::unexpected(opened.error());
            if (!*opened) {
                if (m_flushed)
                    return {};
                m_flushed = true;
                if (int rc = avcodec_send_frame(m_encoder, nullptr); rc < 0)
                    return failure("cannot drain the encoder", rc);
                return {};
            }
            if (auto decoder = openDecoder(); !decoder)
                return decoder;
        }
    }

    Result<void> encodeFrame()
    {
        std::int64_t ts = m_frame->best_effort_timestamp;
        double seconds = mapSeconds(ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(m_source->time_base));
        auto pts = static_cast<std::int64_t>(std::llround(seconds / av_q2d(m_encoder->time_base)));
        if (seconds < -1e-6 || pts <= m_lastPts) {
            av_frame_unref(m_frame.get());
            return {};
        }
        m_scaler = sws_getCachedContext(m_scaler, m_frame->width, m_frame->height,
            static_cast<AVPixelFormat>(m_frame->format), m_encoder->width, m_encoder->height, m_encoder->pix_fmt,
            SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_scaler)
            return fail("export", 4, "cannot scale the picture");
        av_frame_unref(m_scaled.get());
        m_scaled->format = m_encoder->pix_fmt;
        m_scaled->width = m_encoder->width;
        m_scaled->height = m_encoder->height;
        if (int rc = av_frame_get_buffer(m_scaled.get(), 0); rc < 0)
            return failure("cannot allocate a frame", rc);
        sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_frame->height, m_scaled->data, m_scaled->linesize);
        m_scaled->pts = pts;
        m_lastPts = pts;
        m_durations.push_back(std::llround(
            m_frame->pkt_duration * av_q2d(m_source->time_base) * segmentFactor() / av_q2d(m_encoder->time_base)));
        av_frame_unref(m_frame.get());
        if (int rc = avcodec_send_frame(m_encoder, m_scaled.get()); rc < 0)
            return failure("the encoder refused a frame", rc);
        return {};
    }

    AVCodecContext* m_encoder;
    FramePtr m_frame;
    FramePtr m_scaled;
    SwsContext* m_scaler = nullptr;
    std::int64_t m_lastPts = std::numeric_limits<std::int64_t>::min();
    std::deque<std::int64_t> m_durations;
    bool m_flushed = false;
};

// Decodes the sound, resamples it to 44.1 kHz planar float with the source's channel count
// and encodes it as AAC. The kept part of each segment is cut to the sample, and a segment
// that starts later than the sound so far is preceded by silence, so that the sound stays
// where the composition puts it.
class SoundEncodePump final : public TrackPump {
public:
    SoundEncodePump(std::vector<CompositionSegment> segments, AVStream* output, AVCodecContext* encoder)
        : TrackPump(std::move(segments), output)
        , m_encoder(encoder)
        , m_frame(av_frame_alloc())
        , m_fifo(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, encoder->frame_size))
    {
    }
    ~SoundEncodePump() override
    {
        swr_free(&m_resampler);
        if (m_fifo)
            av_audio_fifo_free(m_fifo);
    }

    Result<bool> next(AVPacket* packet) override
    {
        if (!m_fifo)
            return fail("export", 8, "cannot buffer the sound");
        while (true) {
            int rc = avcodec_receive_packet(m_encoder, packet);
            if (rc == 0) {
                packet->stream_index = m_output->index;
                av_packet_rescale_ts(packet, m_encoder->time_base, m_output->time_base);
                return true;
            }
            if (rc == AVERROR_EOF)
                return false;
            if (rc != AVERROR(EAGAIN))
                return failure("encoding the sound failed", rc);
            if (auto fed = feedEncoder(); !fed)
                return std::unexpected(fed.error());
        }
    }

private:
    Result<void> feedEncoder()
    {
        while (true) {
            if (av_audio_fifo_size(m_fifo) >= m_encoder->frame_size)
                return sendFrame(m_encoder->frame_size);
            if (m_sourceEnded) {
                // The last frame may be short; then the encoder is drained.
                if (int left = av_audio_fifo_size(m_fifo); left > 0)
                    return sendFrame(left);
                if (int rc = avcodec_send_frame(m_encoder, nullptr); rc < 0 && rc != AVERROR_EOF)
                    return failure("cannot drain the sound encoder", rc);
                return {};
            }
            if (auto decoded = decodeMore(); !decoded)
                return decoded;
        }
    }

    // Moves at least some samples into the FIFO, or marks the source as ended.
    Result<void> decodeMore()
    {
        while (true) {
            if (m_decoder) {
                auto decoded = decodeFrame(m_frame.get());
                if (!decoded)
                    return std::unexpected(decoded.error());
                if (!*decoded)
                    continue;
                auto kept = keepFrame();
                av_frame_unref(m_frame.get());
                return kept;
            }
            auto opened = openSegment();
            if (!opened)
                return std::unexpected(opened.error());
            if (!*opened)
                return flushResampler();
            if (auto decoder = openDecoder(); !decoder)
                return decoder;
            const CompositionSegment& segment = m_segments[m_segment];
            auto start = static_cast<std::int64_t>(std::llround(segment.targetStart * kSoundRate));
            if (auto padded = padTo(start); !padded)
                return padded;
        }
    }

    // Resamples the part of the decoded frame that lies inside the segment into the FIFO.
    Result<void> keepFrame()
    {
        const CompositionSegment& segment = m_segments[m_segment];
        int rate = m_frame->sample_rate > 0 ? m_frame->sample_rate : 1;
        std::int64_t ts = m_frame->best_effort_timestamp;
        double start = ts == AV_NOPTS_VALUE ? segment.sourceStart : ts * av_q2d(m_source->time_base);
        double end = segment.sourceStart + segment.sourceDuration;
        auto skip
            = std::clamp<std::int64_t>(std::llround((segment.sourceStart - start) * rate), 0, m_frame->nb_samples);
        auto keep = std::clamp<std::int64_t>(std::llround((end - start) * rate), 0, m_frame->nb_samples) - skip;
        if (keep <= 0)
            return {};
        if (!m_resampler) {
            int rc = swr_alloc_set_opts2(&m_resampler, &m_encoder->ch_layout, m_encoder->sample_fmt, kSoundRate,
                &m_frame->ch_layout, static_cast<AVSampleFormat>(m_frame->format), rate, 0, nullptr);
            if (rc < 0 || (rc = swr_init(m_resampler)) < 0)
                return failure("cannot resample the sound", rc);
        }
        auto format = static_cast<AVSampleFormat>(m_frame->format);
        int channels = m_frame->ch_layout.nb_channels;
        int bytes = av_get_bytes_per_sample(format);
        bool planar = av_sample_fmt_is_planar(format) != 0;
        std::vector<const std::uint8_t*> in(planar ? channels : 1);
        for (std::size_t c = 0; c < in.size(); ++c)
            in[c] = m_frame->extended_data[c] + skip * bytes * (planar ? 1 : channels);
        return resample(in.data(), static_cast<int>(keep));
    }

    Result<void> flushResampler()
    {
        m_sourceEnded = true;
        return m_resampler ? resample(nullptr, 0) : Result<void> {};
    }

    Result<void> resample(const std::uint8_t** in, int count)
    {
        int room = swr_get_out_samples(m_resampler, count);
        if (room <= 0)
            return {};
        std::uint8_t** out = nullptr;
        if (int rc = av_samples_alloc_array_and_samples(
                &out, nullptr, m_encoder->ch_layout.nb_channels, room, m_encoder->sample_fmt, 0);
            rc < 0)
            return failure("cannot allocate sound samples", rc);
        int made = swr_convert(m_resampler, out, room, in, count);
        Result<void> result;
        if (made < 0)
            result = failure("cannot resample the sound", made);
        else if (made > 0 && av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(out), made) < made)
            result = fail("export", 8, "cannot buffer the sound");
        else
            m_queued += made;
        av_freep(&out[0]);
        av_freep(&out);
        return result;
    }

    // Writes silence until the sound reaches `position` (in output samples).
    Result<void> padTo(std::int64_t position)
    {
        std::int64_t missing = position - m_queued - (m_resampler ? swr_get_delay(m_resampler, kSoundRate) : 0);
        if (missing <= 0)
            return {};
        std::uint8_t** silence = nullptr;
        if (int rc = av_samples_alloc_array_and_samples(&silence, nullptr, m_encoder->ch_layout.nb_channels,
                static_cast<int>(missing), m_encoder->sample_fmt, 0);
            rc < 0)
            return failure("cannot allocate sound samples", rc);
        av_samples_set_silence(
            silence, 0, static_cast<int>(missing), m_encoder->ch_layout.nb_channels, m_encoder->sample_fmt);
        Result<void> result;
        if (av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(silence), static_cast<int>(missing)) < missing)
            result = fail("export", 8, "cannot buffer the sound");
        else
            m_queued += missing;
        av_freep(&silence[0]);
        av_freep(&silence);
        return result;
    }

    Result<void> sendFrame(int count)
    {
        FramePtr frame(av_frame_alloc());
        frame->nb_samples = count;
        frame->format = m_encoder->sample_fmt;
        frame->sample_rate = kSoundRate;
        if (int rc = av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout); rc < 0)
            return failure("cannot describe the sound", rc);
        if (int rc = av_frame_get_buffer(frame.get(), 0); rc < 0)
            return failure("cannot allocate a sound frame", rc);
        if (av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(frame->data), count) < count)
            return fail("export", 8, "cannot read the buffered sound");
        frame->pts = m_encoded;
        m_encoded += count;
        if (int rc = avcodec_send_frame(m_encoder, frame.get()); rc < 0)
            return failure("the sound encoder refused a frame", rc);
        return {};
    }

    AVCodecContext* m_encoder;
    FramePtr m_frame;
    AVAudioFifo* m_fifo;
    SwrContext* m_resampler = nullptr;
    std::int64_t m_queued = 0;
    std::int64_t m_encoded = 0;
    bool m_sourceEnded = false;
};

// The size the 640 x 480 preset gives a picture: it fits in 640 x 480 (or 480 x 640 for a
// portrait picture) keeping its aspect, with even sides; a smaller picture keeps its size.
std::pair<int, int> fitSize(int width, int height)
{
    int boxW = width >= height ? 640 : 480;
    int boxH = width >= height ? 480 : 640;
    if (width <= boxW && height <= boxH)
        return { width, height };
    double scale = std::min(static_cast<double>(boxW) / width, static_cast<double>(boxH) / height);
    int w = std::max(2, static_cast<int>(width * scale) & ~1);
    int h = std::max(2, static_cast<int>(height * scale) & ~1);
    return { w, h };
}

// The segments of a picture track as a copy can carry them, or none when a copy would
// start with pictures that cannot be decoded: a segment cut out of the middle of its source
// must begin on a key frame (within half a frame, where it then begins exactly), and its
// source must not reorder its frames, whose references a cut would tear apart. A first
// segment with a lead-in may begin anywhere.
Result<std::optional<std::vector<CompositionSegment>>> copyableSegments(const CompositionTrack& track, bool leadIn)
{
    std::vector<CompositionSegment> segments = track.segments();
    for (CompositionSegment& segment : segments) {
        if (segment.sourceStart <= 1e-6 || (leadIn && &segment == &segments.front()))
            continue;
        auto input = openInput(segment.path.string());
        if (!input)
            return std::unexpected(input.error());
        if (segment.streamIndex >= static_cast<int>((*input)->nb_streams))
            return fail("export", 2, "the source track is gone");
        AVStream* source = (*input)->streams[segment.streamIndex];
        if (source->codecpar->video_delay > 0)
            return std::nullopt;
        double frame = source->avg_frame_rate.num > 0 ? 1 / av_q2d(source->avg_frame_rate) : 1.0 / 24;
        double timeBase = av_q2d(source->time_base);
        // A key frame just after the cut point counts as well, so look half a frame later.
        auto at = static_cast<std::int64_t>((segment.sourceStart + frame / 2) / timeBase);
        if (av_seek_frame(input->get(), segment.streamIndex, at, AVSEEK_FLAG_BACKWARD) < 0)
            return std::nullopt;
        PacketPtr packet(av_packet_alloc());
        std::optional<double> keyTime;
        while (av_read_frame(input->get(), packet.get()) >= 0) {
            bool mine = packet->stream_index == segment.streamIndex;
            bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            av_packet_unref(packet.get());
            if (!mine)
                continue;
            if (key && ts != AV_NOPTS_VALUE)
                keyTime = ts * timeBase;
            break;
        }
        if (!keyTime || std::abs(*keyTime - segment.sourceStart) > frame / 2 + 1e-6)
            return std::nullopt;
        double shift = segment.sourceStart - *keyTime;
        segment.sourceStart = *keyTime;
        segment.sourceDuration += shift;
        segment.targetDuration += shift;
    }
    return segments;
}

// The AAC encoder for `channels` channels (one or two; more are mixed down to two).
Result<CodecPtr> openSoundEncoder(int channels, int formatFlags)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return fail("export", 3, "the AAC encoder is missing");
    CodecPtr encoder(avcodec_alloc_context3(codec));
    channels = std::clamp(channels, 1, 2);
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = kSoundRate;
    encoder->time_base = { 1, kSoundRate };
    encoder->bit_rate = 64'000 * channels;
    if (formatFlags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(encoder.get(), codec, nullptr); rc < 0)
        return failure("the AAC encoder refused its settings", rc);
    return encoder;
}

}

std::shared_ptr<ExportSession> ExportSession::create(MutableComposition composition, const std::string& preset)
{
    if (preset != kExportPresetHighestQuality && preset != kExportPreset640x480 && preset != kExportPresetPassthrough)
        return nullptr;
    return SharedFactory::make<ExportSession>(std::move(composition), preset);
}

ExportSession::ExportSession(MutableComposition composition, std::string preset)
    : m_composition(std::move(composition))
    , m_preset(std::move(preset))
{
}

void ExportSession::exportAsynchronously(std::function<void()> completion)
{
    m_status = Status::Waiting;
    BackgroundQueue::async([self = shared_from_this(), completion = std::move(completion)]() mutable {
        self->m_status = Status::Exporting;
        auto result = self->exportNow();
        // A failed export leaves no half-written movie behind.
        if (!result && !self->m_outputURL.empty()) {
            std::error_code ignored;
            std::filesystem::remove(self->m_outputURL, ignored);
        }
        MainQueue::async([self, result = std::move(result), completion = std::move(completion)] {
            if (result) {
                self->m_status = Status::Completed;
            } else {
                self->m_error = result.error();
                self->m_status = self->m_cancelled ? Status::Cancelled : Status::Failed;
            }
            if (completion)
                completion();
        });
    });
}

void ExportSession::reportProgress(float progress)
{
    // Whole percents are enough for a progress display and keep the main queue quiet.
    int percent = static_cast<int>(progress * 100);
    if (percent <= static_cast<int>(m_progress.load() * 100) && progress < 1)
        return;
    m_progress = progress;
    if (m_progressHandler)
        MainQueue::async([handler = m_progressHandler, progress] { handler(progress); });
}

Result<void> ExportSession::exportNow()
{
    m_progress = 0;
    if (m_outputURL.empty())
        return fail("export", 1, "no output file");
    std::vector<const CompositionTrack*> tracks;
    for (const auto& track : m_composition.tracks()) {
        if (!track.segments().empty())
            tracks.push_back(&track);
    }
    if (tracks.empty())
        return fail("export", 5, "the composition has no media to export");

    const char* format = m_outputFileType == kFileTypeMPEG4 ? "mp4" : "mov";
    std::string path = m_outputURL.string();
    AVFormatContext* raw = nullptr;
    if (int rc = avformat_alloc_output_context2(&raw, nullptr, format, path.c_str()); rc < 0)
        return failure("cannot create " + path, rc);
    OutputPtr output(raw);

    std::vector<std::unique_ptr<TrackPump>> pumps;
    std::vector<CodecPtr> encoders;
    for (const CompositionTrack* track : tracks) {
        const CompositionSegment& first = track->segments().front();
        auto probe = openInput(first.path.string());
        if (!probe)
            return std::unexpected(probe.error());
        if (first.streamIndex >= static_cast<int>((*probe)->nb_streams))
            return fail("export", 2, "the source track is gone");
        AVStream* source = (*probe)->streams[first.streamIndex];
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        if (!stream)
            return fail("export", 6, "cannot add a track");
        bool video = track->mediaType() == MediaType::Video;
        int width = source->codecpar->width & ~1;
        int height = source->codecpar->height & ~1;
        if (m_preset == kExportPreset640x480)
            std::tie(width, height) = fitSize(source->codecpar->width, source->codecpar->height);
        // The pass-through preset copies a track that begins at the composition's start
        // exactly from the chosen time on, however its source is cut, as the file's edit
        // list hides what a copy must carry from before that time.
        bool leadIn = m_preset == kExportPresetPassthrough && first.targetStart <= 1e-6;
        std::optional<std::vector<CompositionSegment>> copied = track->segments();
        if (video) {
            auto copyable = copyableSegments(*track, leadIn);
            if (!copyable)
                return std::unexpected(copyable.error());
            copied = std::move(*copyable);
        }
        bool transcode = video
            && (!copied
                || (m_preset == kExportPreset640x480
                    && (width != source->codecpar->width || height != source->codecpar->height)));
        if (transcode) {
            const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
            if (!codec)
                return fail("export", 3, "the H.264 encoder is missing");
            CodecPtr encoder(avcodec_alloc_context3(codec));
            encoder->width = width;
            encoder->height = height;
            encoder->pix_fmt = AV_PIX_FMT_YUV420P;
            encoder->time_base = kVideoTimeBase;
            encoder->framerate = { std::max(m_videoSettings.framesPerSecond, 1), 1 };
            encoder->max_b_frames = 0;
            encoder->gop_size = std::max(m_videoSettings.maxKeyFrameInterval, 1);
            encoder->bit_rate = m_videoSettings.averageBitRate;
            encoder->thread_count = 0;
            if (output->oformat->flags & AVFMT_GLOBALHEADER)
                encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            AVDictionary* options = nullptr;
            av_dict_set(&options, "preset", m_videoSettings.speedPreset.c_str(), 0);
            av_dict_set(&options, "profile", "main", 0);
            int rc = avcodec_open2(encoder.get(), codec, &options);
            av_dict_free(&options);
            if (rc < 0)
                return failure("the H.264 encoder refused its settings", rc);
            avcodec_parameters_from_context(stream->codecpar, encoder.get());
            stream->time_base = kVideoTimeBase;
            pumps.push_back(std::make_unique<TranscodePump>(track->segments(), stream, encoder.get()));
            encoders.push_back(std::move(encoder));
        } else if (!video && m_preset != kExportPresetPassthrough && source->codecpar->codec_id != AV_CODEC_ID_AAC) {
            auto encoder = openSoundEncoder(source->codecpar->ch_layout.nb_channels, output->oformat->flags);
            if (!encoder)
                return std::unexpected(encoder.error());
            avcodec_parameters_from_context(stream->codecpar, encoder->get());
            stream->time_base = { 1, kSoundRate };
            pumps.push_back(std::make_unique<SoundEncodePump>(track->segments(), stream, encoder->get()));
            encoders.push_back(std::move(*encoder));
        } else {
            avcodec_parameters_copy(stream->codecpar, source->codecpar);
            stream->codecpar->codec_tag = 0;
            stream->time_base = video ? kVideoTimeBase : AVRational { 1, std::max(source->codecpar->sample_rate, 1) };
            pumps.push_back(std::make_unique<CopyPump>(std::move(*copied), stream, leadIn));
        }
        if (video && !track->preferredTransform().isIdentity()) {
            auto* matrix = reinterpret_cast<std::int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(std::int32_t) * 9));
            if (!matrix)
                return fail("export", 6, "cannot store the rotation");
            displayMatrixFromTransform(track->preferredTransform(), matrix);
        }
    }

    if (auto opened = openOutputFile(output.get(), path); !opened)
        return std::unexpected(opened.error());
    AVDictionary* muxOptions = nullptr;
    if (m_optimizeForNetwork)
        av_dict_set(&muxOptions, "movflags", "faststart", 0);
    int rc = avformat_write_header(output.get(), &muxOptions);
    av_dict_free(&muxOptions);
    if (rc < 0)
        return failure("cannot start " + path, rc);

    double total = m_composition.durationSeconds();
    // Interleave by time: always write the packet that plays first among the tracks'
    // next packets, so the muxer never has to hold a whole track in memory.
    std::vector<PacketPtr> pending;
    std::vector<bool> ended(pumps.size(), false);
    for (std::size_t i = 0; i < pumps.size(); ++i)
        pending.emplace_back(av_packet_alloc());
    std::vector<bool> loaded(pumps.size(), false);
    while (true) {
        if (m_cancelled)
            return fail("export", 7, "the export was cancelled");
        int chosen = -1;
        double earliest = 0;
        for (std::size_t i = 0; i < pumps.size(); ++i) {
            if (ended[i])
                continue;
            if (!loaded[i]) {
                auto got = pumps[i]->next(pending[i].get());
                if (!got)
                    return std::unexpected(got.error());
                if (!*got) {
                    ended[i] = true;
                    continue;
                }
                loaded[i] = true;
            }
            AVPacket* packet = pending[i].get();
            std::int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            double seconds = ts * av_q2d(output->streams[packet->stream_index]->time_base);
            if (chosen < 0 || seconds < earliest) {
                chosen = static_cast<int>(i);
                earliest = seconds;
            }
        }
        if (chosen < 0)
            break;
        loaded[chosen] = false;
        if (rc = av_interleaved_write_frame(output.get(), pending[chosen].get()); rc < 0)
            return failure("cannot write " + path, rc);
        reportProgress(total > 0 ? static_cast<float>(std::clamp(earliest / total, 0.0, 1.0)) : 0.f);
    }
    auto finished = finishOutput(output.get(), path);
    if (finished)
        reportProgress(1);
    return finished;
}

}
