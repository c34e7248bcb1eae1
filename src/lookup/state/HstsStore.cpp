/*
 * Reads the HSTS header into a policy and keeps one entry per host with its expiry time. Note
 * parses the header, then replaces, deletes or adds the entry; Applies searches the entries for
 * the host or a noted parent domain. Names are stored in lower case, and both methods strip a
 * final dot before they compare. Applies passes over expired entries, which stay until Note
 * replaces or evicts them.
 */
#include "lookup/state/HstsStore.h"

#include <algorithm>

#include "lookup/HttpText.h"

namespace morvane {
namespace {

constexpr std::chrono::seconds kMaxAgeCap{100LL * 366 * 24 * 3600};

// Section 8.1.1: an IPv4 address (digits and dots) or an IPv6 one (in brackets).
[[nodiscard]] bool IsIpAddress(std::string_view host) {
    if (host.starts_with('[')) return true;
    return !host.empty() && std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// "host." names the same host as "host" (the certificate check agrees), so one final dot goes.
[[nodiscard]] std::string_view WithoutFinalDot(std::string_view host) {
    if (host.ends_with('.')) host.remove_suffix(1);
    return host;
}

[[nodiscard]] std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

[[nodiscard]] std::optional<std::chrono::seconds> ReadMaxAge(std::string_view digits) {
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::chrono::seconds age{0};
    for (const char c : digits) {
        // Capping after each digit keeps the running value at no more than about ten times the
        // cap, so a long row of digits cannot overflow.
        age = std::min(age * 10 + std::chrono::seconds(c - '0'), kMaxAgeCap);
    }
    return age;
}

}  // namespace

std::optional<HstsPolicy> ParseHstsPolicy(std::string_view value) {
    HstsPolicy policy;
    bool haveMaxAge = false;
    bool haveSubDomains = false;
    while (!value.empty()) {
        const std::size_t semicolon = value.find(';');
        const std::string_view directive = TrimBlanks(value.substr(0, semicolon));
        value.remove_prefix(semicolon == std::string_view::npos ? value.size() : semicolon + 1);
        const std::size_t equals = directive.find('=');
        const std::string_view name = TrimBlanks(directive.substr(0, equals));
        if (EqualsIgnoringCase(name, "max-age")) {
            // Without "=" the position is npos, and npos + 1 wraps to 0, which would read the name
            // itself as the value.
            const auto age = equals == std::string_view::npos
                                 ? std::nullopt
                                 : ReadMaxAge(Unquoted(TrimBlanks(directive.substr(equals + 1))));
            if (haveMaxAge || !age) return std::nullopt;
            haveMaxAge = true;
            policy.MaxAge = *age;
        } else if (EqualsIgnoringCase(name, "includeSubDomains")) {
            if (haveSubDomains) return std::nullopt;
            haveSubDomains = policy.IncludeSubDomains = true;
        }
    }
    if (!haveMaxAge) return std::nullopt;
    return policy;
}

void HstsStore::Note(std::string_view host, std::string_view value, std::chrono::sys_seconds now) {
    const std::optional<HstsPolicy> policy = ParseHstsPolicy(value);
    host = WithoutFinalDot(host);
    if (!policy || host.empty() || IsIpAddress(host)) return;
    const std::string name = LowerCase(host);
    // Reached only with a readable policy, so a malformed header leaves the old entry in force.
    // Erasing before the size check lets a known host renew in a full store without pushing
    // another out.
    std::erase_if(m_entries, [&](const Entry& e) { return e.host == name; });
    if (policy->MaxAge.count() == 0) return;
    if (m_entries.size() >= kMaxHosts) m_entries.erase(std::ranges::min_element(m_entries, {}, &Entry::expires));
    m_entries.push_back({name, now + policy->MaxAge, policy->IncludeSubDomains});
}

bool HstsStore::Applies(std::string_view host, std::chrono::sys_seconds now) const {
    host = WithoutFinalDot(host);
    return std::ranges::any_of(m_entries, [&](const Entry& e) {
        if (e.expires <= now) return false;
        if (EqualsIgnoringCase(host, e.host)) return true;
        // With "example.com" noted (11 characters), "a.example.com" (13) has a dot at index 1 and
        // matches; "badexample.com" (14) has "d" at index 2 and does not. The length test keeps
        // the index in range.
        return e.includeSubDomains && host.size() > e.host.size() + 1 && host[host.size() - e.host.size() - 1] == '.' &&
               EqualsIgnoringCase(host.substr(host.size() - e.host.size()), e.host);
    });
}

}  // namespace morvane
