#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane {

// An HTTP proxy: where to connect, and the credentials for its Basic authentication.
struct ProxyServer {
    std::string Host;      // ASCII as written, IPv6 literals in brackets
    std::string Port;      // decimal, 1 to 65535, without leading zeros
    std::string UserName;  // percent-decoded; empty with Password when none were given
    std::string Password;  // percent-decoded
    bool HasCredentials = false;

    // "host:port", the proxy's name in traces and messages: it never holds the credentials.
    [[nodiscard]] std::string Label() const { return Host + ':' + Port; }
    bool operator==(const ProxyServer&) const = default;
};

// A proxy address that cannot be used. The message names what is wrong, never the credentials.
class ProxyAddressError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a proxy address as curl reads one: "[http://][user[:password]@]host[:port][/]". The scheme
// is "http" in any case, or none; the port is 1080 where none is given; user and password are
// percent-decoded (a "%" without two hex digits stays as it is). Throws ProxyAddressError for
// another scheme (https, socks...), an empty host, a port that is not 1 to 65535, a path, or a
// control byte, space or non-ASCII byte anywhere.
//
//   ParseProxyAddress("http://a%40b:p%3Aw@proxy.test:3128/") == {"proxy.test", "3128", "a@b", "p:w", true}
[[nodiscard]] ProxyServer ParseProxyAddress(std::string_view text);

}  // namespace morvane
