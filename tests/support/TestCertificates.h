#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace morvane::test {

// A certificate and its private key, as a TLS test server presents them.
struct TlsIdentity {
    std::shared_ptr<X509> certificate;
    std::shared_ptr<EVP_PKEY> key;
};

// A private certificate authority made at run time, so that no certificate (and nothing that
// expires) is checked in. Keys are P-256, made fresh for each authority.
//
//   TestAuthority ca;
//   setenv("SSL_CERT_FILE", ca.WriteCertificateFile().c_str(), 1);
//   LoopbackHttpServer server(handler, {.tls = TlsServerOptions{ca.Issue({"localhost"}, {"127.0.0.1"})}});
class TestAuthority {
public:
    TestAuthority();

    // A server certificate for the DNS names and IP addresses given (as subject alternative
    // names), signed by this authority, valid from `notBefore` to `notAfter` relative to now.
    [[nodiscard]] TlsIdentity Issue(const std::vector<std::string>& dnsNames, const std::vector<std::string>& addresses,
                                    std::chrono::seconds notBefore = -std::chrono::hours(1),
                                    std::chrono::seconds notAfter = std::chrono::hours(24)) const;

    // Writes the authority's certificate as PEM to a new file under the temporary folder and
    // returns its path (removed when the authority is destroyed).
    [[nodiscard]] std::string WriteCertificateFile();

    // Makes a new folder under the temporary folder that holds the authority's certificate under
    // its subject hash, as OpenSSL's hashed trust folder (SSL_CERT_DIR) does, and returns its path
    // (removed when the authority is destroyed).
    [[nodiscard]] std::string WriteHashedFolder();

    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

private:
    void WriteCertificate(int fd, const std::string& path);  // as PEM, closing `fd`

    TlsIdentity m_self;
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;
};

}  // namespace morvane::test
