/*
 * Encodes 16-bit interleaved samples into a file through FFmpeg. create() picks the container from
 * the path and uses that container's default audio encoder. It also builds a resampler from
 * interleaved S16 to the encoder's sample format, allocates one reusable frame and one packet, and
 * then opens the file and writes its header. append() buffers samples in pending and encodes only
 * whole encoder frames; finish() encodes what is left, drains the encoder and ends the file. State
 * owns every FFmpeg object, and written is both the running frame count and the pts of the next
 * frame.
 */
#include "kit/media/AudioFileWriter.h"

#include "kit/media/FFmpegSupport.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <vector>

namespace kit {

using namespace ffmpeg;

struct AudioFileWriter::State {
    std::string path;
    AVFormatContext* output = nullptr;
    CodecPtr encoder;
    AVStream* stream = nullptr;
    SwrContext* resampler = nullptr;
    FramePtr frame;
    PacketPtr packet;
    int channels = 1;
    // Samples per channel in each encoder frame; 1024 when the encoder reports no fixed size.
    int frameSize = 1024;
    // Interleaved samples not yet making up a whole frame.
    std::vector<std::int16_t> pending;
    std::int64_t written = 0;
    bool finished = false;

    ~State()
    {
        swr_free(&resampler);
        // The smart-pointer members (encoder, frame, packet) are released after this body runs.
        closeOutput(output);
    }

    Result<void> writePackets()
    {
        // The filter passes every packet through.
        return writeEncodedPackets(
            encoder.get(), packet.get(), stream, output, path, [](const AVPacket&) { return true; });
    }

    Result<void> encode(const std::int16_t* samples, int frames)
    {
        // The frame reused from the previous call may still be referenced by the encoder; this
        // gives it a buffer that can be written.
        if (int rc = av_frame_make_writable(frame.get()); rc < 0)
            return failure("cannot reuse the sound frame", rc);
        frame->nb_samples = frames;
        const std::uint8_t* input[1] = { reinterpret_cast<const std::uint8_t*>(samples) };
        // The resampler keeps rate and layout, so exactly `frames` samples come out for `frames`
        // in.
        if (int rc = swr_convert(resampler, frame->data, frames, input, frames); rc < 0)
            return failure("cannot convert the sound", rc);
        // The time base is 1/sampleRate, so pts counts samples: after two 1024-sample AAC frames
        // the next pts is 2048.
        frame->pts = written;
        written += frames;
        if (int rc = avcodec_send_frame(encoder.get(), frame.get()); rc < 0)
            return failure("the sound encoder refused a frame", rc);
        return writePackets();
    }
};

AudioFileWriter::AudioFileWriter()
    : m_state(std::make_unique<State>())
{
}

AudioFileWriter::~AudioFileWriter() = default;

Result<std::unique_ptr<AudioFileWriter>> AudioFileWriter::create(
    const std::filesystem::path& path, int sampleRate, int channels)
{
    if (sampleRate <= 0 || channels < 1 || channels > 2)
        return fail("media", -1, "unsupported sound settings");
    quietLibraryLogs();
    std::unique_ptr<AudioFileWriter> writer(new AudioFileWriter);
    State& s = *writer->m_state;
    s.path = path.string();
    s.channels = channels;
    if (int rc = avformat_alloc_output_context2(&s.output, nullptr, nullptr, s.path.c_str()); rc < 0)
        return failure("no sound container for " + s.path, rc);
    const AVCodec* codec = avcodec_find_encoder(s.output->oformat->audio_codec);
    if (!codec)
        return fail("media", -1, "no sound encoder for " + s.path);
    s.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = s.encoder.get();
    c->sample_rate = sampleRate;
    av_channel_layout_default(&c->ch_layout, channels);
    // The first format the encoder lists, or S16 when it lists none.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->time_base = { 1, sampleRate };
    if (codec->id == AV_CODEC_ID_AAC)
        c->bit_rate = 64'000 * channels;
    if (s.output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(c, codec, nullptr); rc < 0)
        return failure("the sound encoder refused its settings", rc);
    // PCM encoders report a frame size of 0; 1024 then sets the chunk size used by append().
    s.frameSize = c->frame_size > 0 ? c->frame_size : 1024;

    s.stream = avformat_new_stream(s.output, nullptr);
    if (!s.stream)
        return fail("media", -1, "cannot add the sound track");
    s.stream->time_base = c->time_base;
    avcodec_parameters_from_context(s.stream->codecpar, c);

    // Only the sample format changes, for example from interleaved S16 to planar float for AAC.
    if (int rc = swr_alloc_set_opts2(&s.resampler, &c->ch_layout, c->sample_fmt, sampleRate, &c->ch_layout,
            AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
        rc < 0 || swr_init(s.resampler) < 0)
        return fail("media", -1, "cannot convert the sound");

    s.frame.reset(av_frame_alloc());
    s.frame->format = c->sample_fmt;
    s.frame->nb_samples = s.frameSize;
    s.frame->sample_rate = sampleRate;
    av_channel_layout_copy(&s.frame->ch_layout, &c->ch_layout);
    if (int rc = av_frame_get_buffer(s.frame.get(), 0); rc < 0)
        return failure("cannot allocate a sound frame", rc);
    s.packet.reset(av_packet_alloc());

    // The file is opened only once every encoder object exists.
    if (auto opened = openOutputFile(s.output, s.path); !opened)
        return std::unexpected(opened.error());
    if (int rc = avformat_write_header(s.output, nullptr); rc < 0)
        return failure("cannot start " + s.path, rc);
    return writer;
}

Result<void> AudioFileWriter::append(const std::int16_t* samples, std::size_t frames)
{
    State& s = *m_state;
    if (s.finished)
        return fail("media", -1, "the sound file has finished");
    // Example: stereo with frameSize 1024 makes chunk 2048. Appending 3000 frames adds 6000
    // samples, two chunks (4096 samples) are encoded, and 1904 samples remain for the next call.
    s.pending.insert(s.pending.end(), samples, samples + frames * s.channels);
    const std::size_t chunk = static_cast<std::size_t>(s.frameSize) * s.channels;
    std::size_t offset = 0;
    while (s.pending.size() - offset >= chunk) {
        if (auto encoded = s.encode(s.pending.data() + offset, s.frameSize); !encoded)
            return encoded;
        offset += chunk;
    }
    // The consumed prefix is erased once, after the loop, rather than once per chunk.
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(offset));
    return {};
}

Result<void> AudioFileWriter::finish()
{
    State& s = *m_state;
    if (s.finished)
        return {};
    // Set first, so any later call returns success at once without draining again.
    s.finished = true;
    if (!s.pending.empty()) {
        // The last partial frame is padded with silence only for codecs with a fixed frame
        // size; linear PCM takes it as it is.
        int frames = static_cast<int>(s.pending.size() / s.channels);
        if (!(s.encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && s.encoder->frame_size > 0)
            s.pending.resize(static_cast<std::size_t>(s.frameSize) * s.channels, 0);
        else
            s.frame->nb_samples = frames;
        if (auto encoded = s.encode(s.pending.data(), s.encoder->frame_size > 0 ? s.frameSize : frames); !encoded)
            return encoded;
        s.pending.clear();
    }
    // A null frame puts the encoder into drain mode; writePackets then collects its remaining
    // packets.
    if (int rc = avcodec_send_frame(s.encoder.get(), nullptr); rc < 0)
        return failure("cannot drain the sound encoder", rc);
    if (auto drained = s.writePackets(); !drained)
        return drained;
    return finishOutput(s.output, s.path);
}

std::int64_t AudioFileWriter::framesWritten() const
{
    // Frames sent to the encoder so far, including any silence padding.
    return m_state->written;
}

}
