/*
 * Reads one cookie header into a Cookie or a reason for ignoring it, and decides which hosts and
 * paths a cookie matches. ReadSetCookie splits off name and value, collects the attributes and
 * only then weighs them, since one may overrule another whatever their order. The request's host
 * goes in as the provisional domain, and ApplyDomainAttribute keeps, replaces or empties it; an
 * empty domain is the sign of a refusal. The functions keep no state, and the current time comes
 * from the caller.
 */
#include "lookup/state/Cookie.h"

#include <algorithm>
#include <charconv>

#include "lookup/HttpText.h"
#include "lookup/state/CookieDate.h"

namespace morvane {
namespace {

[[nodiscard]] bool HasControlByte(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

// A leading "[" marks an IPv6 literal, and digits and dots alone count as an IPv4 one, whatever
// the size of the numbers.
[[nodiscard]] bool LooksLikeIpAddress(std::string_view host) {
    if (host.starts_with('[')) return true;
    return !host.empty() && std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The last character is dropped as the closing "/" of the directory: "/shop/cart/" gives
// "/shop/cart".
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
    // Eleven digits always fit a long long; longer values are not converted and keep the cap of
    // 3162240000 seconds.
    if (digits.size() < 12) std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // The earliest time that can be expressed lies before any request, so the cookie is expired at
    // once.
    if (negative || seconds == 0) return std::chrono::sys_seconds::min();
    return now + std::chrono::seconds(std::min(seconds, kCap));
}

struct Attributes {
    std::optional<std::chrono::sys_seconds> expires, maxAge;
    std::optional<std::string> domain, path;
    bool secure = false;
    bool sameSiteNone = false;
};

void ReadAttribute(std::string_view name, std::string_view value, std::chrono::sys_seconds now, Attributes& out) {
    if (EqualsIgnoringCase(name, "Expires")) {
        // A date that cannot be read leaves an earlier Expires in place; a readable one replaces
        // it.
        if (auto date = ParseCookieDate(value)) out.expires = date;
    } else if (EqualsIgnoringCase(name, "Max-Age")) {
        if (auto expiry = MaxAgeExpiry(value, now)) out.maxAge = expiry;
    } else if (EqualsIgnoringCase(name, "Domain")) {
        if (!value.empty()) out.domain = LowerCase(value.starts_with('.') ? value.substr(1) : value);
    } else if (EqualsIgnoringCase(name, "Path")) {
        // Stored even when it cannot be used, so the last Path counts: after Path=/a, a later
        // Path=b leads to the default path.
        out.path = std::string(value);
    } else if (EqualsIgnoringCase(name, "Secure")) {
        out.secure = true;
    } else if (EqualsIgnoringCase(name, "SameSite")) {
        out.sameSiteNone = EqualsIgnoringCase(value, "None");
    }
}

Attributes ReadAttributes(std::string_view text, std::chrono::sys_seconds now) {
    Attributes attributes;
    // An item without "=" is a name with an empty value, like the second one in "Path=/a; Secure".
    // A semicolon at the very end leaves the text empty, which ends the loop.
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

// RFC 6265 section 5.3 steps 5 and 6, on a cookie whose Domain holds the request's host (lower
// case): the cookie's domain from the Domain attribute, emptied where the attribute is refused.
// Returns the note for the trace.
std::string ApplyDomainAttribute(Cookie& cookie, const std::string& domain, PublicSuffixCheck isPublicSuffix) {
    const std::string host = std::move(cookie.Domain);
    cookie.Domain.clear();
    if (!DomainMatches(host, domain)) return "Domain=" + domain + " does not match the host";
    cookie.Domain = domain;
    cookie.HostOnly = LooksLikeIpAddress(host);  // an address has no subdomains to share with
    if (cookie.HostOnly) return {};
    const SuffixVerdict verdict = isPublicSuffix(domain);
    std::string note;
    if (!verdict.ListMissing.empty()) note = "no public suffix list (" + std::string(verdict.ListMissing) + "), ";
    if (!verdict.PublicSuffix) return note.empty() ? note : note + "Domain=" + domain + " taken";
    // Both are lower case by now, which this plain comparison needs. With co.uk as a public
    // suffix, the host a.co.uk is refused Domain=co.uk, while the host co.uk itself goes on to a
    // host-only cookie.
    if (domain != host) {
        cookie.Domain.clear();
        return note + "Domain=" + domain + " is a public suffix";
    }
    cookie.HostOnly = true;
    return note + "Domain=" + domain + " is a public suffix: a cookie of this host only";
}

}  // namespace

bool DomainMatches(std::string_view host, std::string_view domain) {
    if (EqualsIgnoringCase(host, domain)) return true;
    // For a.shop.test and shop.test, 11 > 10 holds and the character at 11 - 9 - 1 = 1 is the dot;
    // notshop.test has a "t" in that place and fails. The size test comes first because it keeps
    // the index in range.
    return host.size() > domain.size() + 1 && !domain.empty() && host[host.size() - domain.size() - 1] == '.' &&
           EqualsIgnoringCase(host.substr(host.size() - domain.size()), domain) && !LooksLikeIpAddress(host);
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (!requestPath.starts_with('/')) requestPath = "/";
    if (!requestPath.starts_with(cookiePath)) return false;
    // The test for equal length comes first, so that the index after it stays inside the request
    // path. For /go/abc and /go, the character at 3 is the slash that makes them match.
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') ||
           requestPath[cookiePath.size()] == '/';
}

CookieVerdict ReadSetCookie(std::string_view header, std::string_view requestHost, std::string_view requestDirectory,
                            std::chrono::sys_seconds now, PublicSuffixCheck isPublicSuffix) {
    if (HasControlByte(header)) return {std::nullopt, "a control byte"};
    const std::size_t semicolon = header.find(';');
    const std::string_view pair = header.substr(0, semicolon);
    // Only the first "=" splits, so "id=a=b" has the value a=b.
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return {std::nullopt, "no name=value"};
    Cookie cookie;
    cookie.Name = TrimBlanks(pair.substr(0, equals));
    cookie.Value = TrimBlanks(pair.substr(equals + 1));
    if (cookie.Name.empty()) return {std::nullopt, "an empty name"};
    if (cookie.Name.size() + cookie.Value.size() > kMaxCookieNameValueBytes) {
        return {std::nullopt, "name and value longer than 4096 bytes"};
    }
    const Attributes attributes =
        ReadAttributes(semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1), now);
    if (attributes.sameSiteNone && !attributes.secure) return {std::nullopt, "SameSite=None without Secure"};
    cookie.Expires = attributes.maxAge ? attributes.maxAge : attributes.expires;
    cookie.Domain = LowerCase(requestHost);
    std::string note;
    if (attributes.domain) {
        note = ApplyDomainAttribute(cookie, *attributes.domain, isPublicSuffix);
        if (cookie.Domain.empty()) return {std::nullopt, std::move(note)};
    }
    const bool goodPath = attributes.path && attributes.path->starts_with('/');
    cookie.Path = goodPath ? *attributes.path : DefaultPath(requestDirectory);
    cookie.Secure = attributes.secure;
    return {std::move(cookie), std::move(note)};
}

std::optional<Cookie> ParseSetCookie(std::string_view header, std::string_view requestHost,
                                     std::string_view requestDirectory, std::chrono::sys_seconds now,
                                     PublicSuffixCheck isPublicSuffix) {
    return ReadSetCookie(header, requestHost, requestDirectory, now, isPublicSuffix).Stored;
}

}  // namespace morvane
