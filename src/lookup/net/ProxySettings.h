#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lookup/net/NoProxyList.h"
#include "lookup/net/ProxyAddress.h"

namespace morvane {

// Which proxy serves which address, as curl decides it. Empty by default: every host direct.
//
//   ProxySettings s = ProxySettings::FromEnvironment();   // http_proxy=http://127.0.0.1:3128
//   s.For("http", "shop.test") -> {"127.0.0.1", "3128", ...};  s.For("https", "shop.test") -> none
class ProxySettings {
public:
    // Reads a variable; null where it is unset.
    using Environment = std::function<const char*(const char*)>;

    // The variables as curl reads them. For http addresses "http_proxy" (lower case only: a web
    // server sets HTTP_PROXY for its scripts from a request header), for https "https_proxy", then
    // "HTTPS_PROXY"; where that one is unset, "all_proxy", then "ALL_PROXY". The first variable
    // that is set decides, an empty one meaning no proxy. "no_proxy", then "NO_PROXY", lists the
    // hosts reached directly (NoProxyList). Addresses are checked only when used (For).
    [[nodiscard]] static ProxySettings FromEnvironment(const Environment& getenv = DefaultEnvironment());
    [[nodiscard]] static Environment DefaultEnvironment();

    // One proxy address for both schemes (empty: none at all), as curl's --proxy sets it; where it
    // came from is named in messages about it.
    void SetProxy(std::string address, std::string origin);
    void SetNoProxy(std::string_view list);

    // The proxy for a request to `host` over `scheme` (http or https, any case), none where it goes
    // direct: no proxy set for the scheme, or `host` in the no-proxy list. Throws ProxyAddressError
    // naming the variable or option where the proxy address that applies cannot be used.
    [[nodiscard]] std::optional<ProxyServer> For(std::string_view scheme, std::string_view host) const;

private:
    struct Source {
        std::string address;  // empty: none
        std::string origin;   // "http_proxy", "--proxy", ...
    };
    Source m_http, m_https;
    NoProxyList m_noProxy;
};

}  // namespace morvane
