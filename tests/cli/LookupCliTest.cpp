/*
 * Runs the lookup command as a child process against HTTP and HTTPS servers that live in the test
 * on the loopback address. Each server answers through a function that sees the request, and it
 * records what it received, so a test can check the requests as well as the program's output.
 * Destinations go to standard output, one line per address and blank for a failed lookup; the
 * trace and the errors go to standard error. The HTTPS test passes its certificates through
 * environment variables, which have to be set before the child starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "lookup/LookupTestUtil.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunProcess.h"
#include "support/TestCertificates.h"

namespace morvane {
namespace {

using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::RunProcess;
using test::TargetOf;

const std::string kCli = MORVANE_CLI;

// Chooses the reply by the request target. /go sets a cookie with its redirect, which lets a test
// see whether later requests come from the same client; /secure leads to an https address; a
// target not named here gets a plain 200.
HttpReply Site(const ReceivedRequest& r) {
    const std::string target = TargetOf(r);
    if (target == "/go") return test::RedirectReply("/land/page", 302, "Set-Cookie: id=42; Path=/\r\n");
    if (target == "/gone") return HttpReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    if (target == "/secure") return test::RedirectReply("https://127.0.0.1/");
    return test::OkReply("<html></html>");
}

TEST(CliLookup, PrintsOneLinePerAddressWithOneClientForAll) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) { return Site(r); });
    // "next" is resolved against the last destination, /land/page, and becomes /land/next. /gone
    // fails and leaves a blank line, and the empty address after it ends at the server's root.
    const auto r = RunProcess(kCli, {"lookup", server.Url("/go"), "next", server.Url("/gone"), ""});
    EXPECT_EQ(r.out, server.Url("/land/page") + '\n' + server.Url("/land/next") + "\n\n" + server.Url("/") + '\n');
    EXPECT_EQ(r.err, "morvane-cli: " + server.Url("/gone") + ": 自動取得不能！ the server answered with status 404\n");
    // The 404 sets the status although the lookup after it succeeds.
    EXPECT_EQ(r.exitCode, 22);
    const auto requests = server.Requests();
    // /go takes two requests, itself and /land/page, and the other three addresses one each. So
    // index 2 is /land/next and index 4 the last lookup, and both must carry the cookie that /go
    // set.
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
    // The second address redirects to https without --https, so it ends with status 1 and a blank
    // line, while the first one still prints its destination.
    const auto r = RunProcess(kCli, {"lookup", "--trace", server.Url("/go"), server.Url("/secure")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, server.Url("/land/page") + "\n\n");
    // Each piece is searched for separately, so their order among each other is not checked.
    for (const std::string& want : {
             "> GET /go HTTP/1.1\n> Host: " + server.HostPort() + "\n",
             std::string("< HTTP/1.1 302 Moved\n< Location: /land/page\n"),
             "> GET /land/page HTTP/1.1\n> Host: " + server.HostPort() + "\n",
             std::string("< HTTP/1.1 200 OK\n"),
             std::string("< Location: https://127.0.0.1/\n"),
             "morvane-cli: " + server.Url("/secure") +
                 ": 自動取得不能！ an https address, and https is off: run again with --https to follow it\n",
         }) {
        EXPECT_NE(r.err.find(want), std::string::npos) << want << "\nin:\n" << r.err;
    }
}

// A server's Location reaches the terminal only through the destination line and the trace; no
// control byte of it may reach either raw (those inside a Location fail it; CR and the outer ones
// are taken off, as browsers take them off).
TEST(CliLookup, NoControlByteOfAServerReachesTheTerminal) {
    // The handler holds this string by reference because its value needs the server's port, known
    // once the server exists. It must be set before the lookup starts and not change while the
    // server may read it.
    std::string location;
    LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
        return TargetOf(r) == "/a" ? test::RedirectReply(location) : test::OkReply();
    });
    // The outer escape bytes and the CRs are taken off, but the escape byte after "/x" lies inside
    // the address and makes it invalid. Hence status 3, a blank destination and a single request:
    // the redirect is not followed.
    location = "\x1b[2Kforged\rhttp://" + server.HostPort() + "/x\x1b[2K\rforged\x1b";
    const auto r = RunProcess(kCli, {"lookup", "--trace", server.Url("/a")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(r.err.find_first_of("\x1b\r"), std::string::npos) << r.err;
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(CliLookup, HttpsOnRequest) {
    // This authority issues the server's certificate, and its own certificate file becomes the
    // child's SSL_CERT_FILE. SSL_CERT_DIR points to a folder that does not exist, so that no
    // certificates of the machine take part.
    test::TestAuthority authority;
    ::setenv("SSL_CERT_FILE", authority.WriteCertificateFile().c_str(), 1);  // the child inherits it
    ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
    LoopbackHttpServer secure(
        [](const ReceivedRequest& r, int) {
            return TargetOf(r) == "/s" ? test::RedirectReply("/shop/item") : test::OkReply();
        },
        {.tls = test::TlsServerOptions{authority.Issue({"localhost"}, {"127.0.0.1"})}});
    // The handler uses `secure` by reference, so `secure` is declared first and outlives this
    // server.
    LoopbackHttpServer plain([&](const ReceivedRequest&, int) { return test::RedirectReply(secure.Url("/s")); });
    const auto on = RunProcess(kCli, {"lookup", "--https", plain.Url("/a")});
    EXPECT_EQ(on.out, secure.Url("/shop/item") + '\n');
    EXPECT_EQ(on.exitCode, 0) << on.err;
    const auto off = RunProcess(kCli, {"lookup", plain.Url("/a")});
    EXPECT_EQ(off.out, "\n");
    EXPECT_EQ(off.exitCode, 1);
    // Both requests, /s and /shop/item, belong to the run with --https. The run without it must
    // stop before it sends the secure server a request.
    EXPECT_EQ(secure.Requests().size(), 2u);
    // Replacing the certificate file with that of another authority leaves the server as it was
    // but makes its issuer unknown to the child. The cause must show in the trace and again inside
    // the final error line.
    test::TestAuthority stranger;
    ::setenv("SSL_CERT_FILE", stranger.WriteCertificateFile().c_str(), 1);
    const auto untrusted = RunProcess(kCli, {"lookup", "--https", "--trace", plain.Url("/a")});
    EXPECT_EQ(untrusted.out, "\n");
    EXPECT_NE(untrusted.err.find("\n* TLS with 127.0.0.1:" + std::to_string(secure.Port()) +
                                 " failed: certificate refused: unable to get local issuer certificate\n"),
              std::string::npos)
        << untrusted.err;
    EXPECT_EQ(untrusted.exitCode, 60);
    EXPECT_TRUE(untrusted.err.ends_with(
        "\nmorvane-cli: " + plain.Url("/a") + ": 自動取得不能！ the secure connection failed (TLS with 127.0.0.1:" +
        std::to_string(secure.Port()) + " failed: certificate refused: unable to get local issuer certificate)\n"))
        << untrusted.err;
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
}

TEST(CliLookup, TimeoutEndsALookupThatHangs) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) {
        // Three of the ten promised bytes arrive, then the server stalls for 30 seconds. The
        // lookup has to end by its own limit of one second, and the bound of 20 seconds below lies
        // under the stall, so waiting the server out would fail.
        return HttpReply{
            "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", {}, HttpReply::Then::Stall, std::chrono::seconds(30)};
    });
    const auto start = std::chrono::steady_clock::now();
    const auto r = RunProcess(kCli, {"lookup", "--trace", "--timeout", "1", server.Url("/p")});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // a hang guard only
    EXPECT_EQ(r.exitCode, 28);
    // A 200 status had already arrived, but a lookup that does not finish prints no destination.
    EXPECT_EQ(r.out, "\n");
    EXPECT_NE(r.err.find("\n* the lookup reached its time limit while reading the response\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(r.err.ends_with("\nmorvane-cli: " + server.Url("/p") +
                                ": 自動取得不能！ no answer within the time limit (the lookup reached its time limit "
                                "while reading the response); --timeout sets the limit\n"))
        << r.err;
}

TEST(CliLookup, TimeoutTakesWholeSecondsWithinReason) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    // Leading zeros do not count, however many there are, so the long value is simply 5. The
    // greatest value accepted is 86400.
    for (const std::string_view good : {"0", "1", "120", "000030", "86400", "0000000000000000000005", "00"}) {
        const auto r = RunProcess(kCli, {"lookup", "--timeout=" + std::string(good), server.Url("/p")});
        EXPECT_EQ(r.exitCode, 0) << good << ": " << r.err;
        EXPECT_EQ(r.out, server.Url("/p") + '\n');
    }
    // 86401 is one over the limit, and the row of nines is too large for 64 bits, so it must be
    // refused and not wrap round to a small number. With the value as a separate argument, "-1" is
    // still read as the value of --timeout and not as an option.
    for (const std::string_view bad : {"", "-1", "1.5", "1s", " 1", "86401", "99999999999999999999", "0x10"}) {
        const auto r = RunProcess(kCli, {"lookup", "--timeout", std::string(bad), server.Url("/p")});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--timeout takes a whole number of seconds"), std::string::npos) << r.err;
    }
    // Seven is the number of good values: a refused value must not cause a request.
    EXPECT_EQ(server.Requests().size(), 7u);
}

TEST(CliLookup, UsageErrors) {
    // Options alone do not make a lookup: --trace, --https and a complete --timeout 5 still lack
    // an address. Just the hint at the end is compared, as the message before it differs from call
    // to call.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"lookup"},
                                                 {"lookup", "--trace"},
                                                 {"lookup", "--bogus", "http://127.0.0.1/"},
                                                 {"lookup", "-x", "http://127.0.0.1/"},
                                                 {"lookup", "--https"},
                                                 {"lookup", "--timeout"},
                                                 {"lookup", "--timeout", "5"}}) {
        const auto r = RunProcess(kCli, args);
        EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.ends_with("\nTry 'morvane-cli lookup --help'.\n")) << r.err;
    }
}

}  // namespace
}  // namespace morvane
