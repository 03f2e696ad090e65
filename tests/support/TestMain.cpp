// The main of every test program. Started with --zun-fork-each (as ctest starts them), it
// runs each selected test in a process of its own, forked from this one once it is loaded:
// a test starts from the state a fresh program has, as if started alone, without paying the
// start of a sanitised program of this size (loading, relocating, the sanitiser's set-up)
// once per test. Without the flag it is GoogleTest's usual main.
//
// --gtest_filter chooses the tests, listed by a first child, and the sharding variables
// take this shard's share of them; each test's child then runs its test alone.

#include "Pipe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// GoogleTest's listing: "Suite." lines, then "  Test" lines, either possibly followed by
// "  # GetParam() = ..." for parameterised tests.
std::vector<std::string> parseListing(const std::string& listing)
{
    std::vector<std::string> names;
    std::string suite;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (auto comment = line.find("  #"); comment != std::string::npos)
            line.erase(comment);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() != ' ')
            suite = line;
        else
            names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
    return names;
}

// Lists the selected tests in a child, so that this process never runs GoogleTest itself
// and every test child forks from an untouched program.
bool listSelectedTests(std::vector<std::string>& names)
{
    int fds[2];
    if (!zun::test::openPipe(fds))
        return false;
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        GTEST_FLAG_SET(list_tests, true);
        std::exit(RUN_ALL_TESTS());
    }
    ::close(fds[1]);
    std::string listing;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            listing.append(buffer, static_cast<size_t>(got));
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    names = parseListing(listing);
    // GoogleTest lists every test that matches the filter whatever the shard; the shard's
    // share is taken here, as GoogleTest would take it: every total-th test from the index.
    const char* total = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index = std::getenv("GTEST_SHARD_INDEX");
    if (total && index && std::atoi(total) > 1) {
        const size_t shards = static_cast<size_t>(std::atoi(total));
        const size_t shard = static_cast<size_t>(std::atoi(index));
        std::vector<std::string> share;
        for (size_t i = shard; i < names.size(); i += shards)
            share.push_back(names[i]);
        names = std::move(share);
    }
    return true;
}

std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " ("
            + ::strsignal(WTERMSIG(status)) + ")";
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

int runEachInItsOwnProcess()
{
    std::vector<std::string> names;
    if (!listSelectedTests(names)) {
        std::fprintf(stderr, "could not list the tests\n");
        return 1;
    }
    std::vector<std::string> failed;
    for (const auto& name : names) {
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid < 0) {
            std::perror("fork");
            return 1;
        }
        if (pid == 0) {
            // The child is one test of a selection already made: no sharding inside it.
            ::unsetenv("GTEST_TOTAL_SHARDS");
            ::unsetenv("GTEST_SHARD_INDEX");
            GTEST_FLAG_SET(filter, name);
            std::exit(RUN_ALL_TESTS());
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failed.push_back(name + ": " + describe(status));
            std::printf("[  FAILED  ] %s (%s)\n", name.c_str(), describe(status).c_str());
        }
    }
    std::printf("\n%zu tests, each in its own process: %zu passed, %zu failed\n", names.size(),
        names.size() - failed.size(), failed.size());
    for (const auto& line : failed)
        std::printf("  failed: %s\n", line.c_str());
    return failed.empty() ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    bool forkEach = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--zun-fork-each") == 0) {
            forkEach = true;
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    testing::InitGoogleTest(&argc, argv);
    return forkEach ? runEachInItsOwnProcess() : RUN_ALL_TESTS();
}
