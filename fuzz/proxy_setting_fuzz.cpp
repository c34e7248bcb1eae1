// Reads arbitrary bytes as a proxy address and as a no_proxy list, as they come from the
// environment or the command line; checks what a parsed proxy promises (a host, a port of 1 to
// 65535 without leading zeros, nothing a request line or header could be split on) and that a
// list answers for any host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lookup/net/NoProxyList.h"
#include "lookup/net/ProxyAddress.h"

namespace {

bool Unsendable(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) return true;
    }
    return false;
}

void CheckProxy(std::string_view text) {
    morvane::ProxyServer proxy;
    try {
        proxy = morvane::ParseProxyAddress(text);
    } catch (const morvane::ProxyAddressError&) {
        return;
    }
    if (proxy.Host.empty() || Unsendable(proxy.Host)) std::abort();
    if (proxy.Port.empty() || proxy.Port.size() > 5 || proxy.Port[0] == '0') std::abort();
    for (const char c : proxy.Port) {
        if (c < '0' || c > '9') std::abort();
    }
    if (std::stoi(proxy.Port) > 65535) std::abort();
    if (!proxy.HasCredentials && !(proxy.UserName.empty() && proxy.Password.empty())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckProxy(text);
    const morvane::NoProxyList list(text);
    for (const std::string_view host : {"shop.test", "a.shop.test", "127.0.0.1", "[::1]", "[fe80::1]", "10.1.2.3", ""})
        (void)list.Covers(host);
    // The first line as the list, the rest as a host.
    const std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos) (void)morvane::NoProxyList(text.substr(0, lf)).Covers(text.substr(lf + 1));
    return 0;
}
