#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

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

// Parses the value of one "Set-cookie" or "Set-cookie2" header received from `requestHost` for a
// request in `requestDirectory`, by the published cookie rules:
//  - "name=value" comes first; without "=", with an empty name, or with a control byte anywhere
//    (horizontal tab apart) the header is ignored;
//  - "Max-Age" wins over "Expires"; a Max-Age of 0 or less, or a past date, gives a cookie that is
//    already expired (it deletes a stored one of the same name, domain and path);
//  - "Domain" must domain-match the request's host, else the header is ignored; without it the
//    cookie takes the request's host and is host-only;
//  - "Path" not beginning with "/" is replaced by the default: the request's directory without
//    its last "/" ("/" for the root);
//  - "Secure" marks it secure; other attributes are ignored.
// Set-cookie2 is read by the same rules, as one cookie per header.
//
//   ParseSetCookie("id=7; Path=/a", "h", "/x/", now) -> {id, 7, h, /a, host-only}
[[nodiscard]] std::optional<Cookie> ParseSetCookie(std::string_view header, std::string_view requestHost,
                                                   std::string_view requestDirectory, std::chrono::sys_seconds now);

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
