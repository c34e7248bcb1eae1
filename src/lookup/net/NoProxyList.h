#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The hosts that are reached without a proxy, as curl reads no_proxy: a list of entries separated
// by commas (blanks around them ignored), each one of
//  - "*": every host;
//  - a host name or domain, with or without a leading dot: that name and every name below it
//    (".shop.test" and "shop.test" both cover "shop.test" and "a.shop.test", not "myshop.test");
//  - an IPv4 or IPv6 address (IPv6 with or without brackets): that address, when the host is
//    written as an address;
//  - an address and "/bits" (CIDR): every address host in that range.
// Names compare without regard to ASCII case and with one final dot dropped. A port in an entry,
// like the port of the address, plays no part. Names are never resolved: "localhost" is not covered
// by "127.0.0.1".
//
//   NoProxyList(".shop.test, 10.0.0.0/8").Covers("a.shop.test") == true
class NoProxyList {
public:
    NoProxyList() = default;
    explicit NoProxyList(std::string_view list);

    // `host` as an address holds it: a name, an IPv4 address, or an IPv6 one in brackets.
    [[nodiscard]] bool Covers(std::string_view host) const;

private:
    struct Entry {
        std::string name;                // lower case, no leading or final dot; empty for a range
        std::vector<unsigned char> bits;  // an address's bytes (4 or 16); empty for a name
        int prefix = 0;                   // how many leading bits must match
    };
    static std::optional<Entry> ReadEntry(std::string_view item);
    static bool Matches(const Entry& entry, std::string_view name, const std::vector<unsigned char>& address);

    std::vector<Entry> m_entries;
    bool m_all = false;
};

}  // namespace morvane
