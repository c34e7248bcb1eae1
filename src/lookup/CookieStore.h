#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/Cookie.h"

namespace morvane {

// The client's in-memory cookies. A cookie replaces a stored one of the same name, domain and
// path (keeping its age); an already expired one only deletes. At most kMaxCookies are held: when
// full, the oldest goes, so no answer can make the store grow without bound.
class CookieStore {
public:
    static constexpr std::size_t kMaxCookies = 3000;

    void Store(Cookie cookie, std::chrono::sys_seconds now);
    void DropExpired(std::chrono::sys_seconds now);

    // The "Cookie" header value for a request to `host` in `directory`: the matching cookies
    // that have a value, as "name=value" joined by "; ", longer paths first, then older first.
    // Cookies marked secure only go with a request over a secure connection. Empty when none
    // matches.
    [[nodiscard]] std::string HeaderFor(std::string_view host, std::string_view directory,
                                        bool secureConnection = false) const;

    [[nodiscard]] std::size_t Size() const { return m_cookies.size(); }

private:
    struct Entry {
        Cookie cookie;
        std::uint64_t age;  // order of first storing
    };
    std::vector<Entry> m_cookies;
    std::uint64_t m_nextAge = 0;
};

}  // namespace morvane
