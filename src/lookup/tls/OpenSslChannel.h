#pragma once

#include <openssl/ssl.h>

#include <string>

#include "lookup/tls/TlsModule.h"

namespace morvane::tls {

class SessionCache;

// A Channel on OpenSSL: one SSL object over the caller's socket, checked against one peer name.
class OpenSslChannel final : public Channel {
public:
    // Takes over `ssl`, which reads and writes `socket`; new sessions go to `sessions` under the
    // peer's key.
    OpenSslChannel(SSL* ssl, int socket, std::string sessionKey, SessionCache& sessions);
    ~OpenSslChannel() override;
    OpenSslChannel(const OpenSslChannel&) = delete;
    OpenSslChannel& operator=(const OpenSslChannel&) = delete;

    Progress Handshake() override;
    Progress Read(char* data, std::size_t size, std::size_t& got) override;
    Progress Write(const char* data, std::size_t size, std::size_t& put) override;
    [[nodiscard]] bool HoldsUnreadData() override;
    [[nodiscard]] std::string Failure() const override { return m_failure; }
    [[nodiscard]] bool RefusedCertificate() const override { return m_refusedCertificate; }

    // OpenSSL's callback for a new session (or TLS 1.3 ticket) of a channel's connection.
    static int KeepSession(SSL* ssl, SSL_SESSION* session);

private:
    void BeginCall();  // a clean error queue and a fresh read budget for the next SSL call
    // What the result of an SSL call means; records why it failed.
    Progress Outcome(int result);

    SSL* m_ssl;
    int m_socket;
    std::string m_sessionKey;
    SessionCache& m_sessions;
    std::string m_failure;
    bool m_refusedCertificate = false;
    bool m_fatal = false;  // OpenSSL reported a fatal error
};

}  // namespace morvane::tls
