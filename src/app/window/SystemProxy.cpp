/*
 * Translates between the lookup's addresses and Qt's proxy types. For each request the finder
 * turns the address into a Qt query, asks the system and turns the first answer into a ProxyServer
 * or nothing. It keeps no state, so every request asks anew.
 */
#include "app/window/SystemProxy.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

#include "lookup/HttpText.h"

namespace morvane {

QNetworkProxyQuery QueryFor(const Address& wire) {
    QUrl url;
    url.setScheme(EqualsIgnoringCase(wire.Scheme, "https") ? QStringLiteral("https") : QStringLiteral("http"));
    std::string_view host = wire.Host;
    // QUrl takes an IPv6 host bare, so [::1] is passed as ::1.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    url.setHost(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())));
    url.setPort(PortValue(wire.Port).value_or(0));
    url.setPath(QStringLiteral("/"));
    return QNetworkProxyQuery(url);
}

std::optional<ProxyServer> ProxyFromQt(const QNetworkProxy& proxy, std::string_view scheme) {
    switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            return std::nullopt;
        case QNetworkProxy::HttpProxy:
            break;
        case QNetworkProxy::HttpCachingProxy:
            // For https a caching proxy falls through to the throw, as SOCKS does.
            if (!EqualsIgnoringCase(scheme, "https")) break;
            [[fallthrough]];
        default:
            throw ProxyAddressError("the desktop names a kind of proxy that lookups cannot use (only HTTP proxies)");
    }
    ProxyServer server;
    server.Host = proxy.hostName().toStdString();
    // Only an IPv6 address has a colon here: ::1 becomes [::1], the reverse of what QueryFor does.
    if (server.Host.find(':') != std::string::npos) server.Host = '[' + server.Host + ']';
    if (server.Host.empty() || proxy.port() == 0) throw ProxyAddressError("the desktop's proxy lacks a host or port");
    server.Port = std::to_string(proxy.port());
    server.UserName = proxy.user().toStdString();
    server.Password = proxy.password().toStdString();
    // Either one is enough: a user name with an empty password still counts.
    server.HasCredentials = !proxy.user().isEmpty() || !proxy.password().isEmpty();
    return server;
}

HttpClient::ProxyFinder SystemProxyFinder() {
    return [](const Address& wire) -> std::optional<ProxyServer> {
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QueryFor(wire));
        if (proxies.isEmpty()) return std::nullopt;
        // Later proxies in the list are not tried, even when the first makes ProxyFromQt throw;
        // that exception passes to the finder's caller.
        return ProxyFromQt(proxies.front(), wire.Scheme);
    };
}

}  // namespace morvane
