/*
 * Decodes one picture from a movie file near a given time. Each call opens the file afresh and
 * decodes its best video stream on one thread. It seeks back to a key frame, then decodes forward,
 * keeping the latest frame until a frame lies past the time. The kept frame is converted to BGRA
 * and, when asked, turned by the stream's display matrix.
 */
#include "kit/media/ImageGenerator.h"

#include "kit/media/Asset.h"
#include "kit/media/FFmpegSupport.h"
#include "kit/media/PictureConverter.h"

namespace kit {

using namespace ffmpeg;

Result<FrameImage> ImageGenerator::copyImageAtTime(MediaTime time) const
{
    auto input = openInput(m_movie.string());
    if (!input)
        return std::unexpected(input.error());
    AVFormatContext* context = input->get();
    int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return fail("image-generator", 1, "the movie has no picture");
    AVStream* stream = context->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail("image-generator", 2, "no decoder for the picture");
    CodecPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    // With pkt_timebase set, best_effort_timestamp is in the stream's time base, the same base as
    // `target`.
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = 1;
    if (int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0)
        return failure("cannot open the decoder", rc);

    double wanted = time.inSeconds();
    // Worked example: 2.5 seconds at a 1/90000 time base gives a target of 225000, truncated
    // toward zero.
    auto target = static_cast<std::int64_t>(wanted / av_q2d(stream->time_base));
    // The backward seek lands on a key frame at or before the target, so decoding can start there.
    // At time zero or earlier there is no seek, and decoding starts from the file's beginning.
    if (wanted > 0)
        av_seek_frame(context, index, target, AVSEEK_FLAG_BACKWARD);

    FramePtr frame(av_frame_alloc());
    FramePtr kept(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    bool haveFrame = false;
    bool done = false;
    bool draining = false;
    while (!done) {
        // When the decoder asks for more input (EAGAIN), a packet is read. At the end of the file
        // a null packet flushes the frames still held back, and after that an EAGAIN ends the
        // loop.
        int rc = avcodec_receive_frame(decoder.get(), frame.get());
        if (rc == 0) {
            std::int64_t pts = frame->best_effort_timestamp;
            // A frame after the wanted time ends the search once one is in hand.
            if (haveFrame && pts != AV_NOPTS_VALUE && pts > target) {
                done = true;
                break;
            }
            // The first frame is always kept, so a time before the first frame yields that first
            // frame. A frame without a timestamp also replaces the kept one.
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveFrame = true;
            continue;
        }
        if (rc == AVERROR_EOF)
            break;
        if (rc != AVERROR(EAGAIN))
            return failure("decoding failed", rc);
        if (draining)
            break;
        rc = av_read_frame(context, packet.get());
        if (rc < 0) {
            draining = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        // Packets of other streams are dropped.
        if (packet->stream_index == index)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
    }
    if (!haveFrame)
        return fail("image-generator", 3, "no frame at that time");

    auto converted = PictureConverter().convert(*kept);
    if (!converted)
        return std::unexpected(converted.error());
    auto image = FrameImage::fromImage(**converted);
    // A failed fromImage passes its error through unchanged. A stream without a display matrix is
    // returned as decoded.
    if (image && m_appliesTransform) {
        if (const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
            AffineTransform t = transformFromDisplayMatrix(reinterpret_cast<const std::int32_t*>(matrix));
            return image->transformed(t.a, t.b, t.c, t.d);
        }
    }
    return image;
}

}
