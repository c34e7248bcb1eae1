/*
 * Holds cookies up to a fixed number and builds the request header from those that fit a host,
 * directory and connection. Store and DropExpired are given the time, but HeaderFor is not and
 * does not test expiry, so a caller that wants expired cookies left out calls DropExpired first.
 */
#include "lookup/CookieStore.h"

#include <algorithm>

#include "lookup/HttpText.h"

namespace morvane {
namespace {

// A cookie without an expiry time never expires here; one that expires exactly now already has.
[[nodiscard]] bool IsExpired(const Cookie& cookie, std::chrono::sys_seconds now) {
    return cookie.Expires && *cookie.Expires <= now;
}

}  // namespace

void CookieStore::Store(Cookie cookie, std::chrono::sys_seconds now) {
    const auto same = std::ranges::find_if(m_cookies, [&](const Entry& e) {
        return e.cookie.Name == cookie.Name && e.cookie.Domain == cookie.Domain && e.cookie.Path == cookie.Path;
    });
    // An expired cookie is not stored but removes its stored namesake, which is how a server
    // deletes one.
    if (IsExpired(cookie, now)) {
        if (same != m_cookies.end()) m_cookies.erase(same);
        return;
    }
    if (same != m_cookies.end()) {
        // The entry keeps its age, and so its place in the header order and in line for eviction.
        same->cookie = std::move(cookie);
        return;
    }
    if (m_cookies.size() >= kMaxCookies) {
        // The lowest age marks the entry added first, which makes room for the new one.
        m_cookies.erase(std::ranges::min_element(m_cookies, {}, &Entry::age));
    }
    m_cookies.push_back({std::move(cookie), m_nextAge++});
}

void CookieStore::DropExpired(std::chrono::sys_seconds now) {
    std::erase_if(m_cookies, [now](const Entry& e) { return IsExpired(e.cookie, now); });
}

std::string CookieStore::HeaderFor(std::string_view host, std::string_view directory, bool secureConnection) const {
    std::vector<const Entry*> matching;
    for (const Entry& e : m_cookies) {
        const Cookie& c = e.cookie;
        const bool domainOk = c.HostOnly ? EqualsIgnoringCase(host, c.Domain) : DomainMatches(host, c.Domain);
        if (domainOk && PathMatches(directory, c.Path) && (!c.Secure || secureConnection) && !c.Value.empty())
            matching.push_back(&e);
    }
    // Longer paths go first, and among equal lengths the older entry: "/a/b" comes before "/a".
    std::ranges::stable_sort(matching, [](const Entry* a, const Entry* b) {
        if (a->cookie.Path.size() != b->cookie.Path.size()) return a->cookie.Path.size() > b->cookie.Path.size();
        return a->age < b->age;
    });
    std::string header;
    for (const Entry* e : matching) {
        if (!header.empty()) header += "; ";
        header += e->cookie.Name + '=' + e->cookie.Value;
    }
    return header;
}

}  // namespace morvane
