#include "lookup/address/PeerName.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace morvane {

std::optional<std::uint32_t> Ipv4Literal(std::string_view name) {
    // inet_aton stops at white space and takes what follows as a comment; the resolver does not.
    if (name.empty() || name.find_first_not_of("0123456789abcdefABCDEFxX.") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string text(name);
    in_addr address{};
    if (::inet_aton(text.c_str(), &address) == 0) return std::nullopt;
    return address.s_addr;
}

TlsPeerName TlsPeerNameOf(std::string_view host) {
    char text[INET6_ADDRSTRLEN] = {};
    if (const auto v4 = Ipv4Literal(host)) {
        in_addr address{*v4};
        return {::inet_ntop(AF_INET, &address, text, sizeof text), true};
    }
    // No DNS name holds a colon: whatever does is an IPv6 address (one with a zone too, which no
    // certificate can name), never to be sent as SNI.
    if (host.find(':') != std::string_view::npos) {
        in6_addr v6{};
        if (::inet_pton(AF_INET6, std::string(host).c_str(), &v6) != 1) return {std::string(host), true};
        return {::inet_ntop(AF_INET6, &v6, text, sizeof text), true};
    }
    if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
    return {std::string(host), false};
}

}  // namespace morvane
