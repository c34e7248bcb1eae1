#include "lookup/net/ProxySettings.h"

#include <cstdlib>
#include <initializer_list>

#include "lookup/HttpText.h"

namespace morvane {
namespace {

// The first of `names` that is set, and its value; none where none is.
std::optional<std::pair<std::string, std::string>> FirstSet(const ProxySettings::Environment& getenv,
                                                            std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (const char* value = getenv(name)) return std::pair<std::string, std::string>(name, value);
    }
    return std::nullopt;
}

}  // namespace

ProxySettings::Environment ProxySettings::DefaultEnvironment() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

ProxySettings ProxySettings::FromEnvironment(const Environment& getenv) {
    ProxySettings settings;
    const auto read = [&](Source& source, std::initializer_list<const char*> names) {
        if (auto found = FirstSet(getenv, names)) source = Source{std::move(found->second), std::move(found->first)};
    };
    read(settings.m_http, {"http_proxy", "all_proxy", "ALL_PROXY"});
    read(settings.m_https, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    if (auto list = FirstSet(getenv, {"no_proxy", "NO_PROXY"})) settings.SetNoProxy(list->second);
    return settings;
}

void ProxySettings::SetProxy(std::string address, std::string origin) {
    m_http = Source{address, origin};
    m_https = Source{std::move(address), std::move(origin)};
}

void ProxySettings::SetNoProxy(std::string_view list) { m_noProxy = NoProxyList(list); }

std::optional<ProxyServer> ProxySettings::For(std::string_view scheme, std::string_view host) const {
    const Source& source = EqualsIgnoringCase(scheme, "https") ? m_https : m_http;
    if (source.address.empty() || m_noProxy.Covers(host)) return std::nullopt;
    try {
        return ParseProxyAddress(source.address);
    } catch (const ProxyAddressError& e) {
        throw ProxyAddressError(source.origin + ": " + e.what());
    }
}

}  // namespace morvane
