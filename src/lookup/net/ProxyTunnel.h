#pragma once

#include <cstdint>
#include <string_view>

#include "lookup/net/ProxyAddress.h"

namespace morvane {

class HttpConnection;

// Asks the proxy at the other end of `connection` (open, plain) for a tunnel to `host` (an IPv6
// literal in brackets) and `port` with CONNECT, with Proxy-Authorization where `proxy` has
// credentials, and reads its answer up to the end of its head. Returns once the proxy has agreed
// (2xx; interim 1xx answers are skipped). Throws FetchError naming the proxy: ProxyAuth for 407,
// ProxyRefused for any other status, ProxyConnection where the proxy closes first or sends
// bytes behind its answer, before the server could have spoken; DeadlineError where a limit runs
// out.
//
//   AskForTunnel(connection, {"127.0.0.1", "3128"}, "shop.test", 443);  // then TLS with shop.test
void AskForTunnel(HttpConnection& connection, const ProxyServer& proxy, std::string_view host, std::uint16_t port);

// The message and cause of a 407 from `proxy`: it asks for credentials where none were given,
// else it refused them. Shared by tunnels and by requests sent through the proxy.
[[noreturn]] void ThrowProxyAuthFailure(const ProxyServer& proxy);

}  // namespace morvane
