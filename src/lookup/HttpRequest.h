#pragma once

#include <string>
#include <string_view>

#include "lookup/Address.h"

namespace morvane {

// Directory, document and query, byte for byte: no escaping, never the fragment.
[[nodiscard]] std::string RequestTarget(const Address& address);

// The host, and ":" and the port unless the port is "80".
[[nodiscard]] std::string HostHeaderValue(const Address& address);

// Throws FetchError when `address` cannot be requested: an "https" scheme (any case), no port
// (a scheme other than http and https without one), a port that is not a number from 1 to 65535,
// an empty host, or a control byte in the host or the target (which would let an address write
// its own request lines).
void CheckRequestable(const Address& address);

// The whole request: "GET target HTTP/1.1", then Content-Type, Host, Accept, User-Agent and,
// when `cookies` is not empty, Cookie, each line ended by CR LF, then an empty line.
//
//   BuildRequest({http,,,h,80,/,,,}, "") ==
//     "GET / HTTP/1.1\r\nContent-Type: text/html\r\nHost: h\r\nAccept: text/html, */*\r\n"
//     "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"
[[nodiscard]] std::string BuildRequest(const Address& address, std::string_view cookies);

}  // namespace morvane
