#pragma once
// What the tests of the recording screens share (the record page's here, the recordings
// list's, export's and uploads' in tests/app/Controller/Video): the test display source
// for real recordings, a sound system without devices, real short movies and stored
// recordings with their files.

#include "Common/VideoManager/VideoManager.h"
#include "Common/Zun_Application.h"
#include "Model/Record/RecordObject.h"
#include "kit/display/DisplayService.h"
#include "kit/display/DisplaySurface.h"
#include "kit/display/TestFramebuffer.h"
#include "kit/media/MovieWriter.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace zun::test {

// The display the recorder reads: a test source that paints a red band over blue, never
// torn. The sound system writes to nothing and has no microphone to open, so recordings
// carry the picture alone.
inline void useTestDisplay()
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIOFILEIN", "/nonexistent/microphone.raw", 1);
    kit::DisplayService::shared().registerDriver("AppleH1CLCD", [] {
        return kit::Result<std::unique_ptr<kit::Framebuffer>>(
            std::make_unique<kit::TestFramebuffer>([](kit::DisplaySurface& surface, std::int64_t) {
                for (int y = 0; y < surface.height(); ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(surface.baseAddress() + y * surface.bytesPerRow());
                    std::fill(row, row + surface.width(), y < 200 ? 0xffff0000u : 0xff0000ffu);
                }
                return true;
            }));
    });
}

// A real movie of a second (24 frames), as wide and high as asked.
inline void writeMovie(const std::filesystem::path& path, int width, int height)
{
    kit::MovieWriterSettings settings;
    settings.width = width;
    settings.height = height;
    auto writer = kit::MovieWriter::create(path, settings);
    ASSERT_TRUE(writer) << writer.error().message;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4, 0x80);
    for (std::int64_t i = 0; i < 24; ++i)
        ASSERT_TRUE((*writer)->appendFrame(frame.data(), width * 4, i));
    ASSERT_TRUE((*writer)->finishWriting());
}

// A stored recording of the time stamp whose movie file holds `bytes` bytes (none when
// bytes is negative: the movie is missing) and whose thumbnail is a small picture.
inline std::shared_ptr<RecordObject> storeRecording(
    const std::string& time, std::int64_t bytes, std::int32_t status = 0, std::int32_t orientation = 1)
{
    auto record = std::make_shared<RecordObject>(time, time + ".mov", time + ".png", 75, bytes, time);
    record->status = status;
    record->orientation = orientation;
    if (bytes >= 0) {
        std::ofstream movie(VideoManager::getVideoPathWithName(time + ".mov"), std::ios::binary);
        std::string chunk(4096, static_cast<char>(time.back()));
        for (std::int64_t written = 0; written < bytes; written += static_cast<std::int64_t>(chunk.size()))
            movie.write(chunk.data(), static_cast<std::streamsize>(std::min<std::int64_t>(4096, bytes - written)));
    }
    Zun_Application::sharedApplication().saveRecordData(*record);
    return record;
}

// The bytes of a file, for comparing a copy with its original.
inline std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}
