#include "lookup/net/ProxyAddress.h"

#include <algorithm>

#include "lookup/HttpText.h"
#include "lookup/address/Address.h"

namespace morvane {
namespace {

constexpr std::string_view kDefaultPort = "1080";

[[nodiscard]] bool IsUnfit(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u >= 0x7F;
}

// Takes "scheme://" off the front; only http is spoken to a proxy.
[[nodiscard]] std::string_view WithoutScheme(std::string_view text) {
    const std::size_t mark = text.find("://");
    if (mark == std::string_view::npos) return text;
    const std::string_view scheme = text.substr(0, mark);
    if (EqualsIgnoringCase(scheme, "http")) return text.substr(mark + 3);
    // Anything before "://" that is no scheme may hold the credentials: it is never shown.
    const bool isScheme = !scheme.empty() && std::ranges::all_of(scheme, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
               c == '.';
    });
    if (!isScheme) throw ProxyAddressError("the proxy address cannot be read");
    throw ProxyAddressError("the proxy's scheme \"" + std::string(scheme) + "\" is not supported (only http)");
}

// Splits "host[:port]" (an IPv6 literal in brackets) into `proxy`.
void ReadHostAndPort(std::string_view hostPort, ProxyServer& proxy) {
    const std::size_t close = hostPort.starts_with('[') ? hostPort.find(']') : 0;
    if (close == std::string_view::npos) throw ProxyAddressError("the proxy's IPv6 address lacks its \"]\"");
    const std::size_t colon = hostPort.find(':', close);
    proxy.Host = std::string(hostPort.substr(0, colon));
    if (proxy.Host.empty() || proxy.Host == "[]") throw ProxyAddressError("the proxy address names no host");
    if (close > 0 && close + 1 != std::min(colon, hostPort.size())) {
        throw ProxyAddressError("bytes after the proxy's IPv6 address");
    }
    const std::string_view port = colon == std::string_view::npos ? kDefaultPort : hostPort.substr(colon + 1);
    const auto value = PortValue(port);
    if (!value) throw ProxyAddressError("the proxy's port is not a number from 1 to 65535");
    proxy.Port = std::to_string(*value);
}

}  // namespace

ProxyServer ParseProxyAddress(std::string_view text) {
    if (std::ranges::any_of(text, IsUnfit)) {
        throw ProxyAddressError("the proxy address holds a blank, a control byte or a non-ASCII byte");
    }
    std::string_view rest = WithoutScheme(text);
    if (rest.ends_with('/')) rest.remove_suffix(1);
    const std::size_t at = rest.rfind('@');
    ProxyServer proxy;
    if (at != std::string_view::npos) {
        const std::string_view credentials = rest.substr(0, at);
        const std::size_t colon = credentials.find(':');
        proxy.UserName = PercentDecode(credentials.substr(0, colon));
        if (colon != std::string_view::npos) proxy.Password = PercentDecode(credentials.substr(colon + 1));
        proxy.HasCredentials = true;
        rest.remove_prefix(at + 1);
    }
    if (rest.find_first_of("/?#") != std::string_view::npos) {
        throw ProxyAddressError("the proxy address has a path; give only host and port");
    }
    ReadHostAndPort(rest, proxy);
    return proxy;
}

}  // namespace morvane
