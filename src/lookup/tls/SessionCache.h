#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morvane::tls {

// The latest TLS session of each host and port a client talked to, so that its next connection
// there resumes it: a round trip saved with TLS 1.2, the certificate work with TLS 1.3. Holds at
// most kCapacity hosts (the oldest go first). A TLS 1.3 ticket is handed out once, as TLS 1.3 asks;
// the server sends new ones on the resumed connection. Safe to use from several threads, as the
// connections of clients that share one TLS context do.
class SessionCache {
public:
    static constexpr std::size_t kCapacity = 32;

    // Keeps `session` (taking over its reference) as the one to resume for `key`.
    void Keep(const std::string& key, SSL_SESSION* session);
    // The session to resume for `key`; null when none can be resumed.
    [[nodiscard]] std::unique_ptr<SSL_SESSION, void (*)(SSL_SESSION*)> Take(const std::string& key);

private:
    struct Entry {
        std::string key;
        std::unique_ptr<SSL_SESSION, void (*)(SSL_SESSION*)> session;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;  // oldest first
};

}  // namespace morvane::tls
