// audit's progress line: on a terminal's standard error, redrawn in place, and gone with
// --no-progress. The command runs on a pseudo-terminal, as it would in a user's shell.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/LoopbackHttpServer.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Runs `args` with standard input, output and error on one pseudo-terminal and returns what it
// wrote there.
std::string RunOnTerminal(std::vector<std::string> args) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    EXPECT_GT(pid, 0);
    std::string written;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<std::size_t>(got));
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return written;
}

TEST(AuditProgress, ShowsOnATerminalUnlessTurnedOff) {
    test::LoopbackHttpServer server([](const test::ReceivedRequest&, int) { return test::OkReply("x"); });
    const fs::path page = fs::temp_directory_path() / ("audit-progress-" + std::to_string(::getpid()) + ".html");
    std::ofstream(page) << "<a href=\"" << server.Url("/a") << "\" rel=sponsored title=\"" << server.Url("/a")
                        << "\">x</a>";
    const std::string shown = RunOnTerminal({MORVANE_CLI, "audit", page.string()});
    EXPECT_NE(shown.find("\r\x1b[Kfiles 1, looked up 1/1, moved 0, broken 0, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("audit: 1 files"), std::string::npos) << shown;
    const std::string quiet = RunOnTerminal({MORVANE_CLI, "audit", "--no-progress", page.string()});
    EXPECT_EQ(quiet.find("looked up 1/1"), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("audit: 1 files"), std::string::npos) << quiet;
    fs::remove(page);
}

}  // namespace
}  // namespace morvane
