#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdlib>

#include "LookupTestUtil.h"
#include "lookup/DestinationLookup.h"
#include "lookup/HttpRequest.h"
#include "support/TestCertificates.h"

namespace morvane {
namespace {

using test::HeaderOf;
using test::HttpReply;
using test::LoopbackHttpServer;
using test::LoopbackServerOptions;
using test::ReceivedRequest;
using test::TargetOf;
using test::TestAuthority;
using test::TlsServerOptions;

// A private authority trusted through SSL_CERT_FILE, as a user's system store would be, and a
// client with https allowed that records its trace.
class HttpsLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SSL_CERT_FILE", m_authority.WriteCertificateFile().c_str(), 1);
        ::setenv("SSL_CERT_DIR", "/nonexistent", 1);  // nothing but the test authority is trusted
        m_client.SetHttpsAllowed(true);
        m_client.SetTrace([this](std::string_view line) { m_trace.append(line).append("\n"); });
    }
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }
    [[nodiscard]] LoopbackServerOptions Tls(const std::vector<std::string>& names = {"localhost"},
                                            const std::vector<std::string>& addresses = {"127.0.0.1"}) const {
        return {.tls = TlsServerOptions{m_authority.Issue(names, addresses)}};
    }

    TestAuthority m_authority;
    HttpClient m_client;
    std::string m_trace;
};

TEST_F(HttpsLookup, AChainFromHttpIntoHttpsAndBackKeepsOneTlsConnection) {
    int plainPort = 0;
    LoopbackHttpServer secure(
        [&](const ReceivedRequest& r, int) {
            const std::string target = TargetOf(r);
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
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(TargetOf(requests[1]), "/s/2");
    for (const ReceivedRequest& r : requests) {
        EXPECT_EQ(HeaderOf(r, "Host"), secure.HostPort());
        EXPECT_EQ(r.connection, 0);
    }
    EXPECT_EQ(secure.Handshakes(), 1);
    EXPECT_EQ(plain.Connections(), 2);  // one connection is held at a time: https took its place
}

TEST_F(HttpsLookup, AKeepAliveChainUsesOneConnectionAndOneHandshake) {
    LoopbackHttpServer server(
        [](const ReceivedRequest& r, int) {
            const int n = std::stoi(TargetOf(r).substr(5));
            return n < 15 ? test::RedirectReply(std::to_string(n + 1)) : test::OkReply("end");
        },
        Tls());
    EXPECT_EQ(LookUpDestination(m_client, server.Url("/hop/1")), server.Url("/hop/15")) << m_trace;
    EXPECT_EQ(LookUpDestination(m_client, "/hop/1"), server.Url("/hop/15")) << m_trace;
    EXPECT_EQ(server.Requests().size(), 30u);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Handshakes(), 1);
}

TEST_F(HttpsLookup, TheCertificateMustNameTheHost) {
    struct Case {
        int line;
        std::vector<std::string> names, addresses;
        std::string_view host;
        bool ok;
    };
    const Case cases[] = {
        {__LINE__, {"localhost"}, {}, "localhost", true},
        {__LINE__, {"LOCALHOST"}, {}, "LocalHost", true},
        {__LINE__, {}, {"127.0.0.1"}, "127.0.0.1", true},
        {__LINE__, {"other.test"}, {"127.0.0.2"}, "localhost", false},
        {__LINE__, {"other.test"}, {"127.0.0.2"}, "127.0.0.1", false},
        {__LINE__, {"127.0.0.1"}, {}, "127.0.0.1", false},  // a DNS name is not an IP address
        {__LINE__, {"*.localhost"}, {}, "localhost", false},
        {__LINE__, {"localhost.test"}, {}, "localhost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); },
                                  Tls(c.names, c.addresses));
        HttpClient client;
        client.SetHttpsAllowed(true);
        const std::string address = "https://" + std::string(c.host) + ':' + std::to_string(server.Port()) + "/p";
        if (c.ok) {
            EXPECT_EQ(LookUpDestination(client, address), address);
            const bool isAddress = c.host.find_first_not_of("0123456789.") == std::string_view::npos;
            EXPECT_EQ(server.ServerNames(), std::vector<std::string>{isAddress ? "" : std::string(c.host)});
        } else {
            EXPECT_THROW((void)LookUpDestination(client, address), LookupFailure);
            EXPECT_EQ(server.Requests().size(), 0u);
        }
    }
}

TEST_F(HttpsLookup, AnUnknownIssuerOrAnExpiredCertificateFails) {
    TestAuthority stranger;
    struct Case {
        int line;
        test::TlsIdentity identity;
        std::string_view cause;
    };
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
        m_trace.clear();
        LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); },
                                  {.tls = TlsServerOptions{c.identity}});
        EXPECT_THROW((void)LookUpDestination(m_client, server.Url("/p")), LookupFailure);
        EXPECT_EQ(server.Requests().size(), 0u);
        EXPECT_NE(
            m_trace.find("* TLS with 127.0.0.1:" + std::to_string(server.Port()) + " failed: certificate refused"),
            std::string::npos)
            << m_trace;
        EXPECT_NE(m_trace.find(c.cause), std::string::npos) << m_trace;
    }
}

TEST_F(HttpsLookup, AHandshakeCutOffOrAnsweredWithGarbageFails) {
    for (const auto fault : {TlsServerOptions::Fault::CutHandshake, TlsServerOptions::Fault::Garbage}) {
        SCOPED_TRACE(static_cast<int>(fault));
        m_trace.clear();
        LoopbackServerOptions options = Tls();
        options.tls->fault = fault;
        LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); }, options);
        EXPECT_THROW((void)LookUpDestination(m_client, server.Url("/p")), LookupFailure);
        EXPECT_NE(m_trace.find("* TLS with 127.0.0.1:"), std::string::npos) << m_trace;
        EXPECT_EQ(AddressText(m_client.CurrentAddress()), server.Url("/p"));
    }
}

// A plain server waits for a request head that a ClientHello never completes: the handshake
// makes no progress.
TEST_F(HttpsLookup, AHandshakeThatIsNeverAnsweredRunsIntoTheIdleLimit) {
    LoopbackHttpServer silent([](const ReceivedRequest&, int) { return test::OkReply(); });
    m_client.SetLimits({std::chrono::milliseconds(300), std::chrono::milliseconds(0)});
    const std::string address = "https://" + silent.HostPort() + "/p";
    EXPECT_THROW((void)LookUpDestination(m_client, address), LookupFailure);
    EXPECT_NE(m_trace.find("* no progress for 300 ms while making the TLS handshake with " + silent.HostPort() + "\n"),
              std::string::npos)
        << m_trace;
}

TEST_F(HttpsLookup, IsRefusedWithoutTheOptIn) {
    LoopbackHttpServer secure([](const ReceivedRequest&, int) { return test::OkReply(); }, Tls());
    LoopbackHttpServer plain([&](const ReceivedRequest&, int) { return test::RedirectReply(secure.Url("/s")); });
    HttpClient client;
    EXPECT_THROW((void)LookUpDestination(client, plain.Url("/a")), LookupFailure);
    EXPECT_THROW((void)LookUpDestination(client, secure.Url("/s")), LookupFailure);
    client.SetHttpsAllowed(true);
    client.SetHttpsAllowed(false);
    EXPECT_THROW((void)LookUpDestination(client, secure.Url("/s")), LookupFailure);
    EXPECT_EQ(secure.Connections(), 0);
    EXPECT_EQ(plain.Requests().size(), 1u);
}

TEST_F(HttpsLookup, SecureCookiesGoOverHttpsOnly) {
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
    plainPort = plain.Port();
    EXPECT_EQ(LookUpDestination(m_client, secure.Url("/first")), secure.Url("/again")) << m_trace;
    ASSERT_EQ(plain.Requests().size(), 1u);
    EXPECT_EQ(HeaderOf(plain.Requests()[0], "Cookie"), "open=2");
    ASSERT_EQ(secure.Requests().size(), 2u);
    EXPECT_EQ(HeaderOf(secure.Requests()[1], "Cookie"), "sec=1; open=2");
}

// Port 443 needs the right to bind it; without, the rules are still checked on the parts.
TEST_F(HttpsLookup, PortFourFourThreeIsLeftOutOfTheTextAndTheHostHeader) {
    EXPECT_EQ(HostHeaderValue({"https", "", "", "h", "443", "/", "", "", ""}), "h");
    EXPECT_EQ(HostHeaderValue({"HTTPS", "", "", "h", "80", "/", "", "", ""}), "h:80");
    EXPECT_EQ(HostHeaderValue({"http", "", "", "h", "443", "/", "", "", ""}), "h:443");
    LoopbackServerOptions options = Tls();
    options.port = 443;
    std::unique_ptr<LoopbackHttpServer> server;
    try {
        server = std::make_unique<LoopbackHttpServer>(
            [](const ReceivedRequest& r, int) {
                return TargetOf(r) == "/a" ? test::RedirectReply("https://localhost:443/c") : test::OkReply();
            },
            options);
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    EXPECT_EQ(LookUpDestination(m_client, "https://localhost/a"), "https://localhost/c") << m_trace;
    EXPECT_EQ(LookUpDestination(m_client, "HTTPS://127.0.0.1:443/b"), "HTTPS://127.0.0.1/b") << m_trace;
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(HeaderOf(requests[0], "Host"), "localhost");
    EXPECT_EQ(HeaderOf(requests[1], "Host"), "localhost");
    EXPECT_EQ(HeaderOf(requests[2], "Host"), "127.0.0.1");
}

// Over https a Strict-Transport-Security header makes later http requests to the host go over
// https on the same port (it is not 80), reported as a hop before the request; over http, or
// once max-age=0 arrives, it does nothing.
TEST_F(HttpsLookup, HstsUpgradesLaterHttpRequestsToTheHost) {
    std::string policy = "max-age=60";
    LoopbackHttpServer secure(
        [&](const ReceivedRequest&, int) { return test::OkReply("", "Strict-Transport-Security: " + policy + "\r\n"); },
        Tls());
    LoopbackHttpServer plain(
        [](const ReceivedRequest&, int) { return test::OkReply("", "Strict-Transport-Security: max-age=60\r\n"); });
    const std::string port = std::to_string(secure.Port());
    std::vector<std::string> hops;
    m_client.SetHopObserver([&](const Hop& hop) {
        hops.push_back(hop.Address + (hop.Kind == HopKind::Hsts ? " hsts" : hop.Kind == HopKind::End ? " end" : " ?"));
    });
    const std::string plainAddress = "http://localhost:" + std::to_string(plain.Port()) + "/p";
    EXPECT_EQ(LookUpDestination(m_client, plainAddress), plainAddress);
    EXPECT_EQ(LookUpDestination(m_client, plainAddress), plainAddress);  // a plain answer's header counts for nothing
    EXPECT_EQ(plain.Requests().size(), 2u);
    EXPECT_EQ(LookUpDestination(m_client, "https://localhost:" + port + "/first"),
              "https://localhost:" + port + "/first");
    hops.clear();
    EXPECT_EQ(LookUpDestination(m_client, "http://LOCALHOST:" + port + "/second"),
              "https://LOCALHOST:" + port + "/second")
        << m_trace;
    const std::vector<std::string> want{"http://LOCALHOST:" + port + "/second hsts",
                                        "https://LOCALHOST:" + port + "/second end"};
    EXPECT_EQ(hops, want);
    EXPECT_NE(m_trace.find("* HSTS: http://LOCALHOST:" + port + "/second becomes https://LOCALHOST:" + port),
              std::string::npos)
        << m_trace;
    policy = "max-age=0";
    (void)LookUpDestination(m_client, "https://localhost:" + port + "/forget");
    EXPECT_THROW((void)LookUpDestination(m_client, "http://localhost:" + port + "/third"), LookupFailure);
    EXPECT_EQ(secure.Requests().size(), 3u);
}

}  // namespace
}  // namespace morvane
