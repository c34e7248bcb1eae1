/*
 * Reads a connection's bytes through one buffer, as lines or as body data, on top of a Transport.
 * Unread bytes lie from m_begin to m_end, and those before m_scanned are known to hold no line
 * feed, so m_begin <= m_scanned <= m_end. The reading methods use up buffered bytes first and call
 * Fill for more. m_broken records a failed write or read and stops further filling until Close
 * resets it.
 */
#include "lookup/net/HttpConnection.h"

#include <algorithm>
#include <cstring>

#include "lookup/FetchError.h"
#include "lookup/HttpText.h"
#include "lookup/net/NameCache.h"
#include "lookup/net/TlsContext.h"
#include "lookup/net/Transport.h"

namespace morvane {

HttpConnection::HttpConnection() : HttpConnection(std::make_shared<NameCache>(), std::make_shared<TlsContext>()) {}

HttpConnection::HttpConnection(std::shared_ptr<NameCache> names, std::shared_ptr<TlsContext> tls)
    : m_transport(std::make_unique<Transport>(std::move(names), std::move(tls))), m_buffer(kBufferSize) {}

HttpConnection::~HttpConnection() = default;

void HttpConnection::SetLimits(std::chrono::milliseconds idle,
                               std::optional<std::chrono::steady_clock::time_point> end) {
    m_transport->SetLimits(idle, end);
}

void HttpConnection::Open(std::string_view host, std::string_view port, bool secure) {
    Close();
    std::string name(host);
    // "[::1]" becomes "::1" for the name, while the transport also gets the host as written. "[]"
    // becomes empty and is refused below.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    // The resolver takes an empty name for the local machine; an address that names none goes nowhere.
    if (name.empty()) throw FetchError("the address names no host", FailureCause::Address);
    m_transport->Open(name, std::string(host), std::string(port), secure);
    // Set only after the transport has opened, so when that throws the fields stay as Close
    // cleared them.
    m_host = host;
    m_port = port;
    m_secure = secure;
}

void HttpConnection::Close() {
    m_transport->Close();
    m_host.clear();
    m_port.clear();
    m_secure = false;
    m_begin = m_end = m_scanned = 0;
    m_broken = false;
}

bool HttpConnection::IsOpenTo(std::string_view host, std::string_view port, bool secure) const {
    return m_transport->IsOpen() && EqualsIgnoringCase(m_host, host) && m_port == port && m_secure == secure;
}

// Unread bytes rule out reuse, since they would be taken for the start of the next response.
bool HttpConnection::IsUsable() const { return m_begin == m_end && !m_broken && m_transport->IsQuiet(); }

void HttpConnection::Write(std::string_view bytes) {
    m_receivedSinceWrite = 0;
    if (!m_transport->Write(bytes)) m_broken = true;  // the read that follows reports the end of the connection
}

bool HttpConnection::Fill() {
    if (m_broken || !m_transport->IsOpen()) return false;
    // Moves the unread bytes to the front to make room. Views handed out by ReadLine point into
    // this buffer, so they must be used or copied before the next read.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_scanned -= m_begin;
        m_begin = 0;
    }
    // Reached when ReadLine finds no line feed in a full buffer; Discard, DiscardToClose and
    // ReadInto call Fill only once the buffer is empty. m_broken stays as it was.
    if (m_end == m_buffer.size()) return false;
    Transport::ReadEnd end = Transport::ReadEnd::Data;
    const std::size_t n = m_transport->ReadSome(m_buffer.data() + m_end, m_buffer.size() - m_end, end);
    if (end != Transport::ReadEnd::Data) {
        // An orderly end leaves m_broken false, which is how DiscardToClose tells it from a
        // failure.
        m_broken = end == Transport::ReadEnd::Broken;
        return false;
    }
    m_end += n;
    m_receivedSinceWrite += n;
    return true;
}

HttpConnection::LineStatus HttpConnection::ReadLine(std::string_view& line, std::size_t maxLength) {
    for (;;) {
        // Taken anew on each pass, because Fill may have moved the bytes.
        const char* start = m_buffer.data() + m_begin;
        const void* lf = std::memchr(m_buffer.data() + m_scanned, '\n', m_end - m_scanned);
        if (lf != nullptr) {
            std::size_t length = static_cast<const char*>(lf) - start;
            // The line is used up even when it then proves too long, so the next read starts after
            // it.
            m_begin += length + 1;
            m_scanned = m_begin;
            if (length > 0 && start[length - 1] == '\r') --length;
            if (length > maxLength) return LineStatus::TooLong;
            line = std::string_view(start, length);
            return LineStatus::Ok;
        }
        // The next pass searches only the bytes that Fill adds.
        m_scanned = m_end;
        // Even if the next byte ended the line, what is buffered (less a CR) is already too long.
        if (m_end - m_begin > maxLength + 1) return LineStatus::TooLong;
        if (!Fill()) return LineStatus::Closed;
    }
}

bool HttpConnection::Discard(std::uint64_t count) {
    for (;;) {
        const std::uint64_t buffered = m_end - m_begin;
        // With 5000 to skip and 3000 buffered, the buffer is emptied, 2000 remain and Fill is
        // asked for more. A count of 0 succeeds without reading.
        if (count <= buffered) {
            m_begin += static_cast<std::size_t>(count);
            m_scanned = m_begin;
            return true;
        }
        count -= buffered;
        m_begin = m_end = m_scanned = 0;
        if (!Fill()) return false;
    }
}

bool HttpConnection::DiscardToClose() {
    do {
        m_begin = m_end = m_scanned = 0;
    } while (Fill());
    return !m_broken;
}

std::size_t HttpConnection::ReadInto(std::string& out, std::size_t count) {
    if (m_begin == m_end && !Fill()) return 0;
    // Gives what is at hand, which may be less than `count`, so the caller repeats the call for
    // the rest. Bytes beyond `count` stay buffered for the next read.
    const std::size_t n = std::min(count, m_end - m_begin);
    out.append(m_buffer.data() + m_begin, n);
    m_begin += n;
    m_scanned = m_begin;
    return n;
}

}  // namespace morvane
