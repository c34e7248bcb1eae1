/*
 * Holds TLS sessions for reuse, at most one per key, with both methods under one mutex. Keep takes
 * over the caller's reference and appends, so the front entry is the oldest; Take returns an
 * owning pointer, or null when there is nothing to resume.
 */
#include "lookup/tls/SessionCache.h"

#include <algorithm>

namespace morvane::tls {

void SessionCache::Keep(const std::string& key, SSL_SESSION* session) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry& e) { return e.key == key; });
    if (m_entries.size() >= kCapacity) m_entries.erase(m_entries.begin());
    m_entries.push_back({key, {session, SSL_SESSION_free}});
}

std::unique_ptr<SSL_SESSION, void (*)(SSL_SESSION*)> SessionCache::Take(const std::string& key) {
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
    if (found == m_entries.end()) return {nullptr, SSL_SESSION_free};
    if (SSL_SESSION_is_resumable(found->session.get()) != 1) {
        m_entries.erase(found);
        return {nullptr, SSL_SESSION_free};
    }
    // A TLS 1.2 session stays valid after a resumption, which brings no new one; a TLS 1.3
    // ticket is used once.
    if (SSL_SESSION_get_protocol_version(found->session.get()) != TLS1_3_VERSION) {
        // The cache and the returned pointer each free one reference, so the shared session needs
        // a second.
        SSL_SESSION_up_ref(found->session.get());
        return {found->session.get(), SSL_SESSION_free};
    }
    // Moved out before the erase, which would otherwise free the session.
    auto session = std::move(found->session);
    m_entries.erase(found);
    return session;
}

}  // namespace morvane::tls
