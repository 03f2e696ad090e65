#pragma once
// Short test movies made with the project's own movie writer (H.264) and, with sound, its
// sound writer (AAC) joined by the export session: every second of picture has a colour of
// its own, so that a test can tell from a shown picture which second it belongs to.

#include <cstdint>
#include <filesystem>

namespace kit {
class Image;
}

namespace zun::test {

struct MovieSpec {
    int width = 180;
    int height = 320;
    double seconds = 2;
    int framesPerSecond = 24;
    bool sound = false;
    // Writes the index at the front of the file, as a server prepares movies for streaming.
    bool streamable = true;
    // Grain over the colours, so that the pictures take many bytes (a stream that runs dry
    // must run dry after what opening reads).
    bool grainy = false;
    // Stored turned a quarter clockwise, as a recording made in landscape is.
    bool turned = false;
};

// The colour of second k (0xRRGGBB); a few strong colours in turn.
[[nodiscard]] std::uint32_t movieSecondColour(int second);
// Which second's colour the picture shows in its middle; -1 when none is near.
[[nodiscard]] int movieSecondShown(const kit::Image& picture);
// Writes the movie into the folder under the name and answers its path.
[[nodiscard]] std::filesystem::path makeMovie(
    const std::filesystem::path& folder, const std::string& name, const MovieSpec& spec);

}
