#pragma once
// The base of the end-to-end tests: everything of ScreenFixture (a fresh home, windows,
// taps and readers), with the client's address settings pointed at the sample community
// (tests/peers/community.js) instead of the stand-in, as scripts/run does. The sample
// community answers every action the client calls from its own sample data.

#include "peers/CommunityServer.h"
#include "support/ScreenFixture.h"

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

    // Where the sample media are kept, set before SetUp; empty for none.
    std::filesystem::path m_mediaFolder;
    // The rules by which the community rewrites its answers, set before SetUp; empty for none.
    std::string m_rewrite;

private:
    std::unique_ptr<CommunityServer> m_community;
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
