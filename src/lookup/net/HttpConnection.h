#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/net/Transport.h"

namespace morvane {

class NameCache;
class TlsContext;
struct ProxyServer;

// One blocking connection, plain TCP or TLS, with a fixed receive buffer. Lines and bodies are
// read through the buffer, so a connection holds kBufferSize bytes whatever the server sends.
// Failures of resolving and connecting throw FetchError (TlsError for the handshake); a step that
// reaches a limit (SetLimits) throws DeadlineError from any call that waits.
class HttpConnection {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    enum class LineStatus { Ok, TooLong, Closed };

    // A connection with a name cache and TLS context of its own.
    HttpConnection();
    // One that resolves through `names` and makes its TLS channels from `tls`, shared with others.
    HttpConnection(std::shared_ptr<NameCache> names, std::shared_ptr<TlsContext> tls);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // See Transport::SetLimits: the limits of every later call that waits.
    void SetLimits(std::chrono::milliseconds idle, std::optional<std::chrono::steady_clock::time_point> end);

    // Resolves `host` (IPv6 literals in brackets) and connects to the first address that answers,
    // then makes a verified TLS connection when `secure`. `port` is a number as text.
    void Open(std::string_view host, std::string_view port, bool secure);
    // Connects to `proxy` for requests in absolute form: the connection serves any http host.
    // Failures to resolve or reach it throw FetchError with FailureCause::ProxyConnection.
    void OpenToProxy(const ProxyServer& proxy);
    // Connects to `proxy`, asks it for a tunnel to `host` and `port` (AskForTunnel) and makes a
    // verified TLS connection with `host` through it.
    void OpenTunnel(const ProxyServer& proxy, std::string_view host, std::string_view port);
    void Close();
    // `via`: the label of the proxy the connection goes through, empty for none. A connection to a
    // proxy for absolute-form requests is open to host "" and port "".
    [[nodiscard]] bool IsOpenTo(std::string_view host, std::string_view port, bool secure,
                                std::string_view via = {}) const;
    // Open, nothing buffered, and the peer has neither closed it nor sent anything unasked.
    [[nodiscard]] bool IsUsable() const;

    void Write(std::string_view bytes);  // also starts counting received bytes anew
    [[nodiscard]] bool ReceivedAny() const { return m_receivedSinceWrite > 0; }

    // Reads one line, handing it back without its LF or CR LF ending; valid until the next read.
    // TooLong when it is longer than `maxLength` bytes; Closed when the connection ends (or breaks)
    // first.
    LineStatus ReadLine(std::string_view& line, std::size_t maxLength);
    // Reads and drops exactly `count` bytes; false when the connection ends first.
    bool Discard(std::uint64_t count);
    // Reads and drops everything up to the end of the connection; false when it breaks instead.
    bool DiscardToClose();
    // Appends at most `count` bytes to `out`, waiting only while none are buffered; returns how
    // many, 0 when the connection ends (or breaks) first.
    std::size_t ReadInto(std::string& out, std::size_t count);

    // Until EndNoWait, no read waits: a line or body that is not whole in the buffer gets one
    // more read of what has arrived by then, and the call reports an end where that is not enough.
    // For dropping a body only when that costs no wait; the connection is then closed or whole.
    void BeginNoWait() { m_readyReads = 1; }
    void EndNoWait() { m_readyReads.reset(); }

private:
    // Reads more bytes behind the buffered ones; false at the end of the connection or an error.
    bool Fill();
    std::size_t ReadReady(Transport::ReadEnd& end);

    std::unique_ptr<Transport> m_transport;
    std::string m_host, m_port, m_via;
    bool m_secure = false;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0, m_end = 0, m_scanned = 0;
    std::uint64_t m_receivedSinceWrite = 0;
    bool m_broken = false;  // the last read ended in an error rather than a clean close
    std::optional<int> m_readyReads;  // while reads may not wait: how many reads without waiting are left
};

}  // namespace morvane
