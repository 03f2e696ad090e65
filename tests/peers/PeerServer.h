#pragma once
// A real socket.io server (tests/peers/server.js under node) started by a test on
// 127.0.0.1 and stopped by its process id. It reports the port it listens on and
// every event it receives and every sign of life from a client, one JSON line each, which
// the test can wait for.

#include "NodeProcess.h"

#include <atomic>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zun::test {

class PeerServer {
public:
    struct Options {
        std::string version = "0.9"; // "0.9" or "1.x"
        int port = 0; // 0: a free port
        int heartbeat = 0; // seconds; 0 keeps the server's default
        bool pollingOnly = false;
        // Seconds the 0.9 server holds a poll before answering it empty (the client must poll
        // again within three times as long); 0 keeps the server's default.
        int pollingDuration = 0;
        std::string loginAck = "1"; // JSON text, or "none"
    };

    explicit PeerServer(Options options)
        : m_options(std::move(options))
    {
    }
    ~PeerServer() { stop(); }
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    // Starts the server and waits until it listens; false when it did not come up.
    bool start()
    {
        std::filesystem::path peers = ZUN_PEERS_DIR;
        if (!std::filesystem::exists(peers / "node_modules"))
            return false; // scripts/setup installs the peers
        std::vector<std::string> args = { "node", (peers / "server.js").string(), "--version", m_options.version,
            "--port", std::to_string(m_options.port), "--login-ack", m_options.loginAck };
        if (m_options.heartbeat > 0) {
            args.push_back("--heartbeat");
            args.push_back(std::to_string(m_options.heartbeat));
        }
        if (m_options.pollingOnly)
            args.push_back("--polling-only");
        if (m_options.pollingDuration > 0) {
            args.push_back("--polling-duration");
            args.push_back(std::to_string(m_options.pollingDuration));
        }
        m_port = startNodePeer(args, m_pid, m_stdout);
        if (m_port == 0) {
            stop();
            return false;
        }
        m_reader = std::thread([this] {
            char text[1 << 20];
            while (std::fgets(text, sizeof text, m_stdout)) {
                std::lock_guard lock(m_mutex);
                m_lines.emplace_back(text);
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
    [[nodiscard]] std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(m_port); }

    // The JSON lines of the events received so far.
    [[nodiscard]] std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // How many received events have that name.
    [[nodiscard]] int count(const std::string& event) const
    {
        std::string key = "{\"event\":\"" + event + "\"";
        int n = 0;
        for (const auto& line : lines())
            n += line.starts_with(key) ? 1 : 0;
        return n;
    }
    // How many signs of life the server has had from its clients: heartbeats answered and
    // polls (0.9), pings (1.x).
    [[nodiscard]] int keepalives() const
    {
        int n = 0;
        for (const auto& line : lines())
            n += line.starts_with("{\"keepalive\"") ? 1 : 0;
        return n;
    }

private:
    Options m_options;
    pid_t m_pid = -1;
    int m_port = 0;
    FILE* m_stdout = nullptr;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}
