/*
 * Moves bytes between a blocking socket and one fixed buffer. Unread bytes lie from m_begin to
 * m_end, and m_scanned, between the two, marks how far the search for a line feed has got. Fill is
 * the one place that reads the socket; ReadLine, Discard and DiscardToClose use up what it appends
 * and call it when they run short. Write and Fill record errors in m_broken instead of throwing,
 * so a failed write shows in the read that follows.
 */
#include "lookup/HttpConnection.h"

#include <poll.h>

#include <asio.hpp>
#include <cstring>

#include "lookup/FetchError.h"
#include "lookup/HttpText.h"

namespace morvane {

// Members are initialised in declaration order, so io must stay ahead of the socket built on it.
struct HttpConnection::Socket {
    asio::io_context io;
    asio::ip::tcp::socket socket{io};
};

HttpConnection::HttpConnection() : m_socket(std::make_unique<Socket>()), m_buffer(kBufferSize) {}

// Defined here because unique_ptr needs the complete Socket to delete it.
HttpConnection::~HttpConnection() = default;

void HttpConnection::Open(std::string_view host, std::string_view port) {
    Close();
    std::string name(host);
    // The resolver takes an IPv6 literal bare: "[::1]" becomes "::1", while "[]" becomes empty and
    // is refused below.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    // The resolver takes an empty name for the local machine; an address that names none goes nowhere.
    if (name.empty()) throw FetchError("the address names no host");
    std::error_code error;
    asio::ip::tcp::resolver resolver(m_socket->io);
    const auto endpoints = resolver.resolve(name, std::string(port), asio::ip::tcp::resolver::numeric_service, error);
    if (error) throw FetchError("cannot resolve " + std::string(host) + ": " + error.message());
    asio::connect(m_socket->socket, endpoints, error);
    if (error)
        throw FetchError("cannot connect to " + std::string(host) + ':' + std::string(port) + ": " + error.message());
    m_socket->socket.set_option(asio::ip::tcp::no_delay(true), error);
    // Set last, so after a failed attempt both names stay empty, as Close left them.
    m_host = host;
    m_port = port;
}

void HttpConnection::Close() {
    std::error_code ignored;
    if (m_socket->socket.is_open()) m_socket->socket.close(ignored);
    m_host.clear();
    m_port.clear();
    m_begin = m_end = m_scanned = 0;
    m_broken = false;
}

bool HttpConnection::IsOpenTo(std::string_view host, std::string_view port) const {
    return m_socket->socket.is_open() && EqualsIgnoringCase(m_host, host) && m_port == port;
}

bool HttpConnection::IsUsable() const {
    if (!m_socket->socket.is_open() || m_begin != m_end || m_broken) return false;
    pollfd probe{};
    probe.fd = m_socket->socket.native_handle();
    probe.events = POLLIN;
    // Zero means nothing is pending. A close by the peer also makes the socket readable, so it
    // rules out reuse just as stray bytes or a poll error do.
    return ::poll(&probe, 1, 0) == 0;
}

void HttpConnection::Write(std::string_view bytes) {
    m_receivedSinceWrite = 0;
    std::error_code error;
    asio::write(m_socket->socket, asio::buffer(bytes.data(), bytes.size()), error);
    if (error) m_broken = true;  // the read that follows reports the end of the connection
}

bool HttpConnection::Fill() {
    if (m_broken || !m_socket->socket.is_open()) return false;
    // Moving the unread bytes to the front makes room behind them, and overwrites lines handed out
    // earlier.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_scanned -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_buffer.size()) return false;
    std::error_code error;
    const std::size_t n =
        m_socket->socket.read_some(asio::buffer(m_buffer.data() + m_end, m_buffer.size() - m_end), error);
    if (error) {
        m_broken = error != asio::error::eof;
        return false;
    }
    m_end += n;
    m_receivedSinceWrite += n;
    return true;
}

HttpConnection::LineStatus HttpConnection::ReadLine(std::string_view& line, std::size_t maxLength) {
    for (;;) {
        const char* start = m_buffer.data() + m_begin;
        const void* lf = std::memchr(m_buffer.data() + m_scanned, '\n', m_end - m_scanned);
        if (lf != nullptr) {
            std::size_t length = static_cast<const char*>(lf) - start;
            m_begin += length + 1;
            m_scanned = m_begin;
            // With maxLength 3, "abc\r\n" has length 4 here, then 3, and passes.
            if (length > 0 && start[length - 1] == '\r') --length;
            if (length > maxLength) return LineStatus::TooLong;
            line = std::string_view(start, length);
            return LineStatus::Ok;
        }
        // The next round searches just the bytes Fill adds.
        m_scanned = m_end;
        // Even if the next byte ended the line, what is buffered (less a CR) is already too long.
        if (m_end - m_begin > maxLength + 1) return LineStatus::TooLong;
        if (!Fill()) return LineStatus::Closed;
    }
}

bool HttpConnection::Discard(std::uint64_t count) {
    for (;;) {
        const std::uint64_t buffered = m_end - m_begin;
        if (count <= buffered) {
            m_begin += static_cast<std::size_t>(count);
            m_scanned = m_begin;
            return true;
        }
        // With count 10 and 4 bytes buffered, 6 are still to come.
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

}  // namespace morvane
