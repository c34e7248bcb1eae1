#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class NameCache;
class TlsContext;
class Transport;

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
    void Close();
    [[nodiscard]] bool IsOpenTo(std::string_view host, std::string_view port, bool secure) const;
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

private:
    // Reads more bytes behind the buffered ones; false at the end of the connection or an error.
    bool Fill();

    std::unique_ptr<Transport> m_transport;
    std::string m_host, m_port;
    bool m_secure = false;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0, m_end = 0, m_scanned = 0;
    std::uint64_t m_receivedSinceWrite = 0;
    bool m_broken = false;  // the last read ended in an error rather than a clean close
};

}  // namespace morvane
