#include <gtest/gtest.h>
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
