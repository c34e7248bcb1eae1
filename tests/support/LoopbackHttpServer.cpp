/*
 * Plays scripted HTTP answers from background threads, over plain TCP or TLS. The constructor
 * binds the socket and then starts the accept thread, which gives each connection a thread running
 * Serve: handshake if needed, then read a head, record it, ask the handler and send its reply
 * until the reply or an error ends the connection. m_mutex guards the recorded requests and names,
 * the open descriptors and the thread list, while the counters and the stop flag are atomic. The
 * destructor raises the flag and shuts the sockets down, which wakes blocked threads so that they
 * can be joined.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace morvane::test {
namespace {

constexpr std::size_t kMaxRequestHead = 1024 * 1024;

// Loops because one call may take only part of the bytes. Pieces are capped at 1 MiB so that the
// length fits the int SSL_write takes. On false, some bytes may already have gone out.
bool SendAll(int fd, SSL* ssl, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
        const ssize_t n =
            ssl != nullptr ? SSL_write(ssl, bytes.data(), size) : ::send(fd, bytes.data(), size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

ssize_t Receive(int fd, SSL* ssl, char* data, std::size_t size) {
    return ssl != nullptr ? SSL_read(ssl, data, static_cast<int>(size)) : ::recv(fd, data, size, 0);
}

SSL_CTX* MakeServerContext(const TlsServerOptions& options) {
    std::signal(SIGPIPE, SIG_IGN);  // OpenSSL writes without MSG_NOSIGNAL
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context != nullptr && options.maxVersion != 0 && options.maxVersion < TLS1_2_VERSION) {
        SSL_CTX_set_security_level(context, 0);  // the system's policy forbids the old versions
        SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
    }
    // A maximum of 0 is OpenSSL's own way to say its newest version, so the default needs no
    // special case. The context takes its own references to the certificate and key.
    if (context == nullptr || SSL_CTX_set_max_proto_version(context, options.maxVersion) != 1 ||
        SSL_CTX_use_certificate(context, options.identity.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, options.identity.key.get()) != 1) {
        // Accepts null too, so a context that was never created takes the same path.
        SSL_CTX_free(context);
        throw std::runtime_error("cannot set up the TLS test server");
    }
    return context;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(HttpHandler handler, LoopbackServerOptions options)
    : m_handler(std::move(handler)), m_options(std::move(options)) {
    if (m_options.tls) m_tls = MakeServerContext(*m_options.tls);
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) throw std::runtime_error("socket() failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(m_options.port));
    socklen_t length = sizeof address;
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::inet_pton(AF_INET, m_options.address.c_str(), &address.sin_addr) != 1 ||
        ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listenFd);
        // No destructor runs when a constructor throws, so the socket and the context are released
        // here. For plain HTTP m_tls is null, which is allowed.
        SSL_CTX_free(m_tls);
        throw std::runtime_error("cannot listen on " + m_options.address + ':' + std::to_string(m_options.port));
    }
    // getsockname has overwritten the requested address with the bound one, so for port 0 this is
    // the port the system picked.
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        // Setting the flag under the mutex means AcceptLoop either sees it or has already listed
        // its descriptor for the shutdown below. Descriptors are only shut down here; Serve still
        // closes them.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const int fd : m_openFds) ::shutdown(fd, SHUT_RDWR);
    }
    m_stopped.notify_all();
    ::shutdown(m_listenFd, SHUT_RDWR);
    // Joined first because this thread adds to m_threads; afterwards the list can be walked
    // without the lock.
    m_acceptThread.join();
    for (std::thread& thread : m_threads) thread.join();
    ::close(m_listenFd);
    SSL_CTX_free(m_tls);
}

std::string LoopbackHttpServer::Url(std::string_view path) const {
    return (m_tls != nullptr ? "https://" : "http://") + HostPort() + std::string(path);
}

std::string LoopbackHttpServer::HostPort() const { return m_options.address + ':' + std::to_string(m_port); }

std::vector<ReceivedRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<std::string> LoopbackHttpServer::ServerNames() const {
    std::lock_guard lock(m_mutex);
    return m_serverNames;
}

void LoopbackHttpServer::AcceptLoop() {
    for (;;) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        // The 50 ms timeout bounds how long a stop can go unnoticed when no client connects.
        if (::poll(&waiting, 1, 50) < 0 || m_stopping) return;
        if ((waiting.revents & POLLIN) == 0) continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        // Checked again under the lock: a connection accepted during the stop would miss the
        // destructor's shutdown, and its thread could block the join.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_openFds.push_back(fd);
        const int connection = m_connections++;
        m_threads.emplace_back([this, fd, connection] { Serve(fd, connection); });
    }
}

SSL* LoopbackHttpServer::StartTls(int fd) {
    using Fault = TlsServerOptions::Fault;
    const Fault fault = m_options.tls->fault;
    if (fault != Fault::None) {
        char hello[4096];
        // One read takes in the client's first message. CutHandshake then sends nothing, and Serve
        // closes the socket on the null result.
        if (::recv(fd, hello, sizeof hello, 0) > 0 && fault == Fault::Garbage) {
            SendAll(fd, nullptr, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nthis is no TLS at all\r\n");
        }
        return nullptr;
    }
    SSL* ssl = SSL_new(m_tls);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    // The string belongs to the session, so it is copied. A missing name is stored as "" to keep
    // one entry per completed handshake.
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    {
        std::lock_guard lock(m_mutex);
        m_serverNames.emplace_back(name != nullptr ? name : "");
    }
    if (SSL_session_reused(ssl) == 1) ++m_resumed;
    // Counted last, so a test that sees the new count also finds the name and the resumption
    // recorded.
    ++m_handshakes;
    return ssl;
}

void LoopbackHttpServer::Serve(int fd, int connection) {
    Channel channel{fd, nullptr};
    const bool serve = m_tls == nullptr || (channel.ssl = StartTls(fd)) != nullptr;
    // Outlives a single request, because one read may also bring the start of the next.
    std::string pending;
    HttpReply::Then then = serve ? HttpReply::Then::KeepOpen : HttpReply::Then::Close;
    for (ReceivedRequest request{{}, connection}; then == HttpReply::Then::KeepOpen;) {
        if (!ReadRequest(channel, pending, request.bytes)) break;
        int index = 0;
        {
            // Taking the index and appending under one lock makes the index the request's position
            // in Requests(). The handler runs after the lock is released, so it may call
            // Requests() itself.
            std::lock_guard lock(m_mutex);
            index = static_cast<int>(m_requests.size());
            m_requests.push_back(request);
        }
        const HttpReply reply = m_handler(request, index);
        if (!SendReply(channel, reply) || !SendTlsAfter(channel.ssl, reply.tlsAfter)) break;
        then = reply.then;
        if (then == HttpReply::Then::Stall) Stall(reply.stallFor);
        if (then == HttpReply::Then::Reset) {
            // Lingering for zero seconds makes close() drop unsent data and send RST instead of
            // FIN.
            const linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
    }
    if (channel.ssl != nullptr) {
        // Only a requested clean close sends the TLS closing alert; resets, stalls and broken
        // connections end without it.
        if (then == HttpReply::Then::Close) SSL_shutdown(channel.ssl);
        SSL_free(channel.ssl);
    }
    // Removal and close share one lock. Otherwise the system could reuse the number for a new
    // connection while the old entry was still listed.
    std::lock_guard lock(m_mutex);
    std::erase(m_openFds, fd);
    ::close(fd);
}

bool LoopbackHttpServer::ReadRequest(Channel channel, std::string& pending, std::string& request) {
    for (;;) {
        // With "GET /a HTTP/1.1", the empty line and then "GET /b" in pending, end is 15: 19 bytes
        // go to the request and "GET /b" waits for the next call. Bodies are not parsed, so their
        // bytes would count as the next head.
        const std::size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            request = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            return true;
        }
        if (pending.size() > kMaxRequestHead || m_stopping) return false;
        char chunk[4096];
        const ssize_t n = Receive(channel.fd, channel.ssl, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
}

bool LoopbackHttpServer::SendReply(Channel channel, const HttpReply& reply) {
    if (!SendAll(channel.fd, channel.ssl, reply.bytes)) return false;
    if (!reply.more) return true;
    // The stop flag is checked for each piece, so a producer that never returns an empty string
    // cannot hold up the destructor.
    for (std::string piece = reply.more(); !piece.empty(); piece = reply.more()) {
        if (m_stopping || !SendAll(channel.fd, channel.ssl, piece)) return false;
    }
    return true;
}

bool LoopbackHttpServer::SendTlsAfter(SSL* ssl, HttpReply::TlsAfter message) {
    if (ssl == nullptr || message == HttpReply::TlsAfter::Nothing) return true;
    if (message == HttpReply::TlsAfter::EndlessTickets) {
        // Runs until the server stops or a ticket cannot be sent, then returns false so that Serve
        // drops the connection.
        while (!m_stopping && SendTlsAfter(ssl, HttpReply::TlsAfter::SessionTicket)) {
        }
        return false;
    }
    const bool queued = message == HttpReply::TlsAfter::SessionTicket
                            ? SSL_new_session_ticket(ssl) == 1
                            : SSL_key_update(ssl, SSL_KEY_UPDATE_REQUESTED) == 1;
    // The calls above only queue the message; SSL_do_handshake writes it out.
    if (!queued || SSL_do_handshake(ssl) != 1) return false;
    ++m_tlsAfterSent;
    return true;
}

void LoopbackHttpServer::Stall(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    // Waiting releases the mutex, so other connections go on. The destructor's notify ends the
    // stall early, and the predicate covers a stop that came before the wait.
    m_stopped.wait_for(lock, duration, [this] { return m_stopping.load(); });
}

HttpReply OkReply(std::string_view body, std::string_view extraHeaders) {
    HttpReply reply;
    // The lone CR LF after extraHeaders ends the head, so each extra header must bring its own. A
    // body of "hi" gives Content-Length: 2.
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                  std::string(extraHeaders) + "\r\n" + std::string(body);
    return reply;
}

HttpReply RedirectReply(std::string_view location, int status, std::string_view extraHeaders) {
    HttpReply reply;
    reply.bytes = "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + std::string(location) +
                  "\r\nContent-Length: 0\r\n" + std::string(extraHeaders) + "\r\n";
    return reply;
}

}  // namespace morvane::test
