/*
 * Builds the test sound for the voice tests. speechLike makes the same deterministic 8 kHz signal
 * on every call, and wavFile wraps samples in a RIFF file with extra chunks around the sound data.
 */
#include "VoiceSamples.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zun::test {

std::vector<std::int16_t> speechLike(std::size_t count)
{
    struct Resonator {
        double a1, a2, y1 = 0, y2 = 0;
        // Sets a two-pole resonator with poles at radius r and angle 2π·hz/8000; a larger r rings
        // longer.
        Resonator(double hz, double r)
            : a1(2 * r * std::cos(2 * std::numbers::pi * hz / 8000))
            , a2(-r * r)
        {
        }
        double operator()(double x)
        {
            double y = x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    Resonator first(700, 0.95), second(1200, 0.93);
    // The fixed seed gives the same noise, and so the same samples, on every call.
    std::uint32_t seed = 1;
    std::vector<double> sound(count);
    double peak = 0;
    for (std::size_t n = 0; n < count; ++n) {
        seed = seed * 1103515245 + 12345;
        // A unit pulse every 66 samples, plus noise of at most ±0.02.
        double excitation = (n % 66 == 0 ? 1.0 : 0.0) + (double((seed >> 16) % 2001) / 1000 - 1) * 0.02;
        double swell = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 1.5 * double(n) / 8000);
        sound[n] = swell * second(first(excitation));
        peak = std::max(peak, std::abs(sound[n]));
    }
    std::vector<std::int16_t> samples(count);
    for (std::size_t n = 0; n < count; ++n)
        samples[n] = static_cast<std::int16_t>(sound[n] / peak * 12000);
    return samples;
}

std::string wavFile(const std::vector<std::int16_t>& samples, std::uint16_t channels)
{
    auto le32 = [](std::uint32_t v) { return std::string { char(v), char(v >> 8), char(v >> 16), char(v >> 24) }; };
    auto le16 = [](std::uint16_t v) { return std::string { char(v), char(v >> 8) }; };
    std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    std::string fmt = le16(1) + le16(channels) + le32(8000) + le32(16000 * channels) + le16(2 * channels) + le16(16);
    // The "LIST" chunk declares 3 bytes and is followed by one pad byte, as RIFF pads chunks to
    // even sizes, so a reader must skip it correctly. The trailing "junk" chunk holds 400 bytes
    // that are not sound.
    std::string body = "WAVE" + std::string("LIST") + le32(3) + "abc" + '\0' + "fmt " + le32(16) + fmt + "data"
        + le32(std::uint32_t(data.size())) + data + "junk" + le32(400) + std::string(400, '\x7f');
    return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

}
