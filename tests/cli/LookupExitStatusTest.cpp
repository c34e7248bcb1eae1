// Each kind of lookup failure has its own exit status (curl's number where curl has the same
// kind) and its own "code" in lookup --json, and its line on standard error names the address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lookup/LookupTestUtil.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunProcess.h"
#include "support/TestCertificates.h"

namespace morvane {
namespace {

using nlohmann::json;
using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::RunProcess;
using test::TargetOf;
using test::TlsServerOptions;

const std::string kCli = MORVANE_CLI;

// Each target brings about one kind of failure: /loop redirects to itself, /closed ends the
// connection without a byte, /garbage sends no HTTP status line, /broken has a Content-Length that
// is no number, and /stall sends two of nine bytes and then waits. Any other target, such as /ok,
// succeeds.
HttpReply Site(const ReceivedRequest& r) {
    const std::string target = TargetOf(r);
    if (target == "/gone") return HttpReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    if (target == "/loop") return test::RedirectReply("/loop");
    if (target == "/secure") return test::RedirectReply("https://127.0.0.1/s");
    if (target == "/closed") return test::RawThenClose("");
    if (target == "/garbage") return test::RawThenClose("HELLO\r\n\r\n");
    if (target == "/broken") return test::RawThenClose("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n");
    if (target == "/stall")
        return HttpReply{
            "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab", {}, HttpReply::Then::Stall, std::chrono::seconds(30)};
    return test::OkReply();
}

// The trust file of `authority` for the lookups that this process starts.
class TrustFor {
public:
    // The variables belong to the whole process and a child copies them when it starts, so the
    // object has to exist before the RunProcess calls that need it and live until they are done.
    // The missing SSL_CERT_DIR keeps the machine's own certificates out.
    explicit TrustFor(test::TestAuthority& authority) {
        ::setenv("SSL_CERT_FILE", authority.WriteCertificateFile().c_str(), 1);
        ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
    }
    // Removes both variables and does not bring back earlier values, so two of these objects
    // should not overlap: the first to go would clear the setting for the other.
    ~TrustFor() {
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }
    // A copy's destructor would clear the variables while the first object still stands for them.
    TrustFor(const TrustFor&) = delete;
    TrustFor& operator=(const TrustFor&) = delete;
};

TEST(CliLookupExitStatus, EachKindOfFailureHasItsStatusAndCode) {
    // The child is told about `authority` alone; `stranger` issues a certificate whose issuer it
    // cannot find.
    test::TestAuthority authority, stranger;
    const TrustFor trust(authority);
    LoopbackHttpServer site([](const ReceivedRequest& r, int) { return Site(r); });
    // The certificate names the right host and address, so the unknown issuer is the one thing
    // wrong with it, and the lookup must end as "certificate" with 60.
    LoopbackHttpServer untrusted([](const ReceivedRequest&, int) { return test::OkReply(); },
                                 {.tls = TlsServerOptions{stranger.Issue({"localhost"}, {"127.0.0.1"})}});
    // The certificate here comes from the known authority, so the failure lies in the TLS exchange
    // itself and must be told apart as "tls" with 35.
    LoopbackHttpServer noTls(
        [](const ReceivedRequest&, int) { return test::OkReply(); },
        {.tls = TlsServerOptions{authority.Issue({"localhost"}, {"127.0.0.1"}), TlsServerOptions::Fault::Garbage}});
    struct Case {
        int line;
        std::string address;
        std::vector<std::string> options;
        int exit;
        // A json value and not a string, because a successful lookup reports null, written as
        // nullptr in the table.
        json code;
        int redirects;
    };
    // Names under .invalid are reserved and do not resolve. "http" in place of a port number makes
    // the address invalid, as the empty address is. The redirect from /secure counts as one
    // although it is not followed, and /loop is given up after 14.
    const Case cases[] = {
        {__LINE__, site.Url("/ok"), {}, 0, nullptr, 0},
        {__LINE__, "http://no-such-host.invalid/", {}, 6, "name-not-found", 0},
        {__LINE__, site.Url("/closed"), {}, 7, "connect", 0},
        {__LINE__, site.Url("/stall"), {"--timeout", "1"}, 28, "timeout", 0},
        {__LINE__, noTls.Url("/s"), {"--https"}, 35, "tls", 0},
        {__LINE__, untrusted.Url("/s"), {"--https"}, 60, "certificate", 0},
        {__LINE__, site.Url("/loop"), {}, 47, "too-many-redirects", 14},
        {__LINE__, site.Url("/gone"), {}, 22, "http-status", 0},
        {__LINE__, "http://127.0.0.1:http/", {}, 3, "address", 0},
        {__LINE__, "", {}, 3, "address", 0},
        {__LINE__, site.Url("/secure"), {}, 1, "scheme", 1},
        {__LINE__, site.Url("/garbage"), {}, 1, "other", 0},
        {__LINE__, site.Url("/broken"), {}, 1, "other", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = {"lookup", "--json", c.address};
        // The options go after the address, which also shows that lookup accepts them there.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = RunProcess(kCli, args);
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        // Stops this test before json::parse, which would throw on output that is not complete
        // JSON.
        ASSERT_TRUE(r.out.ends_with("}\n")) << r.out;
        const json report = json::parse(r.out);
        EXPECT_EQ(report["code"], c.code);
        EXPECT_EQ(report["exit"], c.exit);
        EXPECT_EQ(report["redirects"], c.redirects);
        // With --json the plain error line still goes to standard error and must repeat the
        // "error" text of the report. That member is read for failures alone, since a success has
        // no line to build.
        const std::string line =
            c.exit == 0 ? ""
                        : "morvane-cli: " + c.address + ": 自動取得不能！ " + report["error"].get<std::string>() + "\n";
        EXPECT_EQ(r.err, line);
    }
}

// Where several lookups fail, the first failure sets the status; later successes do not clear it.
TEST(CliLookupExitStatus, TheFirstFailureSetsTheStatus) {
    LoopbackHttpServer site([](const ReceivedRequest& r, int) { return Site(r); });
    struct Case {
        int line;
        std::vector<std::string> targets;
        int exit;
    };
    // In the second row /gone fails first with 22 and the 47 of /loop is dropped; the third row
    // turns the two round and gets 47. Status 1 from /secure also stays, although 22 comes after
    // it.
    const Case cases[] = {
        {__LINE__, {"/ok", "/ok"}, 0},
        {__LINE__, {"/ok", "/gone", "/loop"}, 22},
        {__LINE__, {"/loop", "/gone", "/ok"}, 47},
        {__LINE__, {"/secure", "/gone"}, 1},
        {__LINE__, {"/gone", "/secure", "/ok"}, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = {"lookup"}, prefixes;
        for (const std::string& target : c.targets) {
            args.push_back(site.Url(target));
            // Every target but /ok is expected to fail, so `prefixes` holds the start of one error
            // line for each failure, in the order of the addresses.
            if (target != "/ok") prefixes.push_back("morvane-cli: " + site.Url(target) + ": 自動取得不能！ ");
        }
        const auto r = RunProcess(kCli, args);
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        std::istringstream err(r.err);
        std::vector<std::string> lines;
        for (std::string line; std::getline(err, line);) lines.push_back(line);
        // Equal counts prove that /ok prints no error and that each failure takes a single line.
        // It is an ASSERT because the loop below uses one index for both vectors.
        ASSERT_EQ(lines.size(), prefixes.size()) << r.err;
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(prefixes[i])) << lines[i];
    }
}

}  // namespace
}  // namespace morvane
