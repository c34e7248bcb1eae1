/*
 * Keeps cookies in one vector whose order is their age: Store appends new ones with a growing
 * number and overwrites known ones in place, so MakeRoomFor can take the first match as the
 * oldest. HeaderFor does not look at expiry, so DropExpired has to run before it for stale cookies
 * to stay out of the header.
 */
#include "lookup/state/CookieStore.h"

#include <algorithm>

#include "lookup/HttpText.h"

namespace morvane {
namespace {

[[nodiscard]] bool IsExpired(const Cookie& cookie, std::chrono::sys_seconds now) {
    return cookie.Expires && *cookie.Expires <= now;
}

}  // namespace

// RFC 6265bis section 5.7, the storage model's step for a cookie from a non-secure origin.
bool CookieStore::ShadowsASecureCookie(const Cookie& cookie) const {
    // Domains are compared both ways but paths one way: a stored Secure cookie for /login blocks a
    // new one for /login/en, not one for /.
    return std::ranges::any_of(m_cookies, [&](const Entry& e) {
        const Cookie& stored = e.cookie;
        return stored.Secure && stored.Name == cookie.Name &&
               (DomainMatches(stored.Domain, cookie.Domain) || DomainMatches(cookie.Domain, stored.Domain)) &&
               PathMatches(cookie.Path, stored.Path);
    });
}

void CookieStore::Store(Cookie cookie, std::chrono::sys_seconds now, bool secureOrigin) {
    // This comes before the expiry branch, since an expired cookie from a plain response could
    // otherwise delete a Secure one.
    if (!secureOrigin && (cookie.Secure || ShadowsASecureCookie(cookie))) return;
    const auto same = std::ranges::find_if(m_cookies, [&](const Entry& e) {
        return e.cookie.Name == cookie.Name && e.cookie.Domain == cookie.Domain && e.cookie.Path == cookie.Path;
    });
    // Handled before MakeRoomFor, so a cookie that only deletes pushes no other out.
    if (IsExpired(cookie, now)) {
        if (same != m_cookies.end()) m_cookies.erase(same);
        return;
    }
    if (same != m_cookies.end()) {
        same->cookie = std::move(cookie);
        return;
    }
    MakeRoomFor(cookie);
    m_cookies.push_back({std::move(cookie), m_nextAge++});
}

// Drops the oldest cookie of the new one's domain where that domain is full, else the oldest of
// all where the store is full. The store is in order of age.
void CookieStore::MakeRoomFor(const Cookie& cookie) {
    const auto sameDomain = [&](const Entry& e) { return e.cookie.Domain == cookie.Domain; };
    // One removal is enough, as Store adds at most one cookie per call: 180 drop to 179 and the
    // new one makes 180 again. It also frees a place in the whole store, hence the else.
    if (static_cast<std::size_t>(std::ranges::count_if(m_cookies, sameDomain)) >= kMaxCookiesPerDomain) {
        m_cookies.erase(std::ranges::find_if(m_cookies, sameDomain));
    } else if (m_cookies.size() >= kMaxCookies) {
        m_cookies.erase(m_cookies.begin());
    }
}

void CookieStore::DropExpired(std::chrono::sys_seconds now) {
    std::erase_if(m_cookies, [now](const Entry& e) { return IsExpired(e.cookie, now); });
}

std::string CookieStore::HeaderFor(std::string_view host, std::string_view requestPath, bool secureConnection) const {
    std::vector<const Entry*> matching;
    for (const Entry& e : m_cookies) {
        const Cookie& c = e.cookie;
        const bool domainOk = c.HostOnly ? EqualsIgnoringCase(host, c.Domain) : DomainMatches(host, c.Domain);
        if (domainOk && PathMatches(requestPath, c.Path) && (!c.Secure || secureConnection) && !c.Value.empty())
            matching.push_back(&e);
    }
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
