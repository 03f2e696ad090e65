// The program itself started with a home that fuzzing and hand edits leave behind: the
// settings a link to an endless device, the remembered window scale a FIFO, and a keychain
// secret holding half a surrogate pair. The window comes up, the program signs in with the
// password kept beside that secret, the odd files are kept aside as they were, and a
// person's quit ends it with status 0.

#include "CommunityFixture.h"

#include "Common/LoginManager/LoginManager.h"
#include "kit/foundation/Directories.h"
#include "support/OddFiles.h"

#include <csignal>

namespace zun::test {
namespace {

class HostileHomeTest : public ProgramFixture { };

TEST_F(HostileHomeTest, TheWindowComesUpAndSignsInWithWhatWasReadable)
{
    std::string error;
    m_xvfb = XvfbServer::start(error, 640, 1136);
    ASSERT_TRUE(m_xvfb) << error;

    rememberSignedInAccount();
    auto keychain = kit::Directories::library() / "keychain.json";
    ASSERT_TRUE(kit::writeFileAtomically(keychain,
        std::string(R"({")") + LoginManager::kKeychainService + R"(": {")" + LoginManager::kPasswordAccount + R"(": ")"
            + kPassword + R"(", "qq_accessToken": "a\ud800b"}})"));
    auto settings = kit::Directories::home() / "settings.json";
    auto scale = kit::Directories::caches() / "window-scale";
    ASSERT_TRUE(makeOddFile(settings, OddKind::DeviceLink));
    ASSERT_TRUE(makeOddFile(scale, OddKind::Fifo));

    startProgram();
    waitForWindowAndSignIn();
    EXPECT_FALSE(settledPicture({}, std::chrono::milliseconds(500)).empty()) << "the games home did not settle";
    ::kill(m_program->pid(), SIGTERM);
    EXPECT_EQ(m_program->exitStatus(60), 0);

    auto settingsAside = setAsideCopies(settings.parent_path(), "settings.json");
    ASSERT_EQ(settingsAside.size(), 1u);
    EXPECT_TRUE(isOddFile(settingsAside[0], OddKind::DeviceLink));
    auto scaleAside = setAsideCopies(scale.parent_path(), "window-scale");
    ASSERT_EQ(scaleAside.size(), 1u);
    EXPECT_TRUE(isOddFile(scaleAside[0], OddKind::Fifo));
    EXPECT_TRUE(setAsideCopies(keychain.parent_path(), "keychain.json").empty());
}

}
}
