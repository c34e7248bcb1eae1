#pragma once

#include <openssl/ssl.h>

#include <mutex>

namespace morvane::tls {

// The system's trust store, read on demand: OpenSSL's hashed folder (SSL_CERT_DIR, else its
// default folder) is searched for the one authority a chain needs, instead of parsing the whole
// bundle file at every start. The bundle file (SSL_CERT_FILE, else OpenSSL's default file) is
// loaded only when a chain fails for want of an issuer, and the chain is then verified again, so
// that an authority found only in the file is trusted as before. What is accepted is what a store
// with both loaded from the start accepts.
class TrustStore {
public:
    // Sets `context` up to verify peers this way; the store must outlive it.
    void Install(SSL_CTX* context);

private:
    static int Verify(X509_STORE_CTX* chain, void* self);
    // Loads the bundle file into `store` once; safe from several threads (a TLS context shared by
    // concurrent lookups).
    void LoadBundle(X509_STORE* store);

    std::mutex m_mutex;
    bool m_bundleLoaded = false;
};

}  // namespace morvane::tls
