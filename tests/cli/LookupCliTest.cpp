#include <gtest/gtest.h>

#include <string>

#include "support/LoopbackHttpServer.h"
#include "support/RunProcess.h"

namespace morvane {
namespace {

using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::RunProcess;

const std::string kCli = MORVANE_CLI;

std::string Target(const ReceivedRequest& r) {
    const std::size_t from = r.bytes.find(' ') + 1;
    return r.bytes.substr(from, r.bytes.find(' ', from) - from);
}

HttpReply Site(const ReceivedRequest& r) {
    const std::string target = Target(r);
    if (target == "/go") return test::RedirectReply("/land/page", 302, "Set-Cookie: id=42; Path=/\r\n");
    if (target == "/gone") return HttpReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    if (target == "/secure") return test::RedirectReply("https://127.0.0.1/");
    return test::OkReply("<html></html>");
}

TEST(CliLookup, PrintsOneLinePerAddressWithOneClientForAll) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) { return Site(r); });
    const auto r = RunProcess(kCli, {"lookup", server.Url("/go"), "next", server.Url("/gone"), ""});
    EXPECT_EQ(r.out, server.Url("/land/page") + '\n' + server.Url("/land/next") + "\n\n" + server.Url("/") + '\n');
    EXPECT_EQ(r.err, "自動取得不能！\n");
    EXPECT_EQ(r.exitCode, 1);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_NE(requests[2].bytes.find("\r\nCookie: id=42\r\n"), std::string::npos) << requests[2].bytes;
    EXPECT_NE(requests[4].bytes.find("\r\nCookie: id=42\r\n"), std::string::npos) << requests[4].bytes;
    EXPECT_EQ(server.Connections(), 2);  // the 404 closes the first
}

TEST(CliLookup, SucceedsWithStatusZero) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) { return Site(r); });
    const auto r = RunProcess(kCli, {"lookup", "--", server.Url("/go")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, server.Url("/land/page") + '\n');
    EXPECT_EQ(r.err, "");
}

TEST(CliLookup, TraceShowsTheChainAndTheCause) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) { return Site(r); });
    const auto r = RunProcess(kCli, {"lookup", "--trace", server.Url("/go"), server.Url("/secure")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, server.Url("/land/page") + "\n\n");
    for (const std::string& want : {
             "> GET /go HTTP/1.1\n> Host: " + server.HostPort() + "\n",
             std::string("< HTTP/1.1 302 Moved\n< Location: /land/page\n"),
             "> GET /land/page HTTP/1.1\n> Host: " + server.HostPort() + "\n",
             std::string("< HTTP/1.1 200 OK\n"),
             std::string("< Location: https://127.0.0.1/\n"),
             std::string("自動取得不能！ (https is not supported)\n"),
         }) {
        EXPECT_NE(r.err.find(want), std::string::npos) << want << "\nin:\n" << r.err;
    }
}

// A server's Location reaches the terminal only through the destination line and the trace; no
// control byte of it may reach either raw.
TEST(CliLookup, NoControlByteOfAServerReachesTheTerminal) {
    std::string location;
    LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
        return Target(r) == "/a" ? test::RedirectReply(location) : test::OkReply();
    });
    location = "\x1b[2Kforged\rhttp://" + server.HostPort() + "/x";
    const auto r = RunProcess(kCli, {"lookup", "--trace", server.Url("/a")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(r.err.find_first_of("\x1b\r"), std::string::npos) << r.err;
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(CliLookup, UsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"lookup"}, {"lookup", "--trace"}, {"lookup", "--bogus", "http://127.0.0.1/"}}) {
        const auto r = RunProcess(kCli, args);
        EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: morvane-cli lookup"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace morvane
