#include "lookup/tls/SessionCache.h"

#include <algorithm>

namespace morvane::tls {

void SessionCache::Keep(const std::string& key, SSL_SESSION* session) {
    std::erase_if(m_entries, [&](const Entry& e) { return e.key == key; });
    if (m_entries.size() >= kCapacity) m_entries.erase(m_entries.begin());
    m_entries.push_back({key, {session, SSL_SESSION_free}});
}

std::unique_ptr<SSL_SESSION, void (*)(SSL_SESSION*)> SessionCache::Take(const std::string& key) {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
    if (found == m_entries.end()) return {nullptr, SSL_SESSION_free};
    auto session = std::move(found->session);
    m_entries.erase(found);
    if (SSL_SESSION_is_resumable(session.get()) != 1) session.reset();
    return session;
}

}  // namespace morvane::tls
