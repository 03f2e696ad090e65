#pragma once
// Reads voice files back with decoders that are not ours: AMR with ffmpeg's own AMR-NB
// decoder, and the strongest frequency of a stretch of samples.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zun::test {

// The samples (-1..1) of an AMR file in the "#!AMR\n" storage format; empty when it does
// not start with the magic or ffmpeg refuses it.
inline std::vector<float> decodeAmrWithFfmpeg(const std::string& amr)
{
    if (amr.rfind("#!AMR\n", 0) != 0)
        return {};
    const AVCodec* codec = avcodec_find_decoder_by_name("amrnb");
    if (!codec)
        return {};
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = 8000;
    av_channel_layout_default(&context->ch_layout, 1);
    std::vector<float> out;
    if (avcodec_open2(context, codec, nullptr) == 0) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Every frame of 12.2 kbit/s is 32 bytes with its header.
        for (std::size_t at = 6; at + 32 <= amr.size(); at += 32) {
            av_new_packet(packet, 32);
            std::memcpy(packet->data, amr.data() + at, 32);
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) == 0) {
                auto* samples = reinterpret_cast<const float*>(frame->data[0]);
                out.insert(out.end(), samples, samples + frame->nb_samples);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&context);
    return out;
}

// The frequency (Hz, in steps of 10) with the most energy in the samples at 8 kHz.
inline double strongestFrequency(const std::vector<float>& samples)
{
    double best = 0;
    double bestEnergy = -1;
    for (double frequency = 100; frequency <= 2000; frequency += 10) {
        std::complex<double> sum;
        for (std::size_t i = 0; i < samples.size(); ++i)
            sum += double(samples[i]) * std::polar(1.0, -2 * std::numbers::pi * frequency * double(i) / 8000);
        if (std::abs(sum) > bestEnergy) {
            bestEnergy = std::abs(sum);
            best = frequency;
        }
    }
    return best;
}

inline double rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

}
