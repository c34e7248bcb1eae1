#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

class NameCache;
class TlsContext;

// One client connection, plain TCP or TLS, with a blocking interface whose every step waits at
// most until a limit: Asio's asynchronous operations run against a steady timer. A step that
// reaches its limit closes the connection and throws DeadlineError; failures to resolve or
// connect throw FetchError, a failed handshake (or a missing TLS module) TlsError.
//
// Names are resolved through a NameCache, addresses tried as ConnectAttempts tries them. TLS
// comes from a TlsContext, whose client keeps the trust set-up and each host's session, so a
// second connection to a host resumes its session, whichever transport made the first.
//
//   Transport transport(names, tls);
//   transport.SetLimits(30s, steady_clock::now() + 120s);
//   transport.Open("example.test", "example.test", "443", true);
class Transport {
public:
    enum class ReadEnd { Data, End, Broken };

    Transport(std::shared_ptr<NameCache> names, std::shared_ptr<TlsContext> tls);
    ~Transport();  // never waits: a name lookup still running is abandoned
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // From now on each step (resolving, connecting, the handshake, one read, one write) may wait
    // at most `idle` (zero: no limit), and none may go on past `end` (none: no limit).
    void SetLimits(std::chrono::milliseconds idle, std::optional<std::chrono::steady_clock::time_point> end);

    // Connects to `name` (bare: an IPv6 literal without brackets) on the numeric `port`, with TLS
    // when `secure`, verified against `name`. `label` names the peer in messages.
    void Open(const std::string& name, const std::string& label, const std::string& port, bool secure);
    void Close();
    [[nodiscard]] bool IsOpen() const;
    // Open, and nothing unread waits on it: no application data and no close, whether in the TLS
    // layer or on the socket. TLS handshake messages that came after the handshake are handled.
    [[nodiscard]] bool IsQuiet() const;

    // Reads what is there, at least one byte: `end` says Data, End (a clean end of the
    // connection: no bytes) or Broken (an error: no bytes).
    std::size_t ReadSome(char* data, std::size_t size, ReadEnd& end);
    // Writes all of `bytes`; false when the connection broke.
    bool Write(std::string_view bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace morvane
