/*
 * Keeps idle connections in one vector ordered by the time they were put, guarded by m_mutex. Put
 * appends at the back and Take searches from the back, so the newest match is reused and the
 * oldest entries are found at the front. Both first drop entries that have idled too long. Dropped
 * connections are moved into a Closing list, which the public method owns.
 */
#include "lookup/net/ConnectionPool.h"

#include <algorithm>

#include "lookup/HttpText.h"
#include "lookup/net/HttpConnection.h"

namespace morvane {
ConnectionKey DirectKey(std::string_view scheme, std::string_view asciiHost, std::uint16_t port) {
    return {LowerCase(scheme), LowerCase(asciiHost), port, {}};
}

ConnectionPool::ConnectionPool(PoolLimits limits, std::function<Clock::time_point()> now)
    : m_limits(limits), m_now(std::move(now)) {}

ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<HttpConnection> ConnectionPool::Take(const ConnectionKey& key) {
    // Declared before the lock, so it is destroyed after it: connections are closed with the mutex
    // released and other threads need not wait for that.
    Closing closing;
    std::lock_guard lock(m_mutex);
    DropIdle(m_now(), closing);
    const auto found = std::find_if(m_entries.rbegin(), m_entries.rend(), [&](const Entry& e) { return e.key == key; });
    if (found == m_entries.rend()) return nullptr;
    std::unique_ptr<HttpConnection> connection = std::move(found->connection);
    // A reverse iterator's base() points one element past it, so stepping on by one first gives
    // the found entry itself.
    m_entries.erase(std::next(found).base());
    return connection;
}

void ConnectionPool::Put(const ConnectionKey& key, std::unique_ptr<HttpConnection> connection) {
    if (!connection) return;
    Closing closing;
    std::lock_guard lock(m_mutex);
    const Clock::time_point now = m_now();
    DropIdle(now, closing);
    m_entries.push_back({key, std::move(connection), now});
    // One entry was added, so dropping one restores each limit. The key's own limit goes first,
    // which may already bring the total down and spare another key's connection.
    if (CountLocked(key) > m_limits.PerKey) DropOldest(&key, closing);
    if (m_entries.size() > m_limits.Total) DropOldest(nullptr, closing);
}

std::size_t ConnectionPool::Count(const ConnectionKey& key) const {
    std::lock_guard lock(m_mutex);
    return CountLocked(key);
}

std::size_t ConnectionPool::CountLocked(const ConnectionKey& key) const {
    return static_cast<std::size_t>(std::ranges::count_if(m_entries, [&](const Entry& e) { return e.key == key; }));
}

std::size_t ConnectionPool::Count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void ConnectionPool::DropIdle(Clock::time_point now, Closing& closing) {
    std::erase_if(m_entries, [&](Entry& e) {
        // An entry aged exactly MaxIdle is dropped too.
        if (now - e.since < m_limits.MaxIdle) return false;
        closing.push_back(std::move(e.connection));
        return true;
    });
}

// Closes the least recently put connection, of `key` when one is given.
void ConnectionPool::DropOldest(const ConnectionKey* key, Closing& closing) {
    const auto oldest = std::ranges::find_if(m_entries, [&](const Entry& e) { return !key || e.key == *key; });
    if (oldest == m_entries.end()) return;
    closing.push_back(std::move(oldest->connection));
    m_entries.erase(oldest);
}

}  // namespace morvane
