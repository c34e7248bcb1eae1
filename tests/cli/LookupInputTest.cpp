#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lookup/LookupTestUtil.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunProcess.h"

namespace morvane {
namespace {

using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::RunProcess;
using test::TargetOf;

const std::string kCli = MORVANE_CLI;
constexpr std::size_t kMiB = 1024 * 1024;

// A file of `bytes` in a fresh temporary folder, removed with it.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        char folder[] = "/tmp/morvane-input-XXXXXX";
        m_folder = ::mkdtemp(folder);
        std::ofstream(Path(), std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove_all(m_folder); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    [[nodiscard]] std::string Path() const { return m_folder + "/list.txt"; }
    [[nodiscard]] std::string Folder() const { return m_folder; }

private:
    std::string m_folder;
};

LoopbackHttpServer PageServer() {
    return LoopbackHttpServer([](const ReceivedRequest& r, int) {
        const std::string target = TargetOf(r);
        if (target.ends_with("/go")) return test::RedirectReply(target.substr(0, target.size() - 2) + "end");
        return test::OkReply("page");
    });
}

// Runs the CLI with standard error on a terminal (a pseudo-terminal in raw mode, so its bytes
// arrive as written) and standard output in a file; returns what each received.
struct TerminalRun {
    std::string out, terminal;
    int exitCode = -1;
};
TerminalRun RunWithTerminalStderr(const std::vector<std::string>& args) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    char outName[] = "/tmp/morvane-out-XXXXXX";
    const int outFd = ::mkstemp(outName);
    std::vector<char*> argv{const_cast<char*>(kCli.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(outFd, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(slave);
    TerminalRun run;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) run.terminal.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(master);
    ::close(outFd);
    std::ifstream in(outName, std::ios::binary);
    run.out.assign(std::istreambuf_iterator<char>(in), {});
    ::unlink(outName);
    return run;
}

// Lines as a reader of address lists expects them; standard input and a file read alike.
TEST(CliLookupInput, ReadsOneAddressALineAfterTheArguments) {
    LoopbackHttpServer server = PageServer();
    const std::string u = server.Url("");
    struct Case {
        int line;
        std::vector<std::string> arguments;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {__LINE__, {}, u + "/a/go\n" + u + "/b/go\n", u + "/a/end\n" + u + "/b/end\n"},
        {__LINE__, {}, u + "/a/go\r\n" + u + "/b/go\r\n", u + "/a/end\n" + u + "/b/end\n"},
        {__LINE__, {}, u + "/a/go\r\n" + u + "/b/go", u + "/a/end\n" + u + "/b/end\n"},
        {__LINE__, {}, "# list\n\n" + u + "/a/go\n\r\n#" + u + "/x/go\n" + u + "/b/go\n", u + "/a/end\n" + u + "/b/end\n"},
        {__LINE__, {u + "/first/go"}, u + "/a/go\n", u + "/first/end\n" + u + "/a/end\n"},
        {__LINE__, {}, u + "/a/go\nnext\n../c?d=1#f\n", u + "/a/end\n" + u + "/a/next\n" + u + "/c?d=1\n"},
        {__LINE__, {}, "", ""},
        {__LINE__, {}, "\n# nothing\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TempFile file(c.input);
        for (const bool viaStdin : {false, true}) {
            SCOPED_TRACE(viaStdin ? "stdin" : "file");
            std::vector<std::string> args = {"lookup", "--input", viaStdin ? "-" : file.Path()};
            args.insert(args.end(), c.arguments.begin(), c.arguments.end());
            const auto r = RunProcess(kCli, args, viaStdin ? c.input : "");
            EXPECT_EQ(r.out, c.want);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.exitCode, 0);
        }
    }
}

// A line of 1 MiB is an address like any other; a longer one fails in its place, unread, and the
// lines after it still run. The fragment keeps the request small.
TEST(CliLookupInput, ALineOfOneMebibyteIsAnAddressAndALongerOneFailsInItsPlace) {
    LoopbackHttpServer server = PageServer();
    const std::string head = server.Url("/long#");
    const std::string oneMiB = head + std::string(kMiB - head.size(), 'f');
    struct Case {
        int line;
        std::string longLine;
        bool lookedUp;
    };
    const Case cases[] = {
        {__LINE__, oneMiB + "\n", true},
        {__LINE__, oneMiB + "\r\n", true},
        {__LINE__, oneMiB + "f\n", false},
        {__LINE__, oneMiB + "f\r\n", false},
        {__LINE__, oneMiB + std::string(3 * kMiB, 'f') + "\n", false},
        {__LINE__, "#" + std::string(kMiB - 1, 'c') + "\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TempFile file(server.Url("/a/go") + "\n" + c.longLine + server.Url("/b/go") + "\n");
        const auto r = RunProcess(kCli, {"lookup", "--jobs", "2", "--input", file.Path()});
        const bool comment = c.longLine.starts_with('#');
        const std::string middle = comment ? "" : c.lookedUp ? server.Url("/long") + "\n" : "\n";
        EXPECT_EQ(r.out, server.Url("/a/end") + "\n" + middle + server.Url("/b/end") + "\n");
        if (c.lookedUp) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.exitCode, 0);
        } else {
            EXPECT_EQ(r.err, "morvane-cli: " + file.Path() + ":2: a line longer than 1 MiB (1048576 bytes), not looked up\n");
            EXPECT_EQ(r.exitCode, 1);
        }
    }
}

// An input that cannot be read ends the run with status 1 after what came before it; one that
// cannot be opened stops it before any lookup.
TEST(CliLookupInput, AnUnreadableInputIsNamedAndEndsTheRun) {
    LoopbackHttpServer server = PageServer();
    const TempFile file("");
    struct Case {
        int line;
        std::string input;
        std::string wantOut;
        std::string wantErr;
    };
    const Case cases[] = {
        {__LINE__, file.Folder() + "/missing", "", "morvane-cli: " + file.Folder() + "/missing: No such file or directory\n"},
        {__LINE__, file.Folder(), server.Url("/a/end") + "\n", "morvane-cli: " + file.Folder() + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(jobs);
            const auto r = RunProcess(kCli, {"lookup", "--jobs", jobs, "--input", c.input, server.Url("/a/go")});
            EXPECT_EQ(r.out, c.wantOut);
            EXPECT_EQ(r.err, c.wantErr);
            EXPECT_EQ(r.exitCode, 1);
        }
    }
}

// Results come in input order whatever the number of jobs, in plain lines and in JSON.
TEST(CliLookupInput, JobsKeepTheInputOrder) {
    LoopbackHttpServer server = PageServer();
    std::string input, plain, json;
    for (int i = 0; i < 40; ++i) {
        const std::string dir = "/" + std::to_string(i) + "/";
        input += server.Url(dir + "go") + "\n" + (i % 3 == 0 ? "x\n" : "");
        plain += server.Url(dir + "end") + "\n" + (i % 3 == 0 ? server.Url(dir + "x") + "\n" : "");
    }
    for (const char* jobs : {"1", "2", "16", "64"}) {
        SCOPED_TRACE(jobs);
        const auto r = RunProcess(kCli, {"lookup", "--jobs", jobs, "--no-progress", "--input", "-"}, input);
        EXPECT_EQ(r.out, plain);
        EXPECT_EQ(r.exitCode, 0);
        const auto j = RunProcess(kCli, {"lookup", "--jobs", jobs, "--json", "--input", "-"}, input);
        std::string destinations;
        for (std::size_t at = 0; (at = j.out.find("\"destination\":\"", at)) != std::string::npos;) {
            at += 15;
            destinations += j.out.substr(at, j.out.find('"', at) - at) + "\n";
        }
        EXPECT_EQ(destinations, plain);
    }
}

// On a terminal the last line of standard error counts the lookups against the total of the
// arguments and a regular file, lets failure lines pass above it, and is gone at the end;
// --no-progress leaves only the failure lines.
TEST(CliLookupInput, ProgressLineOnATerminalOnly) {
    LoopbackHttpServer server = PageServer();
    const TempFile file("# three\n" + server.Url("/a/go") + "\n\n" + server.Url("/b/go") + "\nhttp://127.0.0.1:1/\n");
    const std::string failure = "自動取得不能！ no connection to the server";
    for (const bool progress : {true, false}) {
        SCOPED_TRACE(progress);
        std::vector<std::string> args = {"lookup", "--jobs", "2", "--input", file.Path(), server.Url("/c/go")};
        if (!progress) args.insert(args.begin() + 1, "--no-progress");
        const TerminalRun r = RunWithTerminalStderr(args);
        EXPECT_EQ(r.exitCode, 7);  // no connection
        EXPECT_EQ(r.out, server.Url("/c/end") + "\n" + server.Url("/a/end") + "\n" + server.Url("/b/end") + "\n\n");
        EXPECT_NE(r.terminal.find(failure), std::string::npos) << r.terminal;
        const std::size_t final = r.terminal.rfind("\r4/4 done, 1 failed, ");
        if (!progress) {
            EXPECT_EQ(r.terminal.find('\r'), std::string::npos) << r.terminal;
            continue;
        }
        ASSERT_NE(final, std::string::npos) << r.terminal;
        const std::string after = r.terminal.substr(final + 1);
        const std::size_t width = after.find("/s") + 2;  // the display's text, erased at the end
        EXPECT_TRUE(after.ends_with("\r" + std::string(width, ' ') + "\r")) << r.terminal;
    }
}

TEST(CliLookupInput, RejectsBadJobsAndInputValues) {
    struct Case {
        int line;
        std::vector<std::string> args;
        std::string wantErr;
    };
    const std::string jobsRange = "morvane-cli: --jobs takes a whole number from 1 to 64\n";
    const Case cases[] = {
        {__LINE__, {"--jobs", "0", "http://h/"}, jobsRange},
        {__LINE__, {"--jobs", "65", "http://h/"}, jobsRange},
        {__LINE__, {"--jobs", "-1", "http://h/"}, jobsRange},
        {__LINE__, {"--jobs", "4x", "http://h/"}, jobsRange},
        {__LINE__, {"--jobs=", "http://h/"}, jobsRange},
        {__LINE__, {"--jobs", "99999999999999999999", "http://h/"}, jobsRange},
        {__LINE__, {"--jobs"}, "morvane-cli: option '--jobs' needs a value\n"},
        {__LINE__, {"--input="}, "morvane-cli: --input takes a file name, or - for standard input\n"},
        {__LINE__, {"--no-progress=1", "http://h/"}, "morvane-cli: option '--no-progress' takes no value\n"},
        {__LINE__, {"--jobs", "2"}, "morvane-cli: missing ADDRESS (or --input FILE)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = {"lookup"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunProcess(kCli, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.wantErr + "Try 'morvane-cli lookup --help'.\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace morvane
