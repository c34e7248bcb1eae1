/*
 * Builds the client's TLS context, ties each connection to the host it is meant for, and words
 * handshake failures. PrepareConnection must run before the handshake, which uses the name or
 * address set there; DescribeFailure reads the verdict the handshake left in the same SSL object.
 */
#include "lookup/TlsSetup.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "lookup/FetchError.h"

namespace morvane::tls {

std::unique_ptr<asio::ssl::context> MakeClientContext() {
    std::unique_ptr<asio::ssl::context> context;
    try {
        context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    } catch (const std::system_error& e) {
        throw TlsError(std::string("cannot set up TLS: ") + e.what());
    }
    SSL_CTX* native = context->native_handle();
    if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) throw TlsError("cannot require TLS 1.2");
    // A failure here leaves an empty trust store, so every certificate is refused: safe as it is.
    std::error_code ignored;
    context->set_default_verify_paths(ignored);
    context->set_verify_mode(asio::ssl::verify_peer, ignored);
    return context;
}

void PrepareConnection(SSL* ssl, const std::string& host) {
    // Parsing serves only as a test here: success means `host` is an IP literal and takes the
    // address check.
    std::error_code notAnAddress;
    (void)asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress) {
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) != 1) {
            throw TlsError("cannot check the certificate against " + host);
        }
        return;  // no SNI for an address
    }
    // Refuses certificate names such as "w*.example.com"; a whole-label "*.example.com" can still
    // match.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(ssl, host.c_str()) != 1 || SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) {
        throw TlsError("cannot check the certificate against " + host);
    }
}

std::string DescribeFailure(SSL* ssl, const std::error_code& error) {
    const long verdict = SSL_get_verify_result(ssl);
    // The verdict comes first because it names the reason, where the handshake's own error is more
    // general.
    if (verdict != X509_V_OK) return std::string("certificate refused: ") + X509_verify_cert_error_string(verdict);
    return error.message();
}

}  // namespace morvane::tls
