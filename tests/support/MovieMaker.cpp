/*
 * Writes short H.264 test movies whose every second shows one colour from a fixed cycle, and reads
 * back which colour a shown picture holds. makeMovie always writes the picture track first with
 * writePicture. When the spec asks for nothing more, that file is simply renamed to the target.
 * Otherwise a composition joins the picture with an optional 440 Hz tone from writeTone, applies
 * an optional turn, and exports them together with the passthrough preset. Every failure surfaces
 * through check as a std::runtime_error.
 */
#include "support/MovieMaker.h"

#include "kit/graphics/Image.h"
#include "kit/media/Asset.h"
#include "kit/media/AudioFileWriter.h"
#include "kit/media/ExportSession.h"
#include "kit/media/MovieWriter.h"
#include "kit/media/MutableComposition.h"

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace zun::test {

namespace {

// The cycle of second colours as 0xRRGGBB; movieSecondShown's answer is an index into this array,
// so second 7 reads back as 1.
constexpr std::array<std::uint32_t, 6> kColours { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF };

void check(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error("cannot make the test movie: " + what);
}

// Frame numbers serve directly as timestamps, because the time scale equals the frame rate, and a
// key frame is requested at least once a second.
void writePicture(const std::filesystem::path& path, const MovieSpec& spec)
{
    kit::MovieWriterSettings settings;
    settings.width = spec.width;
    settings.height = spec.height;
    settings.timeScale = spec.framesPerSecond;
    settings.maxKeyFrameInterval = spec.framesPerSecond;
    settings.speedPreset = "ultrafast";
    auto writer = kit::MovieWriter::create(path, settings);
    check(bool(writer), writer ? "" : writer.error().message);
    // The buffer is filled in blue, green, red, alpha byte order, with a stride of width * 4.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(spec.width) * spec.height * 4);
    // With the defaults, 2 s at 24 fps gives 48 frames.
    auto frames = static_cast<int>(std::lround(spec.seconds * spec.framesPerSecond));
    for (int frame = 0; frame < frames; ++frame) {
        // Integer division picks the second, so at 24 fps frame 50 falls in second 2 and is drawn
        // 0x0000FF.
        std::uint32_t colour = movieSecondColour(frame / spec.framesPerSecond);
        // The noise seed restarts for each frame but differs between frames, so consecutive frames
        // never repeat the same grain.
        std::uint32_t seed = 2463534242u + static_cast<std::uint32_t>(frame);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            std::uint8_t grain = 0;
            if (spec.grainy) {
                // An xorshift step per pixel; the low six bits give a grain of 0..63, XORed into
                // each colour channel.
                seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
                grain = static_cast<std::uint8_t>(seed & 0x3F);
            }
            pixels[i] = (colour & 0xFF) ^ grain;
            pixels[i + 1] = ((colour >> 8) & 0xFF) ^ grain;
            pixels[i + 2] = ((colour >> 16) & 0xFF) ^ grain;
            pixels[i + 3] = 255;
        }
        check(bool((*writer)->appendFrame(pixels.data(), spec.width * 4, frame)), "frame");
    }
    check(bool((*writer)->finishWriting()), "finish");
}

void writeTone(const std::filesystem::path& path, double seconds)
{
    // Mono audio at 44100 Hz; the sine's amplitude of 6000 stays well inside the int16 range.
    auto writer = kit::AudioFileWriter::create(path, 44100, 1);
    check(bool(writer), "sound writer");
    auto frames = static_cast<std::size_t>(seconds * 44100);
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<std::int16_t>(6000 * std::sin(2 * std::numbers::pi * 440 * double(i) / 44100.0));
    check(bool((*writer)->append(samples.data(), frames)), "sound");
    check(bool((*writer)->finish()), "sound finish");
}

}

std::uint32_t movieSecondColour(int second)
{
    return kColours[static_cast<std::size_t>(second) % kColours.size()];
}

int movieSecondShown(const kit::Image& picture)
{
    // Only the centre pixel is read, in the 0xAARRGGBB order that the shifts below assume.
    std::uint32_t pixel = picture.pixelAt(picture.pixelWidth() / 2, picture.pixelHeight() / 2);
    int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    for (std::size_t k = 0; k < kColours.size(); ++k) {
        std::uint32_t c = kColours[k];
        int dr = r - int((c >> 16) & 0xFF), dg = g - int((c >> 8) & 0xFF), db = b - int(c & 0xFF);
        // A palette colour matches when every channel lies within 60 of it; the first match in
        // array order wins. For example, a centre pixel of (250, 10, 5) returns 0.
        if (std::abs(dr) < 60 && std::abs(dg) < 60 && std::abs(db) < 60)
            return static_cast<int>(k);
    }
    return -1;
}

std::filesystem::path makeMovie(const std::filesystem::path& folder, const std::string& name, const MovieSpec& spec)
{
    std::filesystem::create_directories(folder);
    auto target = folder / name;
    auto picture = folder / (name + ".picture.mp4");
    writePicture(picture, spec);
    // The picture file already meets a plain spec, so it is renamed into place and no export is
    // needed.
    if (!spec.sound && !spec.streamable && !spec.turned) {
        std::filesystem::rename(picture, target);
        return target;
    }
    auto video = kit::Asset::open(picture.string());
    check(bool(video), "picture asset");
    kit::MutableComposition composition;
    auto& track = composition.addMutableTrack(kit::MediaType::Video);
    // The whole picture asset is inserted at time zero, on a time scale of 600.
    check(bool(track.insertTimeRange({ kit::MediaTime::make(0, 600), video->duration() },
              video->tracksWithMediaType(kit::MediaType::Video).front(), kit::MediaTime::make(0, 600))),
        "picture track");
    if (spec.turned) {
        // A quarter turn clockwise moved back into view, as the phone stores it.
        track.setPreferredTransform({ 0, 1, -1, 0, double(spec.height), 0 });
    }
    if (spec.sound) {
        auto tone = folder / (name + ".sound.m4a");
        writeTone(tone, spec.seconds);
        auto audio = kit::Asset::open(tone.string());
        check(bool(audio), "sound asset");
        // The tone is as long as the picture and is inserted at zero on the audio's own 44100 time
        // scale.
        check(bool(composition.addMutableTrack(kit::MediaType::Audio)
                       .insertTimeRange({ kit::MediaTime::make(0, 44100), audio->duration() },
                           audio->tracksWithMediaType(kit::MediaType::Audio).front(), kit::MediaTime::make(0, 44100))),
            "sound track");
    }
    auto session = kit::ExportSession::create(composition, kit::kExportPresetPassthrough);
    check(session != nullptr, "export session");
    session->setOutputURL(target);
    session->setOutputFileType(kit::kFileTypeMPEG4);
    // The streamable flag is the only spec field passed to the export session; sound and turn were
    // applied in the composition.
    session->setShouldOptimizeForNetworkUse(spec.streamable);
    auto done = session->exportNow();
    check(bool(done), done ? "" : done.error().message);
    return target;
}

}
