#pragma once
// The base of the end-to-end tests: everything of ScreenFixture (a fresh home, windows,
// taps and readers), with the client's address settings pointed at the sample community
// (tests/peers/community.js) instead of the stand-in, as scripts/run does. The sample
// community answers every action the client calls from its own sample data.

#include "peers/CommunityServer.h"
#include "support/ChildProcess.h"
#include "support/ScreenFixture.h"
#include "support/XvfbServer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zun {
class AppDelegate;
}

namespace zun::test {

class CommunityFixture : public ScreenFixture {
protected:
    // The sample accounts of tests/peers/community/sample.js.
    static constexpr const char* kPhone = "13800000001";
    static constexpr const char* kPassword = "zun123456";
    static constexpr const char* kUid = "10001";
    // The sample user who answers every chat message.
    static constexpr const char* kHelperUid = "10003";

    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] CommunityServer& community() { return *m_community; }

    // Sends one request through RequestTool as the client does (a form POST with a form,
    // a GET without) and returns the parsed JSON answer; a JSON null when none came.
    nlohmann::json fetch(const std::string& url, const std::optional<std::map<std::string, std::string>>& form = {});

    // The uid of the second sample account, which answers no message by itself.
    static constexpr const char* kOtherUid = "10002";
    // The second account sends texts of these lengths to the first through the community's
    // message server (tests/peers/send_texts.js), with the official 0.9 client, each after
    // the last was acknowledged; true when the server accepted every one.
    bool otherAccountSends(const std::vector<std::size_t>& lengths, long firstTime);
    // How long the sender may take, set before it is called.
    double m_senderSeconds = 80;
    // Text number i that it sends: i, then `length` ideographs 字 (three bytes each).
    [[nodiscard]] static std::string sentText(std::size_t i, std::size_t length);
    // The lengths of thirty texts from 20,000 to 3,500,000 ideographs, growing by a like
    // factor each: about 64 MB in all, which a login answer hands over at once.
    [[nodiscard]] static std::vector<std::size_t> thirtyLongTexts();

    // Where the sample media are kept, set before SetUp; empty for none.
    std::filesystem::path m_mediaFolder;
    // The rules by which the community rewrites its answers, set before SetUp; empty for none.
    std::string m_rewrite;

private:
    std::unique_ptr<CommunityServer> m_community;
};

// The program itself, built beside the tests, in a window of one pixel per point on a
// virtual X server, pointed at the sample community with this test's home as its own;
// ZUN_E2E_PROGRAM names another build of it, such as the release build, whose faults the
// sanitizers of this build may hide.
class ProgramFixture : public CommunityFixture {
protected:
    using Picture = std::vector<std::uint32_t>;

    // The sample account as an earlier run left it, signed in: the program signs in again
    // at its start.
    void rememberSignedInAccount();
    // Starts the program with these environment variables besides its own; with an output
    // file, what it writes goes there (readOutput()) instead of to the test's output.
    void startProgram(const std::vector<std::string>& environment = {}, const std::string& outputFile = {});
    // What the program wrote to its output file so far.
    [[nodiscard]] std::string readOutput() const;
    // Waits for the program's window and for its sign-in with the sample account.
    void waitForWindowAndSignIn();
    // The window's picture once it has not changed for `quiet` and differs from `before`;
    // empty when that does not happen within a minute.
    Picture settledPicture(const Picture& before, std::chrono::milliseconds quiet);

    std::unique_ptr<XvfbServer> m_xvfb;
    std::unique_ptr<ChildProcess> m_program;
    std::string m_outputFile;
    unsigned long m_window = 0;
};

// The client's whole shell against the sample community: the app delegate that launch()
// hands to the application, signed out and with no upload at the start, and pressTab()
// that presses a tab bar button as a finger would.
class ShellFixture : public CommunityFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void launch();
    void pressTab(int tag);

    std::shared_ptr<AppDelegate> m_delegate;
};

}
