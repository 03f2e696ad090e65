/*
 * Opens a media file with FFmpeg's demuxer and keeps each video and audio stream as a track,
 * skipping streams that are attached pictures. Each track's duration stays on its stream's time
 * base when that base is 1/N with N within 32 bits; otherwise it is rescaled to microseconds. A
 * stream without a duration falls back to the container's duration. The two display-matrix helpers
 * convert FFmpeg's fixed-point side data into the affine transform that video tracks carry as
 * their preferred transform, and back.
 */
#include "kit/media/Asset.h"

#include "kit/media/FFmpegSupport.h"

#include <cmath>

namespace kit {

using namespace ffmpeg;

AffineTransform transformFromDisplayMatrix(const std::int32_t matrix[9])
{
    // The matrix is row-major 3×3, and entries 0, 1, 3, 4, 6 and 7 are 16.16 numbers, so dividing
    // by 65536 gives a, b, c, d, tx and ty: 65536 becomes 1.0 and -65536 becomes -1.0. The third
    // column is dropped.
    auto fixed = [](std::int32_t v) { return static_cast<double>(v) / 65536.0; };
    return { fixed(matrix[0]), fixed(matrix[1]), fixed(matrix[3]), fixed(matrix[4]), fixed(matrix[6]),
        fixed(matrix[7]) };
}

void displayMatrixFromTransform(const AffineTransform& t, std::int32_t matrix[9])
{
    // Each value is rounded to the nearest 16.16 step, so 0.5 becomes 32768; the third column is
    // always 0, 0, 1, where 1 is written in 2.30 form as 1 << 30.
    auto fixed = [](double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); };
    matrix[0] = fixed(t.a);
    matrix[1] = fixed(t.b);
    matrix[2] = 0;
    matrix[3] = fixed(t.c);
    matrix[4] = fixed(t.d);
    matrix[5] = 0;
    matrix[6] = fixed(t.tx);
    matrix[7] = fixed(t.ty);
    matrix[8] = 1 << 30;
}

Result<Asset> Asset::open(const std::string& pathOrFileUrl)
{
    std::string path = pathOrFileUrl;
    if (path.starts_with("file://"))
        path = path.substr(7);
    auto input = openInput(path);
    if (!input)
        return std::unexpected(input.error());
    Asset asset;
    asset.m_path = path;
    AVFormatContext* context = input->get();
    std::int64_t longestMicros = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO && parameters->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        AssetTrack track;
        track.path = path;
        track.streamIndex = static_cast<int>(i);
        track.mediaType = parameters->codec_type == AVMEDIA_TYPE_VIDEO ? MediaType::Video : MediaType::Audio;
        std::int64_t duration = stream->duration;
        AVRational base = stream->time_base;
        if (duration == AV_NOPTS_VALUE || duration <= 0) {
            // The container's duration is in AV_TIME_BASE units, hence the switch of base; an
            // unknown container duration gives a zero-length track.
            duration = context->duration == AV_NOPTS_VALUE ? 0 : context->duration;
            base = AV_TIME_BASE_Q;
        }
        // Time scales of files fit in 32 bits; larger ones are brought to microseconds.
        if (base.num != 1 || base.den > INT32_MAX) {
            duration = av_rescale_q(duration, base, AV_TIME_BASE_Q);
            base = AV_TIME_BASE_Q;
        }
        track.duration = MediaTime::make(duration, base.den);
        // Tracks on different time bases are compared in microseconds.
        longestMicros = std::max(longestMicros, av_rescale_q(duration, base, AV_TIME_BASE_Q));
        if (track.mediaType == MediaType::Video) {
            track.naturalSize = { static_cast<double>(parameters->width), static_cast<double>(parameters->height) };
            // Without display-matrix side data the track keeps the default preferredTransform.
            if (const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
                track.preferredTransform = transformFromDisplayMatrix(reinterpret_cast<const std::int32_t*>(matrix));
        }
        asset.m_tracks.push_back(track);
    }
    // The asset's duration is its longest track's, on that track's own time scale where
    // there is one track, so that whole seconds are exact.
    if (asset.m_tracks.size() == 1)
        asset.m_duration = asset.m_tracks.front().duration;
    else if (longestMicros > 0)
        asset.m_duration = MediaTime::make(longestMicros, AV_TIME_BASE);
    else if (context->duration != AV_NOPTS_VALUE)
        asset.m_duration = MediaTime::make(context->duration, AV_TIME_BASE);
    else
        asset.m_duration = MediaTime::make(0, AV_TIME_BASE);
    return asset;
}

std::vector<AssetTrack> Asset::tracksWithMediaType(MediaType type) const
{
    // Copies of the matching tracks, in stream order.
    std::vector<AssetTrack> found;
    for (const auto& track : m_tracks) {
        if (track.mediaType == type)
            found.push_back(track);
    }
    return found;
}

}
