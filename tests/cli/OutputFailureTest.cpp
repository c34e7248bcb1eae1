// Standard output that cannot be written must end every command with status 1 and one message
// on stderr, at once, also when SIGPIPE is ignored (as some shells and supervisors run programs).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/LoopbackHttpServer.h"

namespace morvane {
namespace {

const std::string kCli = MORVANE_CLI;
const std::string kNoSpace = "morvane-cli: cannot write the output: No space left on device\n";
const std::string kBrokenPipe = "morvane-cli: cannot write the output: Broken pipe\n";

// An open descriptor that closes with its scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    [[nodiscard]] int Get() const { return m_fd; }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

struct Finished {
    int exitCode = -1;  // -1 when it ended by a signal or hung
    std::string err;
};

std::string ReadAll(int fd) {
    std::string text;
    char block[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(got));
    return text;
}

// Runs the command line tool on the given standard input and output, with SIGPIPE ignored in the
// child. A child that has not ended after a generous time is killed and the test fails: the hang
// guard catches a program that keeps reading after its output failed.
Finished RunCli(const std::vector<std::string>& args, int in, int out) {
    char errPath[] = "/tmp/morvane-cli-err-XXXXXX";
    const Fd err(mkstemp(errPath));
    unlink(errPath);
    std::vector<char*> argv{const_cast<char*>(kCli.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_IGN);  // kept across exec
        dup2(in, 0);
        dup2(out, 1);
        dup2(err.Get(), 2);
        execv(kCli.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running after 60 s";
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(err.Get())};
}

// A file holding `text`, open for reading from its start.
Fd InputFile(std::string_view text) {
    char path[] = "/tmp/morvane-cli-in-XXXXXX";
    Fd fd(mkstemp(path));
    unlink(path);
    EXPECT_EQ(write(fd.Get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    lseek(fd.Get(), 0, SEEK_SET);
    return fd;
}

// The write end of a pipe whose reader has already gone.
Fd ClosedPipe() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    close(ends[0]);
    return Fd(ends[1]);
}

// Feeds good batch rows into a socket for as long as the other end takes them.
class EndlessRows {
public:
    EndlessRows() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_ends), 0);
        m_thread = std::thread([this] {
            std::string rows;
            while (rows.size() < 64 * 1024) rows += "a\ts\ttext\tT\n";
            while (send(m_ends[1], rows.data(), rows.size(), MSG_NOSIGNAL) > 0) {
            }
        });
    }
    EndlessRows(const EndlessRows&) = delete;
    EndlessRows& operator=(const EndlessRows&) = delete;
    ~EndlessRows() {
        close(m_ends[0]);
        shutdown(m_ends[1], SHUT_RDWR);
        m_thread.join();
        close(m_ends[1]);
    }
    [[nodiscard]] int ReadEnd() const { return m_ends[0]; }

private:
    int m_ends[2] = {-1, -1};
    std::thread m_thread;
};

struct Case {
    int line;
    std::vector<std::string> args;
    std::string input;
};

const std::vector<Case> kEveryCommand = {
    {__LINE__, {"compose", "--address", "a", "--text", "T"}, ""},
    {__LINE__, {"compose", "--address=a", "--image=i"}, ""},
    {__LINE__, {"batch"}, "a\ts\ttext\tT\n"},
    {__LINE__, {"batch", "-"}, "a\ts\ttext\tT\nb\ts\tvideo\tT\n"},
    {__LINE__, {"escape"}, "<x>"},
    {__LINE__, {"unescape"}, "&lt;x&gt;"},
    {__LINE__, {"--help"}, ""},
    {__LINE__, {"-h"}, ""},
    {__LINE__, {"--version"}, ""},
    {__LINE__, {"compose", "--help"}, ""},
    {__LINE__, {"batch", "--help"}, ""},
    {__LINE__, {"escape", "-h"}, ""},
    {__LINE__, {"unescape", "--help"}, ""},
    {__LINE__, {"lookup", "--help"}, ""},
};

TEST(CliOutput, EveryCommandReportsAFullDisk) {
    const Fd full(open("/dev/full", O_WRONLY));
    ASSERT_GE(full.Get(), 0);
    for (const Case& c : kEveryCommand) {
        SCOPED_TRACE(c.line);
        const Fd in = InputFile(c.input);
        const Finished r = RunCli(c.args, in.Get(), full.Get());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, kNoSpace);
    }
}

TEST(CliOutput, EveryCommandReportsAReaderThatWentAway) {
    for (const Case& c : kEveryCommand) {
        SCOPED_TRACE(c.line);
        const Fd in = InputFile(c.input);
        const Fd out = ClosedPipe();
        const Finished r = RunCli(c.args, in.Get(), out.Get());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, kBrokenPipe);
    }
}

TEST(CliOutput, LookupReportsAFullDisk) {
    test::LoopbackHttpServer server([](const test::ReceivedRequest&, int) { return test::OkReply("<html></html>"); });
    const Fd full(open("/dev/full", O_WRONLY));
    const Fd in(open("/dev/null", O_RDONLY));
    const Finished r = RunCli({"lookup", server.Url("/a"), server.Url("/b")}, in.Get(), full.Get());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, kNoSpace);
    EXPECT_EQ(server.Requests().size(), 1u) << "the second lookup ran after the output failed";

    const Fd gone = ClosedPipe();
    const Finished failed = RunCli({"lookup", server.Url("/a"), server.Url("/b")}, in.Get(), gone.Get());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, kBrokenPipe);
}

// Endless input: a command that goes on reading after its output failed never ends.
TEST(CliOutput, StreamingCommandsStopReadingAtOnce) {
    const Fd zeros(open("/dev/zero", O_RDONLY));
    for (const char* command : {"escape", "unescape"}) {
        SCOPED_TRACE(command);
        const Fd full(open("/dev/full", O_WRONLY));
        const Finished onFull = RunCli({command}, zeros.Get(), full.Get());
        EXPECT_EQ(onFull.exitCode, 1);
        EXPECT_EQ(onFull.err, kNoSpace);
        const Fd gone = ClosedPipe();
        const Finished onPipe = RunCli({command}, zeros.Get(), gone.Get());
        EXPECT_EQ(onPipe.exitCode, 1);
        EXPECT_EQ(onPipe.err, kBrokenPipe);
    }
}

TEST(CliOutput, BatchStopsReadingAtOnce) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "/dev/full" : "closed pipe");
        EndlessRows rows;
        const Fd out = full ? Fd(open("/dev/full", O_WRONLY)) : ClosedPipe();
        const Finished r = RunCli({"batch"}, rows.ReadEnd(), out.Get());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, full ? kNoSpace : kBrokenPipe);
    }
}

}  // namespace
}  // namespace morvane
