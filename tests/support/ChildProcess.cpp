/*
 * Starts a program with posix_spawn under a filtered copy of the test's environment, optionally
 * sending its output and error to a file, and later collects how it ended. The constructor builds
 * null-terminated argv and envp arrays from string copies it owns for the length of the call.
 * m_pid stays 0 when spawning fails, and both exitStatus and the destructor then have nothing to
 * wait for. exitStatus clears m_pid once the program has ended or been killed, so the destructor
 * does not kill it a second time.
 */
#include "support/ChildProcess.h"
#include "support/Fixture.h"

#include "kit/foundation/RunLoop.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zun::test {

namespace {

// Drops every ZUN_ entry except one starting with "ZUN_TEST=": "ZUN_HOME=/x" and "ZUN_TESTING=1"
// are left out, "ZUN_TEST=1" is kept.
bool leftOut(const char* entry, bool withoutDisplay)
{
    auto named = [entry](const char* prefix) { return std::strncmp(entry, prefix, std::strlen(prefix)) == 0; };
    if (named("ZUN_"))
        return !named("ZUN_TEST=");
    return withoutDisplay && (named("DISPLAY=") || named("WAYLAND_DISPLAY="));
}

}

ChildProcess::ChildProcess(
    const std::vector<std::string>& argv, const std::vector<std::string>& environment, Options options)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        if (!leftOut(*entry, options.withoutDisplay))
            entries.emplace_back(*entry);
    // The test's own variables come after the inherited ones, so a ZUN_HOME given here is never
    // shadowed by the parent's, which leftOut has already removed.
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Copied because the const argv cannot give the mutable char* that posix_spawn takes.
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (auto& argument : arguments)
        args.push_back(argument.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.outputFile.empty()) {
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Must follow the open, so that standard error is duplicated from the file just opened on
        // standard output.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = 0;
    // posix_spawn does no PATH search, so args[0] must be a path to the program.
    if (!args.empty() && ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

int ChildProcess::exitStatus(double timeoutSeconds)
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    pid_t ended = 0;
    // With WNOHANG, waitpid answers 0 while the program runs, so the loop ends when the program
    // has ended or when waitpid fails with -1.
    kit::RunLoop::main().runUntil(
        [&] { return (ended = ::waitpid(m_pid, &status, WNOHANG)) != 0; }, timeoutSeconds * patience());
    if (ended != m_pid) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
        return -1;
    }
    m_pid = 0;
    // A program ended by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}
