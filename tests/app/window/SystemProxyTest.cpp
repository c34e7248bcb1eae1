// The window's proxies come from Qt: what it is asked and how its answer becomes the lookup's.
#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QNetworkProxyQuery>

#include "app/window/SystemProxy.h"

namespace morvane {
namespace {

// Only scheme, host and port may reach Qt: the first case's user, password, path, query and
// fragment are all gone from the wanted URL, which ends at a bare "/".
TEST(SystemProxy, QtIsAskedAboutSchemeHostAndPort) {
    struct Case {
        int line;
        Address wire;
        QString want;
    };
    // The scheme comes out in lower case, ports 80 and 443 stay written out, and the port is read
    // as a number: "00081" becomes 81.
    const Case cases[] = {
        {__LINE__, {"http", "u", "p", "shop.test", "80", "/a/", "b", "?c", "f"}, "http://shop.test:80/"},
        {__LINE__, {"HTTPS", "", "", "shop.test", "443", "/", "", "", ""}, "https://shop.test:443/"},
        {__LINE__, {"http", "", "", "[::1]", "8080", "/", "", "", ""}, "http://[::1]:8080/"},
        {__LINE__, {"http", "", "", "xn--wgv71a.test", "00081", "/", "", "", ""}, "http://xn--wgv71a.test:81/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QNetworkProxyQuery query = QueryFor(c.wire);
        EXPECT_EQ(query.url().toString(), c.want);
        EXPECT_EQ(query.queryType(), QNetworkProxyQuery::UrlRequest);
    }
}

TEST(SystemProxy, AnHttpProxyKeepsItsCredentialsAsQtHoldsThem) {
    struct Case {
        int line;
        QNetworkProxy proxy;
        std::string_view scheme;
        std::optional<ProxyServer> want;
    };
    // No proxy, or Qt's default one, gives no server. The user name "u%40" is not decoded to "u@",
    // and ö in the password becomes its two UTF-8 bytes. The bare IPv6 host "::1" gains brackets.
    const Case cases[] = {
        {__LINE__, QNetworkProxy(QNetworkProxy::NoProxy), "http", std::nullopt},
        {__LINE__, QNetworkProxy(QNetworkProxy::DefaultProxy), "https", std::nullopt},
        {__LINE__, QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 3128), "http",
         ProxyServer{"127.0.0.1", "3128", "", "", false}},
        {__LINE__, QNetworkProxy(QNetworkProxy::HttpProxy, "p.test", 8080, "u%40", "p@ss:wörd"), "https",
         ProxyServer{"p.test", "8080", "u%40", "p@ss:w\xC3\xB6rd", true}},
        {__LINE__, QNetworkProxy(QNetworkProxy::HttpCachingProxy, "::1", 3128), "http",
         ProxyServer{"[::1]", "3128", "", "", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ProxyFromQt(c.proxy, c.scheme), c.want);
    }
}

TEST(SystemProxy, KindsTheLookupCannotSpeakFailWithoutTheirPassword) {
    // Two kinds that are refused even with a good host and port, then two HTTP proxies that lack a
    // host or have port 0. Each carries a password, so a message that quoted it would show.
    const QNetworkProxy cases[] = {
        QNetworkProxy(QNetworkProxy::Socks5Proxy, "s.test", 1080, "u", "secret"),
        QNetworkProxy(QNetworkProxy::FtpCachingProxy, "f.test", 21, "u", "secret"),
        QNetworkProxy(QNetworkProxy::HttpProxy, "", 3128, "u", "secret"),
        QNetworkProxy(QNetworkProxy::HttpProxy, "p.test", 0, "u", "secret"),
    };
    for (const QNetworkProxy& proxy : cases) {
        SCOPED_TRACE(proxy.hostName().toStdString());
        // A try block in place of EXPECT_THROW, because the message itself is searched for the
        // password.
        try {
            (void)ProxyFromQt(proxy, "http");
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "accepted";
        } catch (const ProxyAddressError& e) {
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
    // A caching proxy cannot tunnel, so it serves no https address.
    EXPECT_THROW((void)ProxyFromQt(QNetworkProxy(QNetworkProxy::HttpCachingProxy, "c.test", 3128), "https"),
                 ProxyAddressError);
}

}  // namespace
}  // namespace morvane
