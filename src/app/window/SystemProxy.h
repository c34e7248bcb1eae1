#pragma once

#include <optional>

#include "lookup/HttpClient.h"
#include "lookup/net/ProxyAddress.h"

class QNetworkProxy;
class QNetworkProxyQuery;

namespace morvane {

// What Qt is asked about a request: the address as it goes out (scheme, host and port only).
//
//   QueryFor({http,,,shop.test,8080,/a/,b,?c,}) asks about "http://shop.test:8080/"
[[nodiscard]] QNetworkProxyQuery QueryFor(const Address& wire);

// The proxy that Qt's answer names, for a request over `scheme`: an HTTP proxy (for http also a
// caching one) with its host (an IPv6 address in brackets), port and credentials as Qt holds them,
// in UTF-8; none for no proxy or Qt's default. Throws ProxyAddressError for a kind of proxy the
// lookup cannot speak (SOCKS, FTP) or one without a host or port.
[[nodiscard]] std::optional<ProxyServer> ProxyFromQt(const QNetworkProxy& proxy, std::string_view scheme);

// A proxy finder for HttpClient that asks QNetworkProxyFactory::systemProxyForQuery about each
// request, so that the window follows the environment's proxy variables and, where Qt was built
// with it, the desktop's proxy setting, as other Qt programs do. It runs on the lookup's worker
// thread; Qt's system query takes no widget and may be called there.
//
//   IdHTTP1->SetProxyFinder(SystemProxyFinder());
[[nodiscard]] HttpClient::ProxyFinder SystemProxyFinder();

}  // namespace morvane
