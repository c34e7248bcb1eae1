#include "lookup/state/Cookie.h"

#include <algorithm>
#include <charconv>

#include "lookup/state/CookieDate.h"
#include "lookup/HttpText.h"

namespace morvane {
namespace {

[[nodiscard]] std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

[[nodiscard]] bool HasControlByte(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

[[nodiscard]] bool LooksLikeIpAddress(std::string_view host) {
    if (host.starts_with('[')) return true;
    return !host.empty() && std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

[[nodiscard]] std::string DefaultPath(std::string_view directory) {
    if (!directory.starts_with('/') || directory.size() <= 1) return "/";
    return std::string(directory.substr(0, directory.size() - 1));
}

// Max-Age: an optional "-" and digits; huge values are capped at about a hundred years.
[[nodiscard]] std::optional<std::chrono::sys_seconds> MaxAgeExpiry(std::string_view value,
                                                                   std::chrono::sys_seconds now) {
    const bool negative = value.starts_with('-');
    const std::string_view digits = negative ? value.substr(1) : value;
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    constexpr long long kCap = 100LL * 366 * 24 * 3600;
    long long seconds = kCap;
    if (digits.size() < 12) std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (negative || seconds == 0) return std::chrono::sys_seconds::min();
    return now + std::chrono::seconds(std::min(seconds, kCap));
}

struct Attributes {
    std::optional<std::chrono::sys_seconds> expires, maxAge;
    std::optional<std::string> domain, path;
    bool secure = false;
};

void ReadAttribute(std::string_view name, std::string_view value, std::chrono::sys_seconds now, Attributes& out) {
    if (EqualsIgnoringCase(name, "Expires")) {
        if (auto date = ParseCookieDate(value)) out.expires = date;
    } else if (EqualsIgnoringCase(name, "Max-Age")) {
        if (auto expiry = MaxAgeExpiry(value, now)) out.maxAge = expiry;
    } else if (EqualsIgnoringCase(name, "Domain")) {
        if (!value.empty()) out.domain = LowerCase(value.starts_with('.') ? value.substr(1) : value);
    } else if (EqualsIgnoringCase(name, "Path")) {
        out.path = std::string(value);
    } else if (EqualsIgnoringCase(name, "Secure")) {
        out.secure = true;
    }
}

Attributes ReadAttributes(std::string_view text, std::chrono::sys_seconds now) {
    Attributes attributes;
    while (!text.empty()) {
        const std::size_t semicolon = text.find(';');
        const std::string_view item = text.substr(0, semicolon);
        const std::size_t equals = item.find('=');
        ReadAttribute(TrimBlanks(item.substr(0, equals)),
                      equals == std::string_view::npos ? std::string_view() : TrimBlanks(item.substr(equals + 1)), now,
                      attributes);
        if (semicolon == std::string_view::npos) break;
        text.remove_prefix(semicolon + 1);
    }
    return attributes;
}

}  // namespace

bool DomainMatches(std::string_view host, std::string_view domain) {
    if (EqualsIgnoringCase(host, domain)) return true;
    return host.size() > domain.size() + 1 && !domain.empty() && host[host.size() - domain.size() - 1] == '.' &&
           EqualsIgnoringCase(host.substr(host.size() - domain.size()), domain) && !LooksLikeIpAddress(host);
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (!requestPath.starts_with('/')) requestPath = "/";
    if (!requestPath.starts_with(cookiePath)) return false;
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') ||
           requestPath[cookiePath.size()] == '/';
}

std::optional<Cookie> ParseSetCookie(std::string_view header, std::string_view requestHost,
                                     std::string_view requestDirectory, std::chrono::sys_seconds now) {
    if (HasControlByte(header)) return std::nullopt;
    const std::size_t semicolon = header.find(';');
    const std::string_view pair = header.substr(0, semicolon);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    Cookie cookie;
    cookie.Name = TrimBlanks(pair.substr(0, equals));
    cookie.Value = TrimBlanks(pair.substr(equals + 1));
    if (cookie.Name.empty()) return std::nullopt;
    const Attributes attributes =
        ReadAttributes(semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1), now);
    cookie.Expires = attributes.maxAge ? attributes.maxAge : attributes.expires;
    if (attributes.domain) {
        if (!DomainMatches(requestHost, *attributes.domain)) return std::nullopt;
        cookie.Domain = *attributes.domain;
        cookie.HostOnly = false;
    } else {
        cookie.Domain = LowerCase(requestHost);
    }
    const bool goodPath = attributes.path && attributes.path->starts_with('/');
    cookie.Path = goodPath ? *attributes.path : DefaultPath(requestDirectory);
    cookie.Secure = attributes.secure;
    return cookie;
}

}  // namespace morvane
