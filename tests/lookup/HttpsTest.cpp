/*
 * Runs a lookup client against real loopback servers, TLS and plain, and checks which address each
 * lookup ends at, what the servers received and what the client traced. The fixture points
 * OpenSSL's certificate variables at a test authority before a test's first lookup, then issues
 * server identities from that authority, so a test decides what is trusted by choosing the issuer,
 * the names or the dates. Server handlers script the redirects, cookies, cut handshakes and late
 * messages, and counters of connections, handshakes and requests show what was reused or held
 * back. The variables belong to the whole process, so they must be set before a client connects
 * and removed afterwards.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "LookupTestUtil.h"
#include "lookup/DestinationLookup.h"
#include "lookup/http/HttpRequest.h"
#include "support/TestCertificates.h"

namespace morvane {
namespace {

// Waits until `ready` holds, for at most five seconds.
template <typename Ready>
void WaitFor(Ready ready) {
    // The steady clock keeps the limit right if the system time is changed while waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is polled from the test's thread while servers work in others, so whatever it
    // reads must be safe to read across threads.
    while (!ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asks once more, so a condition that came true during the last sleep still counts. A fatal
    // failure here returns from this function only, and the calling test carries on.
    ASSERT_TRUE(ready());
}

using test::HeaderOf;
using test::HttpReply;
using test::LoopbackHttpServer;
using test::LoopbackServerOptions;
using test::ReceivedRequest;
using test::TargetOf;
using test::TestAuthority;
using test::TlsServerOptions;

// How the test authority is trusted, as a user's system store would trust it: through the hashed
// folder alone (SSL_CERT_DIR, found on demand), or through the bundle file alone (SSL_CERT_FILE,
// found only when a chain lacks its issuer in the folder).
enum class Trust { Folder, File };

// GoogleTest appends this to the test name, so each value needs a distinct name made of letters,
// digits or underscores.
std::string TrustName(const ::testing::TestParamInfo<Trust>& info) {
    return info.param == Trust::Folder ? "Folder" : "File";
}

// Nothing but the test authority is trusted, in each way; the client has https allowed and
// records its trace.
class HttpsLookup : public ::testing::TestWithParam<Trust> {
protected:
    // Sets exactly one usable source of trust per run. The other variable is given a path that
    // does not exist instead of being left unset, because OpenSSL falls back to its built-in
    // default location for an unset variable.
    void SetUp() override {
        // The temporary strings whose c_str() is passed below live until the end of each full
        // statement, and setenv copies the text, so nothing dangles.
        const bool folder = GetParam() == Trust::Folder;
        ::setenv("SSL_CERT_DIR", folder ? m_authority.WriteHashedFolder().c_str() : "/nonexistent", 1);
        ::setenv("SSL_CERT_FILE", folder ? "/nonexistent" : m_authority.WriteCertificateFile().c_str(), 1);
        // A client refuses https until this is called, as IsRefusedWithoutTheOptIn checks.
        m_client.SetHttpsAllowed(true);
        // Each trace line gets its own newline, so a test can search for a text that must end its
        // line by adding "\n" to it.
        m_client.SetTrace([this](std::string_view line) { m_trace.append(line).append("\n"); });
    }
    // Without this, later tests in the same process would inherit paths that belong to this test's
    // authority.
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }
    // Options for a TLS server whose certificate the client trusts, valid for the given names and
    // addresses. Tests change single fields of the result, such as the highest version or the
    // fault, before they start the server.
    [[nodiscard]] LoopbackServerOptions Tls(const std::vector<std::string>& names = {"localhost"},
                                            const std::vector<std::string>& addresses = {"127.0.0.1"}) const {
        return {.tls = TlsServerOptions{m_authority.Issue(names, addresses)}};
    }

    // Issues the server certificates and also writes the trusted folder or file, which is why the
    // chains of Tls() verify.
    TestAuthority m_authority;
    HttpClient m_client;
    // Grows over the whole test. A test that loops over cases clears it between them, or a line of
    // an earlier case could satisfy a later search.
    std::string m_trace;
};

// Runs every TEST_P of the fixture twice, once with the issuer found in the folder and once in the
// file.
INSTANTIATE_TEST_SUITE_P(Trust, HttpsLookup, ::testing::Values(Trust::Folder, Trust::File), TrustName);

// The path is plain /a, secure /s/1, /s/2 and /s/3, then plain /back. Each server is visited in
// one unbroken or resumed stretch, so one connection to each must be enough.
TEST_P(HttpsLookup, AChainFromHttpIntoHttpsAndBackKeepsOneTlsConnection) {
    // The two servers redirect to each other, but the first is built before the second has a port.
    // The handler reads this variable by reference, and it is filled in before the first lookup.
    int plainPort = 0;
    LoopbackHttpServer secure(
        [&](const ReceivedRequest& r, int) {
            const std::string target = TargetOf(r);
            // A relative target: "2" resolved against /s/1 gives /s/2. The next reply uses an
            // absolute path and status 301, so both forms are followed on the kept connection.
            if (target == "/s/1") return test::RedirectReply("2");
            if (target == "/s/2") return test::RedirectReply("/s/3", 301);
            return test::RedirectReply("http://127.0.0.1:" + std::to_string(plainPort) + "/back");
        },
        Tls());
    LoopbackHttpServer plain([&](const ReceivedRequest& r, int) {
        return TargetOf(r) == "/a" ? test::RedirectReply(secure.Url("/s/1")) : test::OkReply("end");
    });
    plainPort = plain.Port();
    EXPECT_EQ(LookUpDestination(m_client, plain.Url("/a")), plain.Url("/back")) << m_trace;
    const auto requests = secure.Requests();
    // Fatal, because the lines below index into the list. The three requests are /s/1, /s/2 and
    // /s/3; /back goes to the plain server.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(TargetOf(requests[1]), "/s/2");
    for (const ReceivedRequest& r : requests) {
        EXPECT_EQ(HeaderOf(r, "Host"), secure.HostPort());
        // All requests came over the server's first connection, numbered 0.
        EXPECT_EQ(r.connection, 0);
    }
    EXPECT_EQ(secure.Handshakes(), 1);
    EXPECT_EQ(plain.Connections(), 1);  // the plain connection waited, kept, while the chain was on https
}

TEST_P(HttpsLookup, AKeepAliveChainUsesOneConnectionAndOneHandshake) {
    LoopbackHttpServer server(
        [](const ReceivedRequest& r, int) {
            // Drops the five characters of "/hop/", so "/hop/7" gives 7 and the redirect to "8"
            // resolves to /hop/8. Targets of another shape would make stoi throw.
            const int n = std::stoi(TargetOf(r).substr(5));
            return n < 15 ? test::RedirectReply(std::to_string(n + 1)) : test::OkReply("end");
        },
        Tls());
    EXPECT_EQ(LookUpDestination(m_client, server.Url("/hop/1")), server.Url("/hop/15")) << m_trace;
    // A relative address is resolved against the one where the previous lookup ended, /hop/15 on
    // this server. It also shows that the connection outlives a single lookup.
    EXPECT_EQ(LookUpDestination(m_client, "/hop/1"), server.Url("/hop/15")) << m_trace;
    // Each lookup asks for /hop/1 to /hop/15, which is 15 requests, and there are two lookups.
    EXPECT_EQ(server.Requests().size(), 30u);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Handshakes(), 1);
}

// A host that the resolver reads as an IPv4 address, in any of its forms, is checked as one and
// sent as no SNI (a name with a final dot: tests/lookup/resolve, where it resolves).
TEST_P(HttpsLookup, TheCertificateMustNameTheHost) {
    // One row per host spelling. The address must come back exactly as typed, and sni is the
    // server name the server should have seen, empty for none; it is not compared in rows that
    // must fail.
    struct Case {
        int line;
        std::vector<std::string> names, addresses;
        std::string_view host;
        bool ok;
        std::string_view sni;
    };
    const Case cases[] = {
        {__LINE__, {"localhost"}, {}, "localhost", true, "localhost"},
        {__LINE__, {"LOCALHOST"}, {}, "LocalHost", true, "LocalHost"},
        {__LINE__, {}, {"127.0.0.1"}, "127.0.0.1", true, ""},
        {__LINE__, {}, {"127.0.0.1"}, "127.1", true, ""},
        {__LINE__, {}, {"127.0.0.1"}, "2130706433", true, ""},
        {__LINE__, {}, {"127.0.0.1"}, "0x7f.0.0.1", true, ""},
        {__LINE__, {}, {"127.0.0.1"}, "0177.0.0.01", true, ""},
        {__LINE__, {"other.test"}, {"127.0.0.2"}, "localhost", false, ""},
        {__LINE__, {"other.test"}, {"127.0.0.2"}, "127.0.0.1", false, ""},
        {__LINE__, {"127.0.0.1"}, {}, "127.0.0.1", false, ""},  // a DNS name is not an IP address
        {__LINE__, {"127.1"}, {}, "127.1", false, ""},
        {__LINE__, {"*.localhost"}, {}, "localhost", false, ""},
        {__LINE__, {"localhost.test"}, {}, "localhost", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); },
                                  Tls(c.names, c.addresses));
        // A new client for each row, so no connection or session from an earlier certificate can
        // stand in for the check. It still uses the trust variables set in SetUp.
        HttpClient client;
        client.SetHttpsAllowed(true);
        const std::string address = "https://" + std::string(c.host) + ':' + std::to_string(server.Port()) + "/p";
        if (c.ok) {
            EXPECT_EQ(LookUpDestination(client, address), address);
            // One entry also means a single handshake. Host case is kept in the name sent, as the
            // LocalHost row shows.
            EXPECT_EQ(server.ServerNames(), std::vector<std::string>{std::string(c.sni)});
        } else {
            EXPECT_THROW((void)LookUpDestination(client, address), LookupFailure);
            // The certificate is judged before anything is sent, so a server with the wrong name
            // never sees the request or its headers.
            EXPECT_EQ(server.Requests().size(), 0u);
        }
    }
}

TEST_P(HttpsLookup, AVersionBelowTlsOneTwoIsRefused) {
    LoopbackServerOptions options = Tls();
    // The cap is on the server's side, so the client's own minimum version has to stop the
    // handshake.
    options.tls->maxVersion = TLS1_1_VERSION;
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); }, options);
    // Caught by hand instead of with EXPECT_THROW, because the cause carried by the exception is
    // checked too.
    try {
        (void)LookUpDestination(m_client, server.Url("/p"));
        ADD_FAILURE() << "TLS 1.1 was accepted";
    } catch (const LookupFailure& e) {
        EXPECT_EQ(e.Cause(), FailureCause::Tls) << e.what();
    }
    EXPECT_EQ(server.Handshakes(), 0);
    EXPECT_EQ(server.Requests().size(), 0u);
}

TEST_P(HttpsLookup, AnUnknownIssuerOrAnExpiredCertificateFails) {
    // An authority whose certificate is in neither the folder nor the file, so chains that it
    // issues lack a trusted issuer.
    TestAuthority stranger;
    struct Case {
        int line;
        test::TlsIdentity identity;
        std::string_view cause;
    };
    // The two durations are the start and end of validity relative to now: -48 h to -24 h has
    // already ended, and 24 h to 48 h has not begun. The last row is in date and from the trusted
    // authority, and fails on its name alone.
    const Case cases[] = {
        {__LINE__, stranger.Issue({"localhost"}, {"127.0.0.1"}), "unable to get local issuer certificate"},
        {__LINE__, m_authority.Issue({"localhost"}, {"127.0.0.1"}, -std::chrono::hours(48), -std::chrono::hours(24)),
         "certificate has expired"},
        {__LINE__, m_authority.Issue({"localhost"}, {"127.0.0.1"}, std::chrono::hours(24), std::chrono::hours(48)),
         "certificate is not yet valid"},
        {__LINE__, m_authority.Issue({"other.test"}, {}), "mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The causes differ from row to row, so text left from the previous row must not be
        // searched.
        m_trace.clear();
        LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); },
                                  {.tls = TlsServerOptions{c.identity}});
        EXPECT_THROW((void)LookUpDestination(m_client, server.Url("/p")), LookupFailure);
        EXPECT_EQ(server.Requests().size(), 0u);
        // The port ties the line to this row's server. The reason is searched for separately,
        // since its full wording may hold more than the part listed above.
        EXPECT_NE(
            m_trace.find("* TLS with 127.0.0.1:" + std::to_string(server.Port()) + " failed: certificate refused"),
            std::string::npos)
            << m_trace;
        EXPECT_NE(m_trace.find(c.cause), std::string::npos) << m_trace;
    }
}

TEST_P(HttpsLookup, AHandshakeCutOffOrAnsweredWithGarbageFails) {
    // Both faults break the handshake itself, before a certificate could be judged, so only the
    // start of the trace line is compared and not a certificate reason.
    for (const auto fault : {TlsServerOptions::Fault::CutHandshake, TlsServerOptions::Fault::Garbage}) {
        SCOPED_TRACE(static_cast<int>(fault));
        m_trace.clear();
        LoopbackServerOptions options = Tls();
        options.tls->fault = fault;
        LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); }, options);
        EXPECT_THROW((void)LookUpDestination(m_client, server.Url("/p")), LookupFailure);
        EXPECT_NE(m_trace.find("* TLS with 127.0.0.1:"), std::string::npos) << m_trace;
        // A failed lookup still leaves the client at the address it was trying.
        EXPECT_EQ(AddressText(m_client.CurrentAddress()), server.Url("/p"));
    }
}

// A plain server waits for a request head that a ClientHello never completes: the handshake
// makes no progress.
TEST_P(HttpsLookup, AHandshakeThatIsNeverAnsweredRunsIntoTheIdleLimit) {
    LoopbackHttpServer silent([](const ReceivedRequest&, int) { return test::OkReply(); });
    // The first limit is for time without progress, the second for the whole lookup. The zero must
    // not end the lookup at once, since the trace has to name the 300 ms limit.
    m_client.SetLimits({std::chrono::milliseconds(300), std::chrono::milliseconds(0)});
    // Built by hand, because the Url of a server without TLS options begins with http.
    const std::string address = "https://" + silent.HostPort() + "/p";
    EXPECT_THROW((void)LookUpDestination(m_client, address), LookupFailure);
    EXPECT_NE(m_trace.find("* no progress for 300 ms while making the TLS handshake with " + silent.HostPort() + "\n"),
              std::string::npos)
        << m_trace;
}

TEST_P(HttpsLookup, IsRefusedWithoutTheOptIn) {
    LoopbackHttpServer secure([](const ReceivedRequest&, int) { return test::OkReply(); }, Tls());
    LoopbackHttpServer plain([&](const ReceivedRequest&, int) { return test::RedirectReply(secure.Url("/s")); });
    // A client of its own, since the fixture's has https allowed already.
    HttpClient client;
    // Three ways to reach https without leave: through a redirect from http, directly, and
    // directly after the permission was given and withdrawn.
    EXPECT_THROW((void)LookUpDestination(client, plain.Url("/a")), LookupFailure);
    EXPECT_THROW((void)LookUpDestination(client, secure.Url("/s")), LookupFailure);
    client.SetHttpsAllowed(true);
    client.SetHttpsAllowed(false);
    EXPECT_THROW((void)LookUpDestination(client, secure.Url("/s")), LookupFailure);
    // Refusal comes before connecting, so not even a handshake is begun. The plain server saw just
    // the request that led to the redirect.
    EXPECT_EQ(secure.Connections(), 0);
    EXPECT_EQ(plain.Requests().size(), 1u);
}

TEST_P(HttpsLookup, SecureCookiesGoOverHttpsOnly) {
    int plainPort = 0;
    LoopbackHttpServer secure(
        [&](const ReceivedRequest& r, int) {
            if (TargetOf(r) == "/first") {
                return test::RedirectReply("http://127.0.0.1:" + std::to_string(plainPort) + "/h", 302,
                                           "Set-Cookie: sec=1; Path=/; Secure\r\nSet-Cookie: open=2; Path=/\r\n");
            }
            return test::OkReply();
        },
        Tls());
    // Neither may plain http plant a Secure cookie nor overwrite or shadow one.
    LoopbackHttpServer plain([&](const ReceivedRequest&, int) {
        return test::RedirectReply(secure.Url("/again"), 302,
                                   "Set-Cookie: planted=evil; Path=/; Secure\r\nSet-Cookie: sec=evil; Path=/\r\n"
                                   "Set-Cookie: sec=shadow; Path=/again\r\n");
    });
    // Must be set before the lookup, as the secure server's first redirect is built from it.
    plainPort = plain.Port();
    EXPECT_EQ(LookUpDestination(m_client, secure.Url("/first")), secure.Url("/again")) << m_trace;
    ASSERT_EQ(plain.Requests().size(), 1u);
    // The Secure cookie set a moment earlier is held back, and the ordinary one is sent.
    EXPECT_EQ(HeaderOf(plain.Requests()[0], "Cookie"), "open=2");
    ASSERT_EQ(secure.Requests().size(), 2u);
    // The exact text rules out all three attempts of the plain answer: no planted cookie, sec
    // still 1, and no second sec from the narrower path /again, which would match this request
    // too.
    EXPECT_EQ(HeaderOf(secure.Requests()[1], "Cookie"), "sec=1; open=2");
}

// Port 443 needs the right to bind it; without, the rules are still checked on the parts.
TEST_P(HttpsLookup, PortFourFourThreeIsLeftOutOfTheTextAndTheHostHeader) {
    // The port is left out only when it is the default of its own scheme: 443 goes for https and
    // stays for http.
    EXPECT_EQ(HostHeaderValue({"https", "", "", "h", "443", "/", "", "", ""}), "h");
    // An upper-case scheme must still count as https. Taken for http, port 80 would be its default
    // and would vanish.
    EXPECT_EQ(HostHeaderValue({"HTTPS", "", "", "h", "80", "/", "", "", ""}), "h:80");
    EXPECT_EQ(HostHeaderValue({"http", "", "", "h", "443", "/", "", "", ""}), "h:443");
    LoopbackServerOptions options = Tls();
    options.port = 443;
    // Held by pointer so that a server built inside the try block lives on after it.
    std::unique_ptr<LoopbackHttpServer> server;
    try {
        server = std::make_unique<LoopbackHttpServer>(
            [](const ReceivedRequest& r, int) {
                return TargetOf(r) == "/a" ? test::RedirectReply("https://localhost:443/c") : test::OkReply();
            },
            options);
    } catch (const std::exception& e) {
        // Ends the test as skipped when the server cannot start, for example without the right to
        // bind port 443. The three checks on the parts have already run by then.
        GTEST_SKIP() << e.what();
    }
    // The redirect names :443 explicitly, yet the final address omits it. The next lookup gives
    // the port itself, and it is dropped while the upper-case scheme is kept.
    EXPECT_EQ(LookUpDestination(m_client, "https://localhost/a"), "https://localhost/c") << m_trace;
    EXPECT_EQ(LookUpDestination(m_client, "HTTPS://127.0.0.1:443/b"), "HTTPS://127.0.0.1/b") << m_trace;
    const auto requests = server->Requests();
    // Two requests from the first lookup, /a and /c, and one from the second, /b.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(HeaderOf(requests[0], "Host"), "localhost");
    EXPECT_EQ(HeaderOf(requests[1], "Host"), "localhost");
    EXPECT_EQ(HeaderOf(requests[2], "Host"), "127.0.0.1");
}

// Over https a Strict-Transport-Security header makes later http requests to the host go over
// https on the same port (it is not 80), reported as a hop before the request; over http, or
// once max-age=0 arrives, it does nothing.
TEST_P(HttpsLookup, HstsUpgradesLaterHttpRequestsToTheHost) {
    // The handler reads this by reference at each request, so changing it between lookups changes
    // the next header sent.
    std::string policy = "max-age=60";
    LoopbackHttpServer secure(
        [&](const ReceivedRequest&, int) { return test::OkReply("", "Strict-Transport-Security: " + policy + "\r\n"); },
        Tls());
    LoopbackHttpServer plain(
        [](const ReceivedRequest&, int) { return test::OkReply("", "Strict-Transport-Security: max-age=60\r\n"); });
    const std::string port = std::to_string(secure.Port());
    std::vector<std::string> hops;
    // Writes each hop as its address plus its kind; " ?" marks a kind that this test does not
    // expect.
    m_client.SetHopObserver([&](const Hop& hop) {
        hops.push_back(hop.Address + (hop.Kind == HopKind::Hsts ? " hsts" : hop.Kind == HopKind::End ? " end" : " ?"));
    });
    // Uses the name localhost because HSTS does not apply to hosts given as IP addresses. These
    // lookups must come before the first one over https: once the policy is known, http to this
    // name would be upgraded on the plain port as well.
    const std::string plainAddress = "http://localhost:" + std::to_string(plain.Port()) + "/p";
    EXPECT_EQ(LookUpDestination(m_client, plainAddress), plainAddress);
    EXPECT_EQ(LookUpDestination(m_client, plainAddress), plainAddress);  // a plain answer's header counts for nothing
    EXPECT_EQ(plain.Requests().size(), 2u);
    EXPECT_EQ(LookUpDestination(m_client, "https://localhost:" + port + "/first"),
              "https://localhost:" + port + "/first");
    // Forgets the hops of the lookups above, so the comparison covers the upgraded one alone.
    hops.clear();
    // The differing case shows that the host is matched without regard to case. The port is that
    // of a TLS server, so without the upgrade the plain request would fail.
    EXPECT_EQ(LookUpDestination(m_client, "http://LOCALHOST:" + port + "/second"),
              "https://LOCALHOST:" + port + "/second")
        << m_trace;
    const std::vector<std::string> want{"http://LOCALHOST:" + port + "/second hsts",
                                        "https://LOCALHOST:" + port + "/second end"};
    EXPECT_EQ(hops, want);
    EXPECT_NE(m_trace.find("* HSTS: http://LOCALHOST:" + port + "/second becomes https://LOCALHOST:" + port),
              std::string::npos)
        << m_trace;
    // The next answer over https withdraws the policy. The http request after it is no longer
    // upgraded, reaches a TLS port in plain text and fails.
    policy = "max-age=0";
    (void)LookUpDestination(m_client, "https://localhost:" + port + "/forget");
    EXPECT_THROW((void)LookUpDestination(m_client, "http://localhost:" + port + "/third"), LookupFailure);
    // These are /first, /second and /forget; /third never arrives as a readable request.
    EXPECT_EQ(secure.Requests().size(), 3u);
}

// Each connection here is closed after one answer, so every request needs a handshake; the
// second and later ones to a host resume its session, and never another host's.
TEST_P(HttpsLookup, ANewConnectionToAHostResumesItsSession) {
    struct Case {
        int line;
        int maxVersion;
        std::string_view firstHost;
        int resumedInAll;  // after a second lookup at 127.0.0.1
    };
    // Both protocol generations are covered because they deliver sessions differently: TLS 1.2
    // within the handshake, TLS 1.3 in messages after it, which the client must have read before
    // the connection closes.
    const Case cases[] = {
        {__LINE__, 0, "127.0.0.1", 3},
        {__LINE__, TLS1_2_VERSION, "127.0.0.1", 3},
        {__LINE__, 0, "localhost", 2},  // localhost's session is not offered to 127.0.0.1
        {__LINE__, TLS1_2_VERSION, "localhost", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackServerOptions options = Tls();
        options.tls->maxVersion = c.maxVersion;
        LoopbackHttpServer server(
            [](const ReceivedRequest& r, int) {
                // Drops the slash, so /1 leads to /2 and /2 to /3, which ends the chain.
                const int n = std::stoi(TargetOf(r).substr(1));
                HttpReply reply = n < 3 ? test::RedirectReply("/" + std::to_string(n + 1)) : test::OkReply();
                reply.then = HttpReply::Then::Close;
                return reply;
            },
            options);
        HttpClient client;
        client.SetHttpsAllowed(true);
        const std::string first = "https://" + std::string(c.firstHost) + ':' + std::to_string(server.Port());
        EXPECT_EQ(LookUpDestination(client, first + "/1"), first + "/3");
        // Three requests on three connections: the handshake for /1 is full, those for /2 and /3
        // resume, which gives two resumed.
        EXPECT_EQ(server.Handshakes(), 3);
        EXPECT_EQ(server.ResumedHandshakes(), 2);
        // The server's own Url uses 127.0.0.1. If the chain ran there too, this fourth handshake
        // resumes and the count becomes 3; after a chain on localhost it is a full one and the
        // count stays 2.
        EXPECT_EQ(LookUpDestination(client, server.Url("/3")), server.Url("/3"));
        EXPECT_EQ(server.ResumedHandshakes(), c.resumedInAll);
    }
}

// Whatever arrives unasked after an answer, and before the next request, could be taken for the
// next answer: the connection is not reused. Handshake messages that carry no data are no reason.
TEST_P(HttpsLookup, AConnectionIsReusedUnlessDataArrivedUnasked) {
    struct Case {
        int line;
        HttpReply::TlsAfter after;
        std::string_view unasked;
        int connections;
    };
    // One connection means the second lookup reused the first, two means it was dropped. A ticket
    // or key update alone keeps it; a forged answer, or a single byte after a ticket, does not.
    const Case cases[] = {
        {__LINE__, HttpReply::TlsAfter::Nothing, "", 1},
        {__LINE__, HttpReply::TlsAfter::SessionTicket, "", 1},
        {__LINE__, HttpReply::TlsAfter::KeyUpdate, "", 1},
        {__LINE__, HttpReply::TlsAfter::Nothing,
         "HTTP/1.1 302 Found\r\nLocation: /hijacked\r\nContent-Length: 0\r\n\r\n", 2},
        {__LINE__, HttpReply::TlsAfter::SessionTicket, "x", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Set in the server's thread and read in the test's, hence atomic. It is declared before
        // the server, so it outlives the handler that refers to it.
        std::atomic<bool> sent{false};
        LoopbackHttpServer server(
            [&](const ReceivedRequest& r, int) {
                HttpReply reply = test::OkReply("first");
                if (TargetOf(r) != "/first") return test::OkReply("second");
                // The counter below is shared, so copies of the callback count together. With
                // unasked data, the first call hands it out and the second sets the flag and ends
                // the reply; without any, the first call does so at once.
                reply.tlsAfter = c.after;
                // Sent as a record of its own once the answer is out; the next call says it is out.
                reply.more = [&, calls = std::make_shared<int>(0)]() -> std::string {
                    if (++*calls == 1 && !c.unasked.empty()) return std::string(c.unasked);
                    sent = true;
                    return {};
                };
                return reply;
            },
            Tls());
        EXPECT_EQ(LookUpDestination(m_client, server.Url("/first")), server.Url("/first")) << m_trace;
        // Both the data and the handshake message must be out before the next lookup, or the
        // client would have nothing to notice. The comparison turns the condition into 0 or 1, the
        // number of messages needed.
        WaitFor(
            [&] { return sent.load() && server.TlsAfterMessagesSent() >= (c.after != HttpReply::TlsAfter::Nothing); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // on its way over loopback
        // Had the forged 302 been taken as the answer, this lookup would have been led to
        // /hijacked.
        EXPECT_EQ(LookUpDestination(m_client, server.Url("/second")), server.Url("/second")) << m_trace;
        EXPECT_EQ(server.Connections(), c.connections) << m_trace;
        m_trace.clear();
    }
}

// Handshake messages are handled a bounded amount at a time, so that a server that sends them
// without end cannot hold the client beyond the lookup's limit, whether the connection seemed
// quiet and was reused or not.
TEST_P(HttpsLookup, EndlessHandshakeMessagesCannotHoldTheClient) {
    LoopbackHttpServer server(
        [](const ReceivedRequest& r, int) {
            HttpReply reply = test::OkReply(TargetOf(r));
            if (TargetOf(r) == "/first") reply.tlsAfter = HttpReply::TlsAfter::EndlessTickets;
            return reply;
        },
        Tls());
    // Tickets that keep coming might count as progress and hold off the 300 ms idle limit, so the
    // 2000 ms limit on the whole lookup is what must bound it.
    m_client.SetLimits({std::chrono::milliseconds(300), std::chrono::milliseconds(2000)});
    EXPECT_EQ(LookUpDestination(m_client, server.Url("/first")), server.Url("/first")) << m_trace;
    // Makes sure that a backlog of messages exists before the second lookup starts.
    WaitFor([&] { return server.TlsAfterMessagesSent() > 100; });
    const auto start = std::chrono::steady_clock::now();
    try {
        // Either outcome is right: the answer arrives, perhaps over a new connection, or the time
        // limit ends the lookup. A failure for another cause is not accepted.
        EXPECT_EQ(LookUpDestination(m_client, server.Url("/second")), server.Url("/second"));
    } catch (const LookupFailure& e) {
        EXPECT_EQ(e.Cause(), FailureCause::TimeLimit) << e.what();
    }
    // Leaves room above the 2 s limit for a slow machine, yet still catches a client that is held.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_P(HttpsLookup, AServerThatStallsInTheBodyRunsIntoTheIdleLimit) {
    LoopbackHttpServer server(
        [](const ReceivedRequest&, int) {
            // Promises ten bytes and sends the four of "part", then stalls, so the client cannot
            // take the body as complete.
            return HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\npart",
                             {},
                             HttpReply::Then::Stall,
                             std::chrono::seconds(20)};
        },
        Tls());
    m_client.SetLimits({std::chrono::milliseconds(300), std::chrono::milliseconds(0)});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW((void)LookUpDestination(m_client, server.Url("/p")), LookupFailure);
    EXPECT_NE(m_trace.find("* no progress for 300 ms while reading the response"), std::string::npos) << m_trace;
    // Well below the server's stall of 20 s, so it was the client that gave up and not the server
    // that ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The bundle file is read only when the folder lacks an issuer; what it cannot give, nothing
// gives: an empty, missing or broken file, or one of another authority, trusts nothing that the
// folder does not.
TEST(HttpsTrust, ABundleFileTrustsNoMoreThanItHolds) {
    TestAuthority authority;
    TestAuthority stranger;
    const std::string folder = authority.WriteHashedFolder();
    // Not an empty folder: it holds the other authority's certificate, and so lacks the issuer
    // that the server's chain needs.
    const std::string emptyFolder = stranger.WriteHashedFolder();
    const std::string good = authority.WriteCertificateFile();
    const std::string other = stranger.WriteCertificateFile();
    const std::string empty = good + ".empty";
    const std::string broken = good + ".broken";
    // Creates a file that exists but has no content, a different case from a missing path.
    std::ofstream(empty).close();
    {
        // Keeps the first half of the text, so the certificate breaks off before its closing line.
        std::ifstream in(good);
        const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(broken) << pem.substr(0, pem.size() / 2);
    }
    struct Case {
        int line;
        std::string_view file, folder;
        bool ok;
    };
    // With the folder that lacks the issuer, only the good file helps. With the right folder, a
    // broken or foreign file does no harm.
    const Case cases[] = {
        {__LINE__, good, emptyFolder, true},
        {__LINE__, empty, emptyFolder, false},
        {__LINE__, "/nonexistent", emptyFolder, false},
        {__LINE__, broken, emptyFolder, false},
        {__LINE__, other, emptyFolder, false},
        {__LINE__, broken, folder, true},
        {__LINE__, other, folder, true},
        {__LINE__, empty, "/nonexistent", false},
    };
    // The same server and certificate serve every row, so the outcome depends on the trust
    // settings alone.
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); },
                              {.tls = TlsServerOptions{authority.Issue({"localhost"}, {"127.0.0.1"})}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ::setenv("SSL_CERT_FILE", std::string(c.file).c_str(), 1);
        ::setenv("SSL_CERT_DIR", std::string(c.folder).c_str(), 1);
        // Made after the variables are set and anew for each row, so neither trust already loaded
        // nor a kept connection carries over.
        HttpClient client;
        client.SetHttpsAllowed(true);
        std::string trace;
        client.SetTrace([&](std::string_view line) { trace.append(line).append("\n"); });
        if (c.ok) {
            EXPECT_EQ(LookUpDestination(client, server.Url("/p")), server.Url("/p")) << trace;
        } else {
            EXPECT_THROW((void)LookUpDestination(client, server.Url("/p")), LookupFailure);
            // The reason is the same for an empty, missing, broken or foreign file: the client
            // reports the lacking issuer, whatever was wrong with the file.
            EXPECT_NE(trace.find("certificate refused: unable to get local issuer certificate"), std::string::npos)
                << trace;
        }
    }
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    // Removes the two files that the test itself wrote next to the authority's certificate file.
    std::remove(empty.c_str());
    std::remove(broken.c_str());
}

}  // namespace
}  // namespace morvane
