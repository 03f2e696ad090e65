// The gallery: every screen of GalleryScreens.h shown in a window and rendered in its
// main states: signed out, signed in with the sample community's data, signed in with
// nothing to show (every list empty), and loading (no answer yet). scripts/gallery sets
// ZUN_GALLERY_DIR (and ZUN_GALLERY_MEDIA for the sample pictures and videos) and collects
// the pictures there. Without ZUN_GALLERY_DIR (the test suite) the screens are skipped:
// each costs seconds, and the screens' own tests check them. A picture is taken once the
// pictures on screen have arrived, as the program's start screenshot waits for them, and
// with the sample data no control a finger can reach may run past the screen's edges, and no
// text may be drawn over another or cut at the edge of its field (support/TextEdges.h).

#include "CommunityFixture.h"
#include "GalleryScreens.h"

#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Model/Base/BaseObject.h"
#include "Model/User/UserBody.h"
#include "Model/User/UserInfoObject.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "kit/window/Screenshot.h"
#include "support/ScreenEdges.h"
#include "support/TextEdges.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace zun::test {
namespace {

std::filesystem::path fromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

class GalleryTest : public CommunityFixture, public ::testing::WithParamInterface<GalleryScreen> {
protected:
    void SetUp() override
    {
        if (fromEnvironment("ZUN_GALLERY_DIR").empty()) {
            m_skipped = true;
            GTEST_SKIP() << "scripts/gallery makes the gallery";
        }
        m_mediaFolder = fromEnvironment("ZUN_GALLERY_MEDIA");
        // ZUN_GALLERY_REWRITE="strings=40" shows the screens with the sample community's
        // answers rewritten by those rules (tests/peers/community/rewrite.js).
        if (const char* rules = std::getenv("ZUN_GALLERY_REWRITE"))
            m_rewrite = rules;
        CommunityFixture::SetUp();
    }
    void TearDown() override
    {
        if (!m_skipped)
            CommunityFixture::TearDown();
    }

    // Runs the main loop until the sample community has had no request for a moment, so
    // that the answers a screen asked for (and the pictures they name) have arrived.
    void waitUntilQuiet()
    {
        auto lastChange = std::chrono::steady_clock::now();
        std::size_t seen = community().lines().size();
        runUntil(
            [&] {
                std::size_t now = community().lines().size();
                if (now != seen) {
                    seen = now;
                    lastChange = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - lastChange > std::chrono::milliseconds(700);
            },
            10);
    }

    // Runs the main loop, laying the window out as a frame would, until the pictures it
    // shows have arrived (rows and their thumbnails are made when the window lays out);
    // false when they have not within the start screenshot's time.
    bool waitForPictures()
    {
        settle();
        bool settled = kit::Screenshot::waitUntilSettled();
        // What the arriving pictures started (a fade, a layout) ends.
        settle();
        return settled;
    }

    // Writes what the window shows as <name><suffix>.png into the gallery's folder.
    void render(const std::string& suffix)
    {
        auto folder = fromEnvironment("ZUN_GALLERY_DIR");
        std::filesystem::create_directories(folder);
        auto image = window() ? window()->render() : nullptr;
        ASSERT_TRUE(image) << "the window did not render";
        auto written = image->writePng(folder / (GetParam().name + suffix + ".png"));
        EXPECT_TRUE(written) << (written ? std::string() : written.error().message);
    }

    void signInAsSampleUser()
    {
        auto& app = Zun_Application::sharedApplication();
        app.setUserid(kUid);
        app.setNickname("祖诺玩家");
        app.setIsLogin(true);
        auto answer = fetch(Endpoints::url("/User/getUserInfoByParamAPI", { { "value", kUid } }));
        app.setUserbody(BaseObject::withDictionary<UserInfoObject>(answer)->body);
    }

    bool m_skipped = false;
};

TEST_P(GalleryTest, ShowsTheScreenInEachState)
{
    const GalleryScreen& screen = GetParam();

    show(screen.make());
    waitUntilQuiet();
    EXPECT_TRUE(waitForPictures()) << "signed out, the pictures on screen did not arrive";
    render("-signed-out");

    signInAsSampleUser();
    show(screen.make());
    waitUntilQuiet();
    EXPECT_TRUE(waitForPictures()) << "the pictures on screen did not arrive";
    render("");
    for (const std::string& control : controlsPastTheEdges(findAll<kit::View>(), window()->bounds()))
        ADD_FAILURE() << control << " runs past the screen";
    TextEdgeFaults texts = textEdgeFaults(findAll<kit::View>(), window()->bounds());
    EXPECT_TRUE(texts.empty()) << "texts overlapped or cut:\n" << texts.all();

    // The stand-in behind the fixture answers every action with an empty list.
    kit::Settings::set("apiBaseURL", server().url("/index.php?s=API"));
    server().answerJSON("/index.php", R"({"code":1,"message":"","body":[]})");
    show(screen.make());
    runFor(0.5);
    EXPECT_TRUE(waitForPictures()) << "with empty lists, the pictures on screen did not arrive";
    render("-empty");

    // Now no answer comes at all until the test ends.
    server().hold("/index.php");
    show(screen.make());
    runFor(0.3);
    settle();
    render("-loading");
    server().release();
}

INSTANTIATE_TEST_SUITE_P(Screens, GalleryTest, ::testing::ValuesIn(galleryScreens()),
    [](const ::testing::TestParamInfo<GalleryScreen>& param) { return param.param.name; });

}
}
