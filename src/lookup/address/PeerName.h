#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How a host name of an address names the peer, read as the system's resolver and browsers read it.
namespace morvane {

// The IPv4 address that `name` writes in one of the forms the system's resolver takes as an
// address rather than a name (inet_aton's: one to four parts, each decimal, octal with a leading
// 0 or hexadecimal with 0x; "127.1", "2130706433", "0x7f.0.0.1"), in network byte order; none for
// anything else, trailing bytes included.
[[nodiscard]] std::optional<std::uint32_t> Ipv4Literal(std::string_view name);

// What a peer's certificate must name, and whether it is sent as SNI.
struct TlsPeerName {
    std::string Name;  // a DNS name, or an IP address in its usual text ("127.0.0.1", "::1")
    bool IsAddress = false;
};

// The certificate identity for `host` (bare: an IPv6 literal without brackets): an IPv4 literal in
// any resolver form, or an IPv6 literal (anything with a colon), is an address; else a name with
// one final dot dropped, since "example.test." and "example.test" are one name.
//   TlsPeerNameOf("127.1") -> {"127.0.0.1", true};  TlsPeerNameOf("localhost.") -> {"localhost", false}
[[nodiscard]] TlsPeerName TlsPeerNameOf(std::string_view host);

}  // namespace morvane
