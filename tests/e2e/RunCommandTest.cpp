// The README's run command as a newcomer meets it on a machine without a display: the
// part of scripts/run after the build (scripts/start, which scripts/run calls) starts the
// sample community in its media folder below build/, made on the first start, and the
// client under Xvfb to a screenshot of its start screen. The client is the program this
// build made. The picture must show the games home filled with the sample community's
// lists, neither a blank screen nor the empty home of a failed start.

#include "kit/graphics/Image.h"
#include "support/ChildProcess.h"
#include "support/Fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unordered_map>

namespace zun::test {
namespace {

// What one band of the picture holds: how many colours, and the share of its pixels that
// the most common one covers.
struct Band {
    std::size_t colours = 0;
    double commonest = 1;
};

Band measure(const kit::Image& picture, int top, int bottom)
{
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < picture.pixelWidth(); ++x)
            ++counts[picture.pixelAt(x, y)];
    std::size_t most = 0;
    for (auto const& [colour, count] : counts)
        most = std::max(most, count);
    auto total = static_cast<double>(picture.pixelWidth()) * (bottom - top);
    return { counts.size(), total > 0 ? static_cast<double>(most) / total : 1 };
}

std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RunCommandTest : public Fixture { };

TEST_F(RunCommandTest, StartsTheSampleCommunityAndShowsTheGamesHomeWithItsData)
{
    auto shot = home() / "start.png";
    auto output = home() / "start.log";
    ChildProcess start({ ZUN_SOURCE_DIR "/scripts/start", ZUN_PROGRAM },
        { "ZUN_HOME=" + (home() / "person").string(), "ZUN_SCREENSHOT=" + shot.string() },
        { .withoutDisplay = true, .outputFile = output.string() });
    // The first start makes the sample media, which takes a while on a busy machine.
    ASSERT_EQ(start.exitStatus(600), 0) << readAll(output);
    auto text = readAll(output);
    EXPECT_NE(text.find("the sample community runs at http://127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find("screenshot written to"), std::string::npos) << text;

    auto picture = kit::Image::fromFile(shot);
    ASSERT_TRUE(picture) << picture.error().message;
    auto const& image = **picture;
    // The phone's screen, 320 x 568 points, at two pixels a point.
    ASSERT_EQ(image.pixelWidth(), 640);
    ASSERT_EQ(image.pixelHeight(), 1136);
    // Between the navigation bar (64 points) and the tab bar (49 points) the games home
    // shows the ads, the game strips and the videos in text and pictures: many colours,
    // none of which covers most of either half. A failed start leaves large plain areas
    // with a few hundred colours; a blank screen has one.
    int top = 64 * 2;
    int bottom = (568 - 49) * 2;
    int middle = (top + bottom) / 2;
    auto whole = measure(image, top, bottom);
    EXPECT_GE(whole.colours, 1000u);
    for (auto [from, to] : { std::pair { top, middle }, std::pair { middle, bottom } }) {
        SCOPED_TRACE(from == top ? "upper half" : "lower half");
        EXPECT_LT(measure(image, from, to).commonest, 0.6);
    }
}

}
}
