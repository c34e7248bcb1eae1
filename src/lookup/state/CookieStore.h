#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/state/Cookie.h"

namespace morvane {

// The client's in-memory cookies. A cookie replaces a stored one of the same name, domain and
// path (keeping its age); an already expired one only deletes. As browsers keep them, at most
// kMaxCookiesPerDomain share a domain and kMaxCookies are held in all: a new cookie beyond either
// drops the oldest of its domain, or of all, so no answer can make the store, or the Cookie header,
// grow without bound.
class CookieStore {
public:
    static constexpr std::size_t kMaxCookies = 3000;
    static constexpr std::size_t kMaxCookiesPerDomain = 180;

    // Stores a cookie that a response over a secure connection (`secureOrigin`) or a plain one
    // set. As RFC 6265bis section 5.7 says, a plain response can neither set a Secure cookie nor
    // set, replace or delete a cookie whose name a stored Secure cookie has, where either domain
    // domain-matches the other and the new path path-matches the stored one.
    void Store(Cookie cookie, std::chrono::sys_seconds now, bool secureOrigin = false);
    void DropExpired(std::chrono::sys_seconds now);

    // The "Cookie" header value for a request to `host` for `requestPath` (the whole path, no
    // query): the cookies that match by RFC 6265 section 5.4 and have a value, as "name=value"
    // joined by "; ", longer paths first, then older first. Cookies marked secure only go with a
    // request over a secure connection. Empty when none matches.
    [[nodiscard]] std::string HeaderFor(std::string_view host, std::string_view requestPath,
                                        bool secureConnection = false) const;

    [[nodiscard]] std::size_t Size() const { return m_cookies.size(); }

private:
    [[nodiscard]] bool ShadowsASecureCookie(const Cookie& cookie) const;
    void MakeRoomFor(const Cookie& cookie);

    struct Entry {
        Cookie cookie;
        std::uint64_t age;  // order of first storing
    };
    std::vector<Entry> m_cookies;
    std::uint64_t m_nextAge = 0;
};

}  // namespace morvane
