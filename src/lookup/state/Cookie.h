#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lookup/state/PublicSuffix.h"

namespace morvane {

struct Cookie {
    std::string Name;
    std::string Value;
    std::string Domain;  // lower case, without a leading "."
    std::string Path;
    bool HostOnly = true;  // set without a Domain attribute: only ever sent to exactly this host
    bool Secure = false;
    std::optional<std::chrono::sys_seconds> Expires;  // none: lasts as long as the store
};

// The most bytes of name and value together that a cookie may have, as browsers keep them.
inline constexpr std::size_t kMaxCookieNameValueBytes = 4096;

// What became of one "Set-cookie" header.
struct CookieVerdict {
    std::optional<Cookie> Stored;  // none: the header is ignored
    std::string Note;              // for a trace: why it is ignored, or how its domain was decided
};

// Reads the value of one "Set-cookie" or "Set-cookie2" header received from `requestHost` (as it
// went out: ASCII) for a request in `requestDirectory`, by the published cookie rules as browsers
// apply them:
//  - "name=value" comes first; without "=", with an empty name, with a control byte anywhere
//    (horizontal tab apart), or with more than kMaxCookieNameValueBytes of name and value, the
//    header is ignored;
//  - "Max-Age" wins over "Expires"; a Max-Age of 0 or less, or a past date, gives a cookie that is
//    already expired (it deletes a stored one of the same name, domain and path);
//  - "Domain" must domain-match the request's host, else the header is ignored; a Domain that is
//    a public suffix (`isPublicSuffix`) is ignored too, unless it equals the request's host, which
//    then gets a host-only cookie (RFC 6265 section 5.3 step 5); an IP address only ever gets a
//    host-only cookie. Without Domain the cookie takes the request's host and is host-only;
//  - "Path" not beginning with "/" is replaced by the default: the request's directory without
//    its last "/" ("/" for the root);
//  - "Secure" marks it secure; "SameSite=None" without "Secure" is ignored, as browsers ignore
//    it; other attributes are ignored.
// Set-cookie2 is read by the same rules, as one cookie per header. The public suffix check is
// only asked for a Domain attribute that matches a host name.
//
//   ReadSetCookie("id=7; Path=/a", "h", "/x/", now).Stored -> {id, 7, h, /a, host-only}
[[nodiscard]] CookieVerdict ReadSetCookie(std::string_view header, std::string_view requestHost,
                                          std::string_view requestDirectory, std::chrono::sys_seconds now,
                                          PublicSuffixCheck isPublicSuffix = IsPublicSuffix);

// ReadSetCookie's cookie alone.
[[nodiscard]] std::optional<Cookie> ParseSetCookie(std::string_view header, std::string_view requestHost,
                                                   std::string_view requestDirectory, std::chrono::sys_seconds now,
                                                   PublicSuffixCheck isPublicSuffix = IsPublicSuffix);

// RFC 6265 section 5.1.3: whether `host` domain-matches `domain` (both compared without regard to
// case): equal, or ending in "." + domain while not being an IP address.
[[nodiscard]] bool DomainMatches(std::string_view host, std::string_view domain);

// RFC 6265 section 5.1.4: whether `requestPath` (a request's whole path, without its query)
// path-matches `cookiePath`: equal, or the cookie path is a prefix of it that ends at a "/"
// boundary.
//
//   PathMatches("/go/abc", "/go") == true;  PathMatches("/gone", "/go") == false
[[nodiscard]] bool PathMatches(std::string_view requestPath, std::string_view cookiePath);

}  // namespace morvane
