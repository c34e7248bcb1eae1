#pragma once

#include <asio/ssl.hpp>
#include <memory>
#include <string>
#include <system_error>

// OpenSSL settings of the client's secure connections, apart from the connection itself.
namespace morvane::tls {

// A client context that verifies the server against the system's trust store through OpenSSL's
// default paths (so SSL_CERT_FILE and SSL_CERT_DIR apply) and speaks TLS 1.2 or newer.
// Throws TlsError when OpenSSL cannot make one.
[[nodiscard]] std::unique_ptr<asio::ssl::context> MakeClientContext();

// Prepares one connection to `host` (bare: an IPv6 literal without its brackets): a name is sent
// as SNI and must match a DNS name of the certificate; an IP address must match one of its IP
// addresses. Throws TlsError when OpenSSL refuses the name.
void PrepareConnection(SSL* ssl, const std::string& host);

// Why a handshake failed, for the trace: the certificate check's verdict when it refused the
// certificate, else the error itself.
[[nodiscard]] std::string DescribeFailure(SSL* ssl, const std::error_code& error);

}  // namespace morvane::tls
