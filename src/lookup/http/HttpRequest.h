#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lookup/address/Address.h"

namespace morvane {

// Directory, document and query, never the fragment, as browsers send them: space, the bytes from
// 0x80 up and " < > ^ ` { | } become "%" and two upper-case hex digits; every other byte, "%"
// included, goes as it is. The address itself keeps its bytes.
//
//   RequestTarget({http,,,h,80,/summer sale/,é,?a|b,}) == "/summer%20sale/%C3%A9?a%7Cb"
[[nodiscard]] std::string RequestTarget(const Address& address);

// `bytes` encoded as RequestTarget encodes them.
[[nodiscard]] std::string EncodeForTarget(std::string_view bytes);

// Directory and document, encoded as RequestTarget encodes them: the path that cookies match.
[[nodiscard]] std::string RequestPath(const Address& address);

// The host, and ":" and the port's value in decimal unless it is the scheme's usual one: 443 for
// https (any case), 80 for every other scheme. "080" is 80, "0008081" is 8081.
[[nodiscard]] std::string HostHeaderValue(const Address& address);

// Throws FetchError when `address` cannot be requested: a control byte anywhere in its text
// (scheme, host, port or target: it would let an address write its own request lines or reach a
// terminal through the destination text), an "https" scheme (any case) unless `httpsAllowed`, no
// port (a scheme other than http and https without one), a port that PortValue refuses, or an
// empty host ("" or "[]").
void CheckRequestable(const Address& address, bool httpsAllowed = false);

// How a request reaches its server: straight, or through an HTTP proxy, with the value of the
// Proxy-Authorization header where the proxy has credentials.
struct RequestRoute {
    bool ViaProxy = false;
    std::string ProxyAuthorization;  // empty: no header
};

// The whole request: "GET target HTTP/1.1", then Content-Type, Host, Accept, User-Agent and,
// when `cookies` is not empty, Cookie, each line ended by CR LF, then an empty line. Through a
// proxy the target is the absolute address ("http://" and the Host header's value before it), and
// Proxy-Authorization follows the other headers where the route has one.
//
//   BuildRequest({http,,,h,80,/,,,}, "") ==
//     "GET / HTTP/1.1\r\nContent-Type: text/html\r\nHost: h\r\nAccept: text/html, */*\r\n"
//     "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"
[[nodiscard]] std::string BuildRequest(const Address& address, std::string_view cookies,
                                       const RequestRoute& route = {});

// The request that asks a proxy for a tunnel to `host` (an IPv6 literal in brackets) and `port`:
// "CONNECT host:port HTTP/1.1", Host with the same value, User-Agent and, where
// `proxyAuthorization` is not empty, Proxy-Authorization.
//
//   BuildConnectRequest("h", 443, "") ==
//     "CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"
[[nodiscard]] std::string BuildConnectRequest(std::string_view host, std::uint16_t port,
                                              std::string_view proxyAuthorization);

// The value of an Authorization header of the Basic scheme (RFC 7617): "Basic " and the base64 of
// user, ":" and password, their bytes as given.
//
//   BasicAuthorization("Aladdin", "open sesame") == "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="
[[nodiscard]] std::string BasicAuthorization(std::string_view user, std::string_view password);

}  // namespace morvane
