// The TLS module's entry: a Client on OpenSSL (lookup/TlsModule.h).
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <type_traits>

#include "lookup/tls/TlsModule.h"
#include "lookup/tls/OpenSslChannel.h"
#include "lookup/tls/SessionCache.h"
#include "lookup/tls/SocketBio.h"
#include "lookup/tls/TrustStore.h"

namespace morvane::tls {
namespace {

[[nodiscard]] std::string LastError(const char* otherwise) {
    const unsigned long reason = ERR_get_error();
    ERR_clear_error();
    if (reason == 0) return otherwise;
    char text[256];
    ERR_error_string_n(reason, text, sizeof text);
    return text;
}

// TLS 1.2 or newer, verified against the system's trust store, with OpenSSL's configuration file
// (loaded by SSL_CTX_new) applied as the administrator set it.
class OpenSslClient final : public Client {
public:
    explicit OpenSslClient(SSL_CTX* context) : m_context(context) {
        SSL_CTX_set_options(m_context, SSL_OP_NO_COMPRESSION);
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
        m_trust.Install(m_context);
        SSL_CTX_set_session_cache_mode(m_context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(m_context, OpenSslChannel::KeepSession);
    }
    ~OpenSslClient() override { SSL_CTX_free(m_context); }
    OpenSslClient(const OpenSslClient&) = delete;
    OpenSslClient& operator=(const OpenSslClient&) = delete;

    std::unique_ptr<Channel> Connect(int socket, const Peer& peer, std::string& error) override {
        SSL* ssl = SSL_new(m_context);
        BIO* bio = ssl != nullptr ? NewSocketBio(socket) : nullptr;
        if (bio == nullptr) {
            SSL_free(ssl);
            error = LastError("out of memory");
            return nullptr;
        }
        SSL_set_bio(ssl, bio, bio);
        auto channel = std::make_unique<OpenSslChannel>(ssl, socket, peer.sessionKey, m_sessions);
        if (!CheckAgainst(ssl, peer)) {
            error = LastError("OpenSSL refused the name");
            return nullptr;
        }
        if (auto session = m_sessions.Take(peer.sessionKey)) SSL_set_session(ssl, session.get());
        return channel;
    }

private:
    // A name is sent as SNI and must match a DNS name of the certificate; an address must match
    // one of its IP addresses, and is never sent as SNI.
    static bool CheckAgainst(SSL* ssl, const Peer& peer) {
        if (peer.isAddress) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), peer.name.c_str()) == 1;
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        return SSL_set1_host(ssl, peer.name.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, peer.name.c_str()) == 1;
    }

    SSL_CTX* m_context;
    TrustStore m_trust;
    SessionCache m_sessions;
};

}  // namespace
}  // namespace morvane::tls

extern "C" __attribute__((visibility("default"))) morvane::tls::Client* morvane_tls_make_client_v2(std::string& error) {
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) {
        error = morvane::tls::LastError("cannot make a TLS context");
        SSL_CTX_free(context);
        return nullptr;
    }
    return new morvane::tls::OpenSslClient(context);
}

static_assert(std::is_same_v<decltype(&morvane_tls_make_client_v2), morvane::tls::MakeClientFunction>);
