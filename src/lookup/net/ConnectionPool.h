#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class HttpConnection;

// Where a kept connection leads. Equal keys may share connections. `Proxy` names the proxy a
// connection goes through (empty: none), so that one through a proxy never serves a direct
// request nor one through another proxy.
struct ConnectionKey {
    std::string Scheme;  // lower case
    std::string Host;    // the ASCII (IDNA) form, lower case
    std::uint16_t Port = 0;
    std::string Proxy;

    friend bool operator==(const ConnectionKey&, const ConnectionKey&) = default;
};

// The key of a direct connection: scheme and host compared without regard to ASCII case.
[[nodiscard]] ConnectionKey DirectKey(std::string_view scheme, std::string_view asciiHost, std::uint16_t port);

struct PoolLimits {
    std::size_t PerKey = 6;                    // idle connections to one scheme, host and port
    std::size_t Total = 16;                    // idle connections in all
    std::chrono::milliseconds MaxIdle{60000};  // unused for longer, a connection is closed
};

// The idle connections of one or more HTTP clients, kept for reuse. A connection is put back
// after its response has been read whole; past a limit the least recently used one (of that
// key, then of all) is closed; one unused for MaxIdle is closed when the pool is next used.
// Take hands connections out as they were put, most recent first: the caller checks each
// (HttpConnection::IsUsable) before it sends on it. Safe to share between threads.
//
//   pool.Put(key, std::move(connection));
//   while (auto kept = pool.Take(key)) if (kept->IsUsable()) return kept;
class ConnectionPool {
public:
    using Clock = std::chrono::steady_clock;

    // `now` is the clock that ages the connections (a test's own, to age them without waiting).
    explicit ConnectionPool(PoolLimits limits = {}, std::function<Clock::time_point()> now = Clock::now);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The most recently put connection for `key` that has not been idle too long; null when none.
    [[nodiscard]] std::unique_ptr<HttpConnection> Take(const ConnectionKey& key);
    // Keeps `connection` (open, its last response read whole) for `key`.
    void Put(const ConnectionKey& key, std::unique_ptr<HttpConnection> connection);
    // Connections kept now, for `key` and in all (those idle too long count until the next use).
    [[nodiscard]] std::size_t Count(const ConnectionKey& key) const;
    [[nodiscard]] std::size_t Count() const;

private:
    struct Entry {
        ConnectionKey key;
        std::unique_ptr<HttpConnection> connection;
        Clock::time_point since;
    };
    using Closing = std::vector<std::unique_ptr<HttpConnection>>;  // closed once the lock is let go
    [[nodiscard]] std::size_t CountLocked(const ConnectionKey& key) const;
    void DropIdle(Clock::time_point now, Closing& closing);
    void DropOldest(const ConnectionKey* key, Closing& closing);

    PoolLimits m_limits;
    std::function<Clock::time_point()> m_now;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;  // least recently put first
};

}  // namespace morvane
