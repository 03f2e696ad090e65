/*
 * Encodes BGRA frames as H.264 and muxes them into one video track of an MPEG-4 or QuickTime file.
 * create checks the settings, opens the container and sets up libx264. It then writes the header
 * and builds a BGRA-to-YUV420P scaler plus one frame and one packet that later appends reuse.
 * appendFrame converts a frame, hands it to the encoder and moves the packets that are ready into
 * the file through State::writePackets; finishWriting drains the encoder the same way and ends the
 * file. Everything lives in State, so a failed create frees what it built when its writer is
 * dropped.
 */
#include "kit/media/MovieWriter.h"

#include "kit/media/FFmpegSupport.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace kit {

using namespace ffmpeg;

struct MovieWriter::State {
    MovieWriterSettings settings;
    std::string path;
    AVFormatContext* output = nullptr;
    bool headerWritten = false;
    CodecPtr encoder;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    FramePtr frame;
    PacketPtr packet;
    // -1 so that any first time of 0 or more passes the strictly increasing check in appendFrame.
    std::int64_t lastTime = -1;
    std::int64_t appended = 0;
    bool sawKeyFrame = false;
    bool finished = false;

    ~State()
    {
        sws_freeContext(scaler);
        closeOutput(output);
    }

    // Moves every packet the encoder has ready into the file. The first packet written is
    // always a key frame, so that a player can start at the beginning.
    Result<void> writePackets()
    {
        return writeEncodedPackets(encoder.get(), packet.get(), stream, output, path, [this](AVPacket& ready) {
            // Packets before the first key frame are refused; once one is seen, every later packet
            // is taken.
            if (!sawKeyFrame && !(ready.flags & AV_PKT_FLAG_KEY))
                return false;
            sawKeyFrame = true;
            // One tick of the 1 / timeScale time base.
            if (ready.duration <= 0)
                ready.duration = 1;
            return true;
        });
    }
};

MovieWriter::MovieWriter()
    : m_state(std::make_unique<State>())
{
}

MovieWriter::~MovieWriter() = default;

Result<std::unique_ptr<MovieWriter>> MovieWriter::create(
    const std::filesystem::path& path, const MovieWriterSettings& settings)
{
    // The sizes must be even because YUV 4:2:0 keeps one chroma sample per 2 x 2 pixels: 1280 x
    // 720 passes, while 1281 x 720 and 0 x 720 fail.
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2)
        return fail("media", -1, "the movie size must be positive and even");
    if (settings.timeScale <= 0)
        return fail("media", -1, "the time scale must be positive");

    quietLibraryLogs();
    std::unique_ptr<MovieWriter> writer(new MovieWriter);
    State& s = *writer->m_state;
    s.settings = settings;
    s.path = path.string();

    // The comparison is case-sensitive, so ".MOV" gives MPEG-4.
    const char* format = path.extension() == ".mov" ? "mov" : "mp4";
    if (int rc = avformat_alloc_output_context2(&s.output, nullptr, format, s.path.c_str()); rc < 0)
        return failure("cannot create a movie writer", rc);

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return fail("media", -1, "the H.264 encoder is missing");
    s.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = s.encoder.get();
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame: with timeScale 24, a frame stamped 48 is shown at 2 seconds.
    c->time_base = { 1, settings.timeScale };
    c->framerate = { settings.timeScale, 1 };
    c->bit_rate = settings.averageBitRate;
    c->gop_size = settings.maxKeyFrameInterval;
    // Without B-frames the decoding order is the presentation order, as the recorder's
    // strictly increasing time stamps and the slicing of the upload expect.
    c->max_b_frames = 0;
    c->profile = FF_PROFILE_H264_MAIN;
    c->level = 41;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    c->thread_count = 0;
    // MPEG-4 and QuickTime keep the codec's parameter sets in their header, so the encoder must
    // put them in its extradata; the flag counts only when set before avcodec_open2.
    if (s.output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", settings.speedPreset.c_str(), 0);
    av_dict_set(&options, "profile", "main", 0);
    int rc = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    if (rc < 0)
        return failure("the H.264 encoder refused its settings", rc);

    s.stream = avformat_new_stream(s.output, nullptr);
    if (!s.stream)
        return fail("media", -1, "cannot add the video track");
    s.stream->time_base = c->time_base;
    avcodec_parameters_from_context(s.stream->codecpar, c);

    if (!(s.output->oformat->flags & AVFMT_NOFILE)) {
        if (auto opened = openOutputFile(s.output, s.path); !opened)
            return std::unexpected(opened.error());
    }
    AVDictionary* muxOptions = nullptr;
    std::string scale = std::to_string(settings.timeScale);
    av_dict_set(&muxOptions, "video_track_timescale", scale.c_str(), 0);
    av_dict_set(&muxOptions, "movie_timescale", scale.c_str(), 0);
    rc = avformat_write_header(s.output, &muxOptions);
    av_dict_free(&muxOptions);
    if (rc < 0)
        return failure("cannot start " + s.path, rc);
    s.headerWritten = true;

    s.scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width, settings.height,
        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return fail("media", -1, "cannot convert BGRA frames");
    // Full-range RGB in, video-range BT.601 out, matching the colour tags of the stream.
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    // Brightness 0 and contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point,
    // leave the picture unchanged.
    sws_setColorspaceDetails(s.scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);

    // One frame buffer for the whole movie, refilled by every appendFrame.
    s.frame.reset(av_frame_alloc());
    s.frame->format = AV_PIX_FMT_YUV420P;
    s.frame->width = settings.width;
    s.frame->height = settings.height;
    if (rc = av_frame_get_buffer(s.frame.get(), 0); rc < 0)
        return failure("cannot allocate a frame", rc);
    s.packet.reset(av_packet_alloc());
    return writer;
}

bool MovieWriter::isReadyForMoreMediaData() const
{
    return !m_state->finished;
}

Result<void> MovieWriter::appendFrame(const std::uint8_t* bgra, int bytesPerRow, std::int64_t time)
{
    State& s = *m_state;
    if (s.finished)
        return fail("media", -1, "the writer has finished");
    // A row must hold at least width x 4 bytes: a 640-pixel movie needs a bytesPerRow of 2560 or
    // more.
    if (!bgra || bytesPerRow < s.settings.width * 4)
        return fail("media", -1, "the frame is smaller than the movie");
    // An equal time fails too: 10 after 10 is refused.
    if (time <= s.lastTime)
        return fail("media", -1, "frame times must increase");

    // The encoder may still hold a reference to the previous frame's buffers; making the frame
    // writable then gives it fresh ones, so the conversion never changes a frame already handed
    // over.
    if (int rc = av_frame_make_writable(s.frame.get()); rc < 0)
        return failure("cannot reuse the frame", rc);
    const std::uint8_t* sourcePlanes[1] = { bgra };
    const int sourceStrides[1] = { bytesPerRow };
    sws_scale(s.scaler, sourcePlanes, sourceStrides, 0, s.settings.height, s.frame->data, s.frame->linesize);
    s.frame->pts = time;
    s.frame->pkt_duration = 1;
    if (int rc = avcodec_send_frame(s.encoder.get(), s.frame.get()); rc < 0)
        return failure("the encoder refused a frame", rc);
    s.lastTime = time;
    ++s.appended;
    // The encoder may keep frames back for its look-ahead, so a call can write no packet;
    // framesAppended counts frames the encoder accepted.
    return s.writePackets();
}

Result<void> MovieWriter::finishWriting()
{
    State& s = *m_state;
    if (s.finished)
        return fail("media", -1, "the writer has already finished");
    // The writer is marked as finished first, so that even a failed drain refuses later appends
    // and a second finish.
    s.finished = true;
    // Drain the encoder first: it holds frames for its look-ahead and threads, and they
    // belong in the file before the trailer.
    if (int rc = avcodec_send_frame(s.encoder.get(), nullptr); rc < 0)
        return failure("cannot drain the encoder", rc);
    if (auto written = s.writePackets(); !written)
        return written;
    return finishOutput(s.output, s.path);
}

std::int64_t MovieWriter::framesAppended() const
{
    return m_state->appended;
}

const MovieWriterSettings& MovieWriter::settings() const
{
    return m_state->settings;
}

}
