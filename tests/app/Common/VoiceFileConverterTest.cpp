// Voice file conversion: sizes and headers of both directions, the AMR reader's handling
// of mixed, truncated and undefined frames, and a check of our encoder and decoder
// against ffmpeg's own AMR-NB decoder.

#include "Common/VoiceFileConverter.h"
#include "VoiceSamples.h"
#include "kit/foundation/Directories.h"
#include "support/Fixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

namespace zun {
using test::speechLike;
using test::wavFile;
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be read comes back as an empty string.
std::string readAll(const fs::path& path)
{
    return kit::readFile(path).value_or("");
}

void writeAll(const fs::path& path, const std::string& data)
{
    // The file is opened in binary mode, so the bytes are written unchanged.
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// Skips the 48-byte header that the converter writes, as the header test below checks: the RIFF
// and WAVE words, a 20-byte fmt chunk, then the data chunk header.
std::vector<std::int16_t> wavSamples(const std::string& wav)
{
    std::vector<std::int16_t> samples((wav.size() - 48) / 2);
    std::memcpy(samples.data(), wav.data() + 48, samples.size() * 2);
    return samples;
}

// Decodes an AMR file with ffmpeg's own decoder, frame by frame as its demuxer would.
std::vector<float> decodeWithFfmpeg(const std::string& amr)
{
    // If the library has no "amrnb" decoder, the test fails and gets no samples, rather than
    // crashing on a null codec.
    const AVCodec* codec = avcodec_find_decoder_by_name("amrnb");
    EXPECT_NE(codec, nullptr);
    if (!codec)
        return {};
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // No demuxer reads the file, so the 8 kHz rate and the mono layout are set by hand.
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> out;
    // Starts after the 6-byte magic and steps 32 bytes at a time. That step is right only because
    // every frame from our encoder has this size, which the first test checks. A trailing partial
    // frame is skipped.
    for (std::size_t pos = 6; pos + 32 <= amr.size(); pos += 32) {
        av_new_packet(packet, 32);
        std::memcpy(packet->data, amr.data() + pos, 32);
        EXPECT_EQ(avcodec_send_packet(ctx, packet), 0);
        // The packet is unreferenced after sending, so the next av_new_packet starts from an empty
        // packet.
        av_packet_unref(packet);
        // Drains every frame the decoder has ready before the next packet is sent.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            EXPECT_TRUE(frame->format == AV_SAMPLE_FMT_FLT || frame->format == AV_SAMPLE_FMT_FLTP);
            // The output is mono, so plane 0 holds every sample whether the format is packed or
            // planar float.
            auto* samples = reinterpret_cast<const float*>(frame->data[0]);
            out.insert(out.end(), samples, samples + frame->nb_samples);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

// Returns the energy of the reference over the energy of the difference, in decibels. The noise is
// floored at 1e-9, so identical inputs give a large finite value instead of a division by zero.
// test must be at least as long as reference.
double snrDb(const std::vector<double>& reference, const std::vector<double>& test)
{
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        signal += reference[i] * reference[i];
        noise += (reference[i] - test[i]) * (reference[i] - test[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

class VoiceFileConverterTest : public test::Fixture {
protected:
    fs::path file(const std::string& name) { return kit::Directories::tmp() / name; }

    // Writes a speech-like WAV of the given length, converts it, and returns the bytes of the AMR
    // file.
    std::string makeAmr(std::size_t samples)
    {
        writeAll(file("in.wav"), wavFile(speechLike(samples)));
        EXPECT_TRUE(VoiceFileConverter::convertWavToAmr(file("in.wav"), file("out.amr")));
        return readAll(file("out.amr"));
    }
};

TEST_F(VoiceFileConverterTest, ThreeSecondsGiveTheExpectedFileSizesAndHeaders)
{
    // 24000 samples make 150 frames of 160 samples, and 6 + 150 * 32 = 4806 bytes.
    std::string amr = makeAmr(24000);
    ASSERT_EQ(amr.size(), 4806u);
    EXPECT_EQ(amr.substr(0, 6), "#!AMR\n");
    for (std::size_t pos = 6; pos < amr.size(); pos += 32)
        ASSERT_EQ(std::uint8_t(amr[pos]), 0x3c) << "every frame is a good 12.2 kbit/s frame, at " << pos;

    ASSERT_TRUE(VoiceFileConverter::convertAmrToWav(file("out.amr"), file("back.wav")));
    std::string wav = readAll(file("back.wav"));
    // 48 header bytes plus 150 frames of 160 samples at 2 bytes each: 48 + 150 * 320 = 48048.
    ASSERT_EQ(wav.size(), 48048u);
    std::uint32_t v;
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    std::memcpy(&v, wav.data() + 4, 4);
    // The RIFF size leaves out the first 8 bytes: 48048 - 8 = 150 * 320 + 40.
    EXPECT_EQ(v, 150u * 320 + 40);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    std::memcpy(&v, wav.data() + 16, 4);
    // The fmt chunk is 20 bytes rather than 16, which moves the data chunk to offset 40 and the
    // samples to offset 48.
    EXPECT_EQ(v, 20u);
    std::memcpy(&v, wav.data() + 24, 4);
    EXPECT_EQ(v, 8000u);
    EXPECT_EQ(wav.substr(40, 4), "data");
    std::memcpy(&v, wav.data() + 44, 4);
    EXPECT_EQ(v, 150u * 320);

    // The round trip keeps the sound (AMR is lossy and delays it by its look-ahead).
    auto original = speechLike(24000);
    auto decoded = wavSamples(wav);
    double best = -100;
    // Tries every delay from 0 to 79 samples and keeps the best match. The first 800 samples, 100
    // ms at 8 kHz, are left out.
    for (std::size_t lag = 0; lag < 80; ++lag) {
        std::vector<double> a, b;
        for (std::size_t i = 800; i + lag < decoded.size(); ++i) {
            a.push_back(original[i]);
            b.push_back(decoded[i + lag]);
        }
        best = std::max(best, snrDb(a, b));
    }
    EXPECT_GT(best, 4) << "the decoded sound does not follow the recorded one";
}

TEST_F(VoiceFileConverterTest, FfmpegDecodesOurFramesAsOurDecoderDoes)
{
    std::string amr = makeAmr(24000);
    ASSERT_TRUE(VoiceFileConverter::convertAmrToWav(file("out.amr"), file("back.wav")));
    auto ours = wavSamples(readAll(file("back.wav")));
    auto theirs = decodeWithFfmpeg(amr);
    ASSERT_EQ(theirs.size(), ours.size());
    std::vector<double> a(ours.begin(), ours.end()), b;
    // Scales ffmpeg's float samples, which lie in [-1, 1), to the 16-bit range our decoder writes.
    for (float f : theirs)
        b.push_back(double(f) * 32768);
    // The two decoders are separate implementations (fixed and floating point), so they
    // agree closely but not bit for bit: about 20 dB apart over the whole sound, and
    // every 20 ms frame carries the same energy within a fraction of a decibel.
    double snr = snrDb(a, b);
    EXPECT_GT(snr, 15) << "the two decoders disagree on our frames";
    for (std::size_t f = 0; f < 150; ++f) {
        // Both energies start at 1, so a silent frame cannot make the ratio or its log undefined.
        double ea = 1, eb = 1;
        for (std::size_t i = f * 160; i < f * 160 + 160; ++i) {
            ea += a[i] * a[i];
            eb += b[i] * b[i];
        }
        EXPECT_LT(std::abs(10 * std::log10(ea / eb)), 3) << "frame " << f;
    }
}

TEST_F(VoiceFileConverterTest, ShortOrUnsuitableWavWritesNoAmr)
{
    // None of these inputs gives a frame to encode: 159 samples fall short of 160, stereo input is
    // refused, and the other two are not WAV at all. Each must return false and leave no output
    // file.
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        { "shorter than one frame", wavFile(speechLike(159)) },
        { "stereo", wavFile(speechLike(3200), 2) },
        { "not a WAV file", std::string(4000, 'x') },
        { "empty", "" },
    };
    for (auto& c : cases) {
        writeAll(file("in.wav"), c.content);
        EXPECT_FALSE(VoiceFileConverter::convertWavToAmr(file("in.wav"), file("out.amr"))) << c.name;
        EXPECT_FALSE(fs::exists(file("out.amr"))) << c.name;
    }
    // A missing input file fails in the same way.
    EXPECT_FALSE(VoiceFileConverter::convertWavToAmr(file("missing.wav"), file("out.amr")));
    // A remainder of fewer than 160 samples is dropped.
    writeAll(file("in.wav"), wavFile(speechLike(161 * 2)));
    EXPECT_TRUE(VoiceFileConverter::convertWavToAmr(file("in.wav"), file("out.amr")));
    // 322 samples make two full frames with 2 samples left over, giving 6 + 2 * 32 bytes.
    EXPECT_EQ(fs::file_size(file("out.amr")), 6u + 2 * 32);
}

TEST_F(VoiceFileConverterTest, AmrReaderFollowsEachFrameHeaderAndStopsCleanly)
{
    // 1600 samples are 1600 / 160 = 10 frames.
    std::string amr = makeAmr(1600); // ten frames
    std::string frames = amr.substr(6);
    // A one-byte frame with no payload.
    const std::string noData(1, '\x7c');
    // A header byte followed by 5 bytes of payload. The expected counts below show that these two
    // frames each still add 160 samples of output.
    const std::string comfortNoise = std::string(1, '\x44') + std::string(5, '\0');
    // "mixed" puts the two extra frames after the first three (96 bytes): 10 + 2 = 12 frames.
    // "truncated" cuts 7 bytes from the last frame, which is then dropped: 9 frames. "undefined
    // mode" stops the reader after the 2 frames that come before it. A file with the magic only
    // still converts, to a header with no samples.
    struct Case {
        const char* name;
        std::string content;
        bool converts;
        std::size_t frames;
    } cases[] = {
        { "whole file", amr, true, 10 },
        { "mixed frame sizes", "#!AMR\n" + frames.substr(0, 96) + noData + comfortNoise + frames.substr(96), true, 12 },
        { "truncated last frame", amr.substr(0, amr.size() - 7), true, 9 },
        { "undefined mode", "#!AMR\n" + frames.substr(0, 64) + "\x4c" + frames.substr(64), true, 2 },
        { "magic only", "#!AMR\n", true, 0 },
        { "no magic", frames, false, 0 },
        { "wide-band magic", "#!AMR-WB\n" + frames, false, 0 },
        { "empty", "", false, 0 },
    };
    for (auto& c : cases) {
        // The previous output is removed first, so that a failing case can be checked by the
        // file's absence.
        fs::remove(file("back.wav"));
        writeAll(file("in.amr"), c.content);
        EXPECT_EQ(VoiceFileConverter::convertAmrToWav(file("in.amr"), file("back.wav")), c.converts) << c.name;
        if (c.converts)
            EXPECT_EQ(fs::file_size(file("back.wav")), 48 + c.frames * 320) << c.name;
        else
            EXPECT_FALSE(fs::exists(file("back.wav"))) << c.name;
    }
}

}
}
