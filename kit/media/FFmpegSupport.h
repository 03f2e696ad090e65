#pragma once
// Small helpers shared by the kit's sources that talk to libavformat and libavcodec (the media
// sources and the camera): error texts, owning pointers and the conversion of a libav error
// into a kit error.
// Included by .cpp files only, so that the libav headers stay out of the kit's headers.

#include "kit/foundation/Error.h"
#include "kit/foundation/HomeFile.h"
#include "kit/media/Asset.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <memory>
#include <string>

namespace kit::ffmpeg {

[[nodiscard]] inline std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

[[nodiscard]] inline std::unexpected<Error> failure(const std::string& what, int code)
{
    return fail("media", code, what + ": " + errorText(code));
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;

struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// Frees an output context, closing its file when one is still open (a finished output's
// file is closed already).
inline void closeOutput(AVFormatContext* output)
{
    if (!output)
        return;
    if (output->pb)
        avio_closep(&output->pb);
    avformat_free_context(output);
}

struct OutputCloser {
    void operator()(AVFormatContext* output) const { closeOutput(output); }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

// Moves every packet the encoder has ready into the output, in the stream's time base.
// `prepare` sees each packet first and answers whether to write it; a packet it refuses is
// dropped.
template<class Prepare>
[[nodiscard]] Result<void> writeEncodedPackets(AVCodecContext* encoder, AVPacket* packet, AVStream* stream,
    AVFormatContext* output, const std::string& path, Prepare prepare)
{
    while (true) {
        int rc = avcodec_receive_packet(encoder, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return {};
        if (rc < 0)
            return failure("encoding " + path + " failed", rc);
        if (!prepare(*packet)) {
            av_packet_unref(packet);
            continue;
        }
        packet->stream_index = stream->index;
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        if (rc = av_interleaved_write_frame(output, packet); rc < 0)
            return failure("cannot write to " + path, rc);
    }
}

// The libraries' own chatter (encoder statistics) stays off the console; errors still
// come through our results.
inline void quietLibraryLogs()
{
    av_log_set_level(AV_LOG_ERROR);
}

// Writes the trailer of an output whose packets are all written and closes its file.
[[nodiscard]] inline Result<void> finishOutput(AVFormatContext* output, const std::string& path)
{
    if (int rc = av_write_trailer(output); rc < 0)
        return failure("cannot finish " + path, rc);
    if (int rc = avio_closep(&output->pb); rc < 0)
        return failure("cannot close " + path, rc);
    return {};
}

// Admits a local movie or sound before libavformat opens it by its path to read it: only a
// regular file within a movie's bound passes. Anything else in its place (a FIFO would hold
// the opening thread for ever, a device would be read without end) is refused, and set aside
// when it lies in the home.
[[nodiscard]] inline Result<void> admitInputFile(const std::string& path)
{
    auto check = admitHomeFileForReading(path, kMaxMovieFileBytes);
    if (check.state == HomeFileState::Regular)
        return {};
    if (check.state == HomeFileState::Absent)
        return failure("cannot open " + path, AVERROR(ENOENT));
    return fail("media", AVERROR_INVALIDDATA, "cannot open " + path + ": not a movie or sound file that can be read");
}

// Opens the file an output writes. A file named in the home is admitted first: what stands
// in its place and is not a regular file (a FIFO would hold the writer for ever), or leads
// outside the home, is set aside, and a path that leads outside the home is refused.
[[nodiscard]] inline Result<void> openOutputFile(AVFormatContext* output, const std::string& path)
{
    if (isHomePath(path) && admitHomeFile(path, kHomeFileAnySize).state == HomeFileState::Refused)
        return fail("media", AVERROR(EACCES), "cannot create " + path + ": not a file of the home that can be written");
    if (int rc = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE); rc < 0)
        return failure("cannot create " + path, rc);
    return {};
}

// Opens a file for reading and reads its stream information.
[[nodiscard]] inline Result<InputPtr> openInput(const std::string& path)
{
    quietLibraryLogs();
    if (auto admitted = admitInputFile(path); !admitted)
        return std::unexpected(admitted.error());
    AVFormatContext* raw = nullptr;
    if (int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); rc < 0)
        return failure("cannot open " + path, rc);
    InputPtr input(raw);
    if (int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0)
        return failure("cannot read the streams of " + path, rc);
    return input;
}

}
