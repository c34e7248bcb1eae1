#include "lookup/net/NoProxyList.h"

#include <arpa/inet.h>

#include <charconv>

#include "lookup/HttpText.h"
#include "lookup/address/PeerName.h"

namespace morvane {
namespace {

// The bytes of an IPv4 address (in any form the resolver takes) or of an IPv6 one (bare); empty
// for a name.
[[nodiscard]] std::vector<unsigned char> AddressBytes(std::string_view text) {
    if (const auto v4 = Ipv4Literal(text)) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&*v4);
        return {bytes, bytes + 4};
    }
    if (text.find(':') == std::string_view::npos) return {};
    in6_addr v6{};
    if (::inet_pton(AF_INET6, std::string(text).c_str(), &v6) != 1) return {};
    return {v6.s6_addr, v6.s6_addr + 16};
}

[[nodiscard]] std::string_view WithoutDots(std::string_view name) {
    if (name.starts_with('.')) name.remove_prefix(1);
    if (name.ends_with('.')) name.remove_suffix(1);
    return name;
}

[[nodiscard]] bool PrefixMatches(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int bits) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; bits > 0; ++i, bits -= 8) {
        const unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
        if ((a[i] & mask) != (b[i] & mask)) return false;
    }
    return true;
}

}  // namespace

NoProxyList::NoProxyList(std::string_view list) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = TrimBlanks(list.substr(0, comma));
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        if (item == "*") m_all = true;
        if (auto entry = ReadEntry(item)) m_entries.push_back(std::move(*entry));
    }
}

// One entry: "[v6]" (a ":port" or "/bits" may follow the bracket), "address/bits", a bare IPv6
// address (more than one colon), or a name or IPv4 address with an optional ":port". None for an
// entry that covers nothing: empty, or a range that cannot be read.
std::optional<NoProxyList::Entry> NoProxyList::ReadEntry(std::string_view item) {
    std::string_view address = item;
    std::optional<std::string_view> bits;
    if (item.starts_with('[')) {
        const std::size_t close = item.find(']');
        address = item.substr(1, close == std::string_view::npos ? item.npos : close - 1);
        const std::string_view after = close == std::string_view::npos ? "" : item.substr(close + 1);
        if (after.starts_with('/')) bits = after.substr(1);
    } else if (const std::size_t slash = item.find('/'); slash != std::string_view::npos) {
        address = item.substr(0, slash);
        bits = item.substr(slash + 1);
    } else if (const std::size_t colon = item.find(':'); item.find(':', colon + 1) == std::string_view::npos) {
        address = item.substr(0, colon);  // a name or IPv4 address, less its port
    }
    Entry entry;
    entry.bits = AddressBytes(address);
    entry.prefix = static_cast<int>(entry.bits.size() * 8);
    if (entry.bits.empty()) {
        entry.name = LowerCase(WithoutDots(address));
        if (entry.name.empty() || bits) return std::nullopt;
        return entry;
    }
    if (!bits) return entry;
    int prefix = -1;
    const char* last = bits->data() + bits->size();
    const auto [end, error] = std::from_chars(bits->data(), last, prefix);
    if (bits->empty() || error != std::errc() || end != last || prefix < 0 || prefix > entry.prefix)
        return std::nullopt;
    entry.prefix = prefix;
    return entry;
}

bool NoProxyList::Covers(std::string_view host) const {
    if (m_all) return true;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.ends_with('.')) host.remove_suffix(1);
    const std::string name = LowerCase(host);
    const std::vector<unsigned char> address = AddressBytes(host);
    for (const Entry& entry : m_entries) {
        if (Matches(entry, name, address)) return true;
    }
    return false;
}

bool NoProxyList::Matches(const Entry& entry, std::string_view name, const std::vector<unsigned char>& address) {
    if (!entry.bits.empty()) return PrefixMatches(entry.bits, address, entry.prefix);
    if (!address.empty()) return name == entry.name;
    return name == entry.name || (name.size() > entry.name.size() && name.ends_with(entry.name) &&
                                  name[name.size() - entry.name.size() - 1] == '.');
}

}  // namespace morvane
