#include "lookup/tls/TrustStore.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

namespace morvane::tls {
namespace {

// The verdicts that say an issuer was not found, which the bundle file may hold.
[[nodiscard]] bool LacksIssuer(int verdict) {
    switch (verdict) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            return true;
        default:
            return false;
    }
}

// Verifies the chain of `first` again in a new context with the same store and parameters
// (host, purpose, security level), and hands the verdict and the chain found back to `first`,
// where libssl reads them. OpenSSL does not verify one context twice.
int VerifyAgain(X509_STORE_CTX* first) {
    X509_STORE_CTX* again = X509_STORE_CTX_new();
    if (again == nullptr ||
        X509_STORE_CTX_init(again, X509_STORE_CTX_get0_store(first), X509_STORE_CTX_get0_cert(first),
                            X509_STORE_CTX_get0_untrusted(first)) != 1) {
        X509_STORE_CTX_free(again);
        return 0;
    }
    X509_VERIFY_PARAM_set1(X509_STORE_CTX_get0_param(again), X509_STORE_CTX_get0_param(first));
    const int ssl = SSL_get_ex_data_X509_STORE_CTX_idx();
    X509_STORE_CTX_set_ex_data(again, ssl, X509_STORE_CTX_get_ex_data(first, ssl));
    const int verdict = X509_verify_cert(again);
    X509_STORE_CTX_set_error(first, X509_STORE_CTX_get_error(again));
    X509_STORE_CTX_set_error_depth(first, X509_STORE_CTX_get_error_depth(again));
    X509_STORE_CTX_set0_verified_chain(first, X509_STORE_CTX_get1_chain(again));
    X509_STORE_CTX_free(again);
    return verdict;
}

}  // namespace

void TrustStore::Install(SSL_CTX* context) {
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    if (X509_LOOKUP* folder = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir())) {
        X509_LOOKUP_add_dir(folder, nullptr, X509_FILETYPE_DEFAULT);  // SSL_CERT_DIR, else OpenSSL's folder
    }
    ERR_clear_error();  // a folder that is missing trusts nothing, as before
    SSL_CTX_set_cert_verify_callback(context, Verify, this);
}

int TrustStore::Verify(X509_STORE_CTX* chain, void* self) {
    const int verdict = X509_verify_cert(chain);
    if (verdict == 1 || !LacksIssuer(X509_STORE_CTX_get_error(chain))) return verdict;
    static_cast<TrustStore*>(self)->LoadBundle(X509_STORE_CTX_get0_store(chain));
    return VerifyAgain(chain);
}

// Another thread's chain may have loaded the file while this one was being verified, so a chain
// that lacks its issuer is always verified again once the file is in (at most twice in all).
void TrustStore::LoadBundle(X509_STORE* store) {
    std::lock_guard lock(m_mutex);
    if (m_bundleLoaded) return;
    m_bundleLoaded = true;
    if (X509_LOOKUP* file = X509_STORE_add_lookup(store, X509_LOOKUP_file())) {
        X509_LOOKUP_load_file(file, nullptr, X509_FILETYPE_DEFAULT);  // SSL_CERT_FILE, else OpenSSL's file
    }
    ERR_clear_error();  // an empty, missing or broken file trusts nothing more
}

}  // namespace morvane::tls
