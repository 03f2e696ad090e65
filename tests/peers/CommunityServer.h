#pragma once
// The sample community (tests/peers/community.js under node) started by a test on
// 127.0.0.1 and stopped by its process id: the API, the media host and the Socket.IO 0.9
// message server on one free port. It reports every request and chat event as one JSON
// line, which the test can count; pointAtIt() sets the client's address settings to it.

#include "NodeProcess.h"

#include "kit/foundation/Settings.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zun::test {

class CommunityServer {
public:
    // mediaFolder: where the sample media are made once and kept; empty for none (the
    // media addresses then answer 404, which is quick and enough for most tests).
    // rewrite: rules that change the answers (community/rewrite.js: "lists=10000",
    // "strings=20000,types", "stall=2"); empty for the sample answers as they are.
    explicit CommunityServer(std::filesystem::path mediaFolder = {}, std::string rewrite = {})
        : m_mediaFolder(std::move(mediaFolder))
        , m_rewrite(std::move(rewrite))
    {
    }
    ~CommunityServer() { stop(); }
    CommunityServer(const CommunityServer&) = delete;
    CommunityServer& operator=(const CommunityServer&) = delete;

    // Starts the server and waits until it listens; false when it did not come up.
    bool start()
    {
        std::filesystem::path peers = ZUN_PEERS_DIR;
        if (!std::filesystem::exists(peers / "node_modules"))
            return false; // scripts/setup installs the peers
        std::vector<std::string> args = { "node", (peers / "community.js").string() };
        if (m_mediaFolder.empty()) {
            args.emplace_back("--no-media");
        } else {
            args.emplace_back("--media");
            args.push_back(m_mediaFolder.string());
        }
        if (!m_rewrite.empty()) {
            args.emplace_back("--rewrite");
            args.push_back(m_rewrite);
        }
        m_port = startNodePeer(args, m_pid, m_stdout);
        if (m_port == 0) {
            stop();
            return false;
        }
        m_reader = std::thread([this] {
            std::vector<char> text(1 << 20);
            while (std::fgets(text.data(), static_cast<int>(text.size()), m_stdout)) {
                std::lock_guard lock(m_mutex);
                m_lines.emplace_back(text.data());
            }
        });
        return true;
    }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_stdout) {
            std::fclose(m_stdout);
            m_stdout = nullptr;
        }
    }

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Points the client's address settings at this server, as scripts/run does.
    void pointAtIt() const
    {
        kit::Settings::set("apiBaseURL", origin() + "/index.php?s=API");
        kit::Settings::set("mediaBaseURL", origin());
        kit::Settings::set("chatMediaBaseURL", origin());
        kit::Settings::set("webSiteURL", origin() + "/");
        kit::Settings::set("messageServerHost", "127.0.0.1:" + std::to_string(m_port));
    }

    // The JSON lines of the requests and events so far.
    [[nodiscard]] std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // How many lines hold the text, e.g. count(R"("event":"reply")").
    [[nodiscard]] int count(const std::string& text) const
    {
        int n = 0;
        for (const auto& line : lines())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::filesystem::path m_mediaFolder;
    std::string m_rewrite;
    pid_t m_pid = -1;
    int m_port = 0;
    FILE* m_stdout = nullptr;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}
