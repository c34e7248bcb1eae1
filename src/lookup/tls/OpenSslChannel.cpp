#include "lookup/tls/OpenSslChannel.h"

#include <openssl/err.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "lookup/tls/SessionCache.h"
#include "lookup/tls/SocketBio.h"
#include "lookup/tls/TrustFiles.h"

namespace morvane::tls {
namespace {

[[nodiscard]] bool SocketHoldsData(int socket) {
    pollfd probe{};
    probe.fd = socket;
    probe.events = POLLIN;
    return ::poll(&probe, 1, 0) != 0;
}

}  // namespace

OpenSslChannel::OpenSslChannel(SSL* ssl, int socket, std::string sessionKey, SessionCache& sessions)
    : m_ssl(ssl), m_socket(socket), m_sessionKey(std::move(sessionKey)), m_sessions(sessions) {
    SSL_set_app_data(m_ssl, this);
}

// A connection freed without close_notify would cost its host the session: OpenSSL takes that for
// a broken one. After a fatal error OpenSSL has dropped the session already and allows no shutdown.
OpenSslChannel::~OpenSslChannel() {
    if (!m_fatal && SSL_is_init_finished(m_ssl) == 1) {
        ERR_clear_error();
        (void)SSL_shutdown(m_ssl);  // one write that does not wait; its outcome changes nothing
        ERR_clear_error();
    }
    SSL_free(m_ssl);
}

Progress OpenSslChannel::Handshake() {
    BeginCall();
    return Outcome(SSL_connect(m_ssl));
}

Progress OpenSslChannel::Read(char* data, std::size_t size, std::size_t& got) {
    BeginCall();
    return Outcome(SSL_read_ex(m_ssl, data, size, &got));
}

Progress OpenSslChannel::Write(const char* data, std::size_t size, std::size_t& put) {
    BeginCall();
    return Outcome(SSL_write_ex(m_ssl, data, size, &put));
}

// Peeking reads records from the socket: handshake messages among them are handled and leave
// nothing behind; application data stays buffered and is seen.
bool OpenSslChannel::HoldsUnreadData() {
    char byte = 0;
    std::size_t got = 0;
    BeginCall();
    const int result = SSL_peek_ex(m_ssl, &byte, 1, &got);
    if (result == 1) return true;
    const int error = SSL_get_error(m_ssl, result);
    ERR_clear_error();
    if (error != SSL_ERROR_WANT_READ) {
        m_fatal = m_fatal || error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL;
        return true;
    }
    return SSL_has_pending(m_ssl) == 1 || SocketHoldsData(m_socket);
}

void OpenSslChannel::BeginCall() {
    ERR_clear_error();
    ResetReadBudget(SSL_get_rbio(m_ssl));
}

Progress OpenSslChannel::Outcome(int result) {
    if (result == 1) return Progress::Done;
    const int systemError = errno;
    const int error = SSL_get_error(m_ssl, result);
    const unsigned long reason = ERR_peek_error();
    ERR_clear_error();
    m_fatal = m_fatal || error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL;
    if (error == SSL_ERROR_WANT_READ) return Progress::WantRead;
    if (error == SSL_ERROR_WANT_WRITE) return Progress::WantWrite;
    // Many servers close without close_notify; a body that is only dropped loses nothing by it.
    if (error == SSL_ERROR_ZERO_RETURN ||
        (error == SSL_ERROR_SSL && ERR_GET_REASON(reason) == SSL_R_UNEXPECTED_EOF_WHILE_READING) ||
        (error == SSL_ERROR_SYSCALL && reason == 0 && result == 0)) {
        m_failure = "the connection ended";
        return Progress::Closed;
    }
    const long verdict = SSL_get_verify_result(m_ssl);
    m_refusedCertificate = verdict != X509_V_OK;
    if (m_refusedCertificate) {
        m_failure = std::string("certificate refused: ") + X509_verify_cert_error_string(verdict);
        if (const std::string note = TrustFileNote(); !note.empty()) m_failure += " (" + note + ")";
    } else if (reason != 0) {
        char text[256];
        ERR_error_string_n(reason, text, sizeof text);
        m_failure = text;
    } else {
        m_failure = error == SSL_ERROR_SYSCALL ? std::strerror(systemError) : "TLS error " + std::to_string(error);
    }
    return Progress::Failed;
}

int OpenSslChannel::KeepSession(SSL* ssl, SSL_SESSION* session) {
    auto* channel = static_cast<OpenSslChannel*>(SSL_get_app_data(ssl));
    if (channel == nullptr) return 0;
    channel->m_sessions.Keep(channel->m_sessionKey, session);
    return 1;  // the cache owns the reference now
}

}  // namespace morvane::tls
