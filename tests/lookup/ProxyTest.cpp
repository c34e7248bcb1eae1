#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "LookupTestUtil.h"
#include "lookup/DestinationLookup.h"
#include "lookup/net/ProxySettings.h"
#include "support/LoopbackProxy.h"
#include "support/TestCertificates.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using test::HeaderOf;
using test::HttpReply;
using test::LoopbackHttpServer;
using test::LoopbackProxy;
using test::ReceivedRequest;
using test::TargetOf;

// A client whose every request goes through the proxy at `address`, tracing into `trace`.
void UseProxy(HttpClient& client, const std::string& address, std::string& trace, std::string_view noProxy = {}) {
    ProxySettings settings;
    settings.SetProxy(address, "--proxy");
    settings.SetNoProxy(noProxy);
    client.SetProxyFinder([settings](const Address& a) { return settings.For(a.Scheme, a.Host); });
    client.SetTrace([&trace](std::string_view line) { trace.append(line).append("\n"); });
}

// The failure of a lookup of `address`; fails the test where it succeeds.
LookupFailure FailureOf(HttpClient& client, const std::string& address) {
    try {
        (void)LookUpDestination(client, address);
    } catch (const LookupFailure& e) {
        return e;
    }
    ADD_FAILURE() << "the lookup of " << address << " succeeded";
    return LookupFailure("none");
}

// A port on which nothing listens, found by binding one and closing it.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Names under .invalid never resolve: a lookup that reaches them went through the proxy, which
// takes every name for 127.0.0.1.
TEST(Proxy, AChainOverTwoHostsGoesThroughOneProxyConnection) {
    LoopbackHttpServer b([](const ReceivedRequest&, int) { return test::OkReply("end"); });
    const std::string bAddress = "http://shop-b.invalid:" + std::to_string(b.Port()) + "/land?x=1";
    LoopbackHttpServer a([&](const ReceivedRequest& r, int) {
        if (TargetOf(r) == "/start") return test::RedirectReply(bAddress, 302, "Set-Cookie: id=7; Path=/\r\n");
        return test::RedirectReply("/start");
    });
    const std::string aHost = "shop-a.invalid:" + std::to_string(a.Port());
    LoopbackProxy proxy;
    HttpClient client;
    std::string trace;
    UseProxy(client, proxy.Address(), trace);
    EXPECT_EQ(LookUpDestination(client, "http://" + aHost + "/start"), bAddress);
    EXPECT_EQ(LookUpDestination(client, "http://" + aHost + "/again"), bAddress);

    const auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(TargetOf(seen[0]), "http://" + aHost + "/start");
    EXPECT_EQ(HeaderOf(seen[0], "Host"), aHost);
    EXPECT_EQ(TargetOf(seen[1]), bAddress);
    EXPECT_EQ(HeaderOf(seen[1], "Host"), "shop-b.invalid:" + std::to_string(b.Port()));
    EXPECT_EQ(HeaderOf(seen[1], "Cookie"), "(none)");  // the cookie is shop-a's
    EXPECT_EQ(HeaderOf(seen[3], "Cookie"), "id=7");
    EXPECT_EQ(HeaderOf(seen[0], "Proxy-Authorization"), "(none)");
    for (const ReceivedRequest& r : seen) EXPECT_EQ(r.connection, 0);
    EXPECT_EQ(proxy.Connections(), 1);
    ASSERT_EQ(a.Requests().size(), 3u);
    EXPECT_EQ(TargetOf(a.Requests()[0]), "/start");
    const std::string via = "* via proxy " + proxy.HostPort() + '\n';
    EXPECT_TRUE(trace.starts_with(via + "* connect " + proxy.HostPort() + "\n> GET http://" + aHost +
                                  "/start HTTP/1.1\n> Host: " + aHost + '\n'))
        << trace;
    EXPECT_NE(trace.find(via + "* reuse " + proxy.HostPort() + "\n> GET " + bAddress + " HTTP/1.1\n"),
              std::string::npos)
        << trace;
}

TEST(Proxy, NoProxyHostsGoStraight) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    LoopbackProxy proxy;
    HttpClient client;
    std::string trace;
    UseProxy(client, proxy.Address(), trace, "other.test, 127.0.0.0/8");
    EXPECT_EQ(LookUpDestination(client, server.Url("/a")), server.Url("/a"));
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_EQ(trace.find("via proxy"), std::string::npos) << trace;
    EXPECT_EQ(client.ProxyInUse(), "");
}

TEST(Proxy, TheProxysOwnNameIsResolvedLikeAnyOther) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    LoopbackProxy proxy;
    HttpClient client;
    std::string trace;
    UseProxy(client, "localhost:" + std::to_string(proxy.Port()), trace);
    EXPECT_EQ(LookUpDestination(client, server.Url("/a")), server.Url("/a"));
    EXPECT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(client.ProxyInUse(), "localhost:" + std::to_string(proxy.Port()));
}

TEST(Proxy, CredentialsGoToTheProxyAndNeverFurther) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    LoopbackProxy proxy({.credentials = std::pair<std::string, std::string>("us er", "p@ss:w%rd")});
    HttpClient client;
    std::string trace;
    UseProxy(client, "http://us%20er:p%40ss%3Aw%25rd@" + proxy.HostPort(), trace);
    EXPECT_EQ(LookUpDestination(client, server.Url("/a")), server.Url("/a"));
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(HeaderOf(proxy.Requests()[0], "Proxy-Authorization"), "Basic dXMgZXI6cEBzczp3JXJk");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].bytes.find("Proxy-Authorization"), std::string::npos);
    EXPECT_EQ(trace.find("p@ss"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("dXMgZXI6"), std::string::npos) << trace;
}

TEST(Proxy, A407FailsWithItsOwnCauseWithoutShowingThePassword) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    LoopbackProxy proxy({.credentials = std::pair<std::string, std::string>("user", "right")});
    struct Case {
        int line;
        std::string userInfo;
        std::string_view why;
    };
    const Case cases[] = {
        {__LINE__, "", "asks for a user name and password"},
        {__LINE__, "user:wrong-secret@", "refused the user name and password given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HttpClient client;
        std::string trace;
        UseProxy(client, "http://" + c.userInfo + proxy.HostPort(), trace);
        const LookupFailure failure = FailureOf(client, server.Url("/a"));
        EXPECT_EQ(failure.Cause(), FailureCause::ProxyAuth);
        EXPECT_EQ(failure.Status(), 407);
        EXPECT_EQ(failure.Proxy(), proxy.HostPort());
        EXPECT_EQ(std::string(failure.what()), "the proxy " + proxy.HostPort() + ' ' + std::string(c.why));
        EXPECT_EQ(trace.find("secret"), std::string::npos) << trace;
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(Proxy, AProxyThatCannotBeReachedIsNamed) {
    const std::string label = "127.0.0.1:" + std::to_string(ClosedPort());
    HttpClient client;
    std::string trace;
    UseProxy(client, "http://user:secret@" + label, trace);
    const LookupFailure failure = FailureOf(client, "http://shop.invalid/");
    EXPECT_EQ(failure.Cause(), FailureCause::ProxyConnection);
    EXPECT_EQ(failure.Proxy(), label);
    EXPECT_NE(std::string(failure.what()).find(label), std::string::npos) << failure.what();
    EXPECT_EQ(std::string(failure.what()).find("secret"), std::string::npos) << failure.what();
    EXPECT_EQ(trace.find("secret"), std::string::npos) << trace;
}

TEST(Proxy, AnUnusableProxySettingFailsEveryLookupItApplies) {
    HttpClient client;
    std::string trace;
    UseProxy(client, "socks5://user:secret@127.0.0.1:1", trace);
    const LookupFailure failure = FailureOf(client, "http://shop.invalid/");
    EXPECT_EQ(failure.Cause(), FailureCause::ProxySetting);
    EXPECT_EQ(std::string(failure.what()), "--proxy: the proxy's scheme \"socks5\" is not supported (only http)");
    EXPECT_EQ(failure.Proxy(), "");
}

TEST(Proxy, AStallingProxyMeetsTheIdleLimit) {
    LoopbackHttpServer stalling([](const ReceivedRequest&, int) {
        HttpReply reply;
        reply.then = HttpReply::Then::Stall;
        reply.stallFor = 10s;
        return reply;
    });
    for (const std::string scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        HttpClient client;
        client.SetHttpsAllowed(true);
        client.SetLimits({200ms, 5s});
        std::string trace;
        UseProxy(client, stalling.Url("/"), trace);
        const LookupFailure failure = FailureOf(client, scheme + "://shop.invalid/");
        EXPECT_EQ(failure.Cause(), FailureCause::TimeLimit);
        EXPECT_EQ(failure.Proxy(), stalling.HostPort());
    }
}

// Nothing but the test authority is trusted; https is allowed.
class ProxyTunnel : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SSL_CERT_FILE", m_authority.WriteCertificateFile().c_str(), 1);
        ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
        m_client.SetHttpsAllowed(true);
    }
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }
    [[nodiscard]] test::LoopbackServerOptions Tls() const {
        return {.tls = test::TlsServerOptions{m_authority.Issue({"localhost"}, {})}};
    }

    test::TestAuthority m_authority;
    HttpClient m_client;
    std::string m_trace;
};

TEST_F(ProxyTunnel, HttpsGoesThroughOneTunnelPerHostWithTheShopsNameChecked) {
    LoopbackHttpServer second([](const ReceivedRequest&, int) { return test::OkReply(); }, Tls());
    const std::string end = "https://localhost:" + std::to_string(second.Port()) + "/end";
    LoopbackHttpServer first(
        [&](const ReceivedRequest& r, int) {
            return TargetOf(r) == "/a" ? test::RedirectReply("/b") : test::RedirectReply(end);
        },
        Tls());
    LoopbackProxy proxy({.credentials = std::pair<std::string, std::string>("u", "secret")});
    UseProxy(m_client, "http://u:secret@" + proxy.HostPort(), m_trace);
    const std::string firstHost = "localhost:" + std::to_string(first.Port());
    EXPECT_EQ(LookUpDestination(m_client, "https://" + firstHost + "/a"), end);

    const auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bytes.substr(0, seen[0].bytes.find('\r')), "CONNECT " + firstHost + " HTTP/1.1");
    EXPECT_EQ(HeaderOf(seen[0], "Host"), firstHost);
    EXPECT_EQ(HeaderOf(seen[0], "Proxy-Authorization"), "Basic dTpzZWNyZXQ=");
    EXPECT_EQ(TargetOf(seen[1]), "localhost:" + std::to_string(second.Port()));
    EXPECT_EQ(proxy.Connections(), 2);
    ASSERT_EQ(first.Requests().size(), 2u);  // /a and /b through one tunnel
    EXPECT_EQ(TargetOf(first.Requests()[1]), "/b");
    EXPECT_EQ(first.Requests()[1].connection, 0);
    EXPECT_EQ(first.Requests()[0].bytes.find("Proxy-Authorization"), std::string::npos);
    EXPECT_EQ(first.ServerNames(), std::vector<std::string>{"localhost"});
    EXPECT_EQ(m_trace.find("secret"), std::string::npos) << m_trace;
}

TEST_F(ProxyTunnel, TheShopsCertificateIsCheckedThroughTheTunnel) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); },
                              {.tls = test::TlsServerOptions{m_authority.Issue({"other.test"}, {})}});
    LoopbackProxy proxy;
    UseProxy(m_client, proxy.Address(), m_trace);
    const LookupFailure failure = FailureOf(m_client, "https://localhost:" + std::to_string(server.Port()) + "/");
    EXPECT_EQ(failure.Cause(), FailureCause::Certificate);
    EXPECT_EQ(failure.Proxy(), proxy.HostPort());
}

TEST_F(ProxyTunnel, AProxyThatRefusesTheTunnelFailsWithItsStatus) {
    struct Case {
        int line;
        std::string answer;
        FailureCause cause;
        std::optional<int> status;
    };
    const Case cases[] = {
        {__LINE__, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", FailureCause::ProxyRefused, 403},
        {__LINE__, "HTTP/1.1 502 Bad Gateway\r\n\r\n", FailureCause::ProxyRefused, 502},
        {__LINE__, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", FailureCause::ProxyAuth, 407},
        {__LINE__, "HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\n\r\n", FailureCause::ProxyRefused, 302},
        {__LINE__, "garbage\r\n\r\n", FailureCause::ProxyRefused, std::nullopt},
        {__LINE__, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 403 No\r\n\r\n", FailureCause::ProxyRefused, 403},
        {__LINE__, "HTTP/1.1 200 OK\r\n\r\nearly bytes", FailureCause::ProxyConnection, std::nullopt},
        {__LINE__, "HTTP/1.1 200 Conn", FailureCause::ProxyConnection, std::nullopt},
        {__LINE__, "HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", FailureCause::ProxyConnection,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer refusing([&](const ReceivedRequest&, int) { return test::RawThenClose(c.answer); });
        HttpClient client;
        client.SetHttpsAllowed(true);
        std::string trace;
        UseProxy(client, refusing.Url("/"), trace);
        const LookupFailure failure = FailureOf(client, "https://shop.invalid/");
        EXPECT_EQ(failure.Cause(), c.cause) << failure.what();
        EXPECT_EQ(failure.Status(), c.status);
        EXPECT_EQ(failure.Proxy(), refusing.HostPort());
        ASSERT_EQ(refusing.Requests().size(), 1u);
        EXPECT_EQ(TargetOf(refusing.Requests()[0]), "shop.invalid:443");
    }
}

}  // namespace
}  // namespace morvane
