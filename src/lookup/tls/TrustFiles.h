#pragma once

#include <openssl/x509_vfy.h>

#include <string>

namespace morvane::tls {

// The system's trust files, read only where they are regular files: a FIFO, a device or a folder
// in their place would block a read or never end it, so each counts as absent instead.

// Adds to `store` a lookup that finds an authority by its subject in OpenSSL's hashed folders
// (SSL_CERT_DIR, a ":"-separated list, else OpenSSL's default folder), reading only the entries
// ("HASH.N") that are regular files.
void AddHashedFolders(X509_STORE* store);

// Adds to `store` the certificates of the bundle file (SSL_CERT_FILE, else OpenSSL's default file)
// when it is a regular file.
void LoadBundleFile(X509_STORE* store);

// What a refused certificate's message should add: that the bundle file is there but no regular
// file, so it counted as absent. Empty when there is nothing to say.
//
//   SSL_CERT_FILE=/tmp/fifo: TrustFileNote() == "the trust file /tmp/fifo is not a regular file, ..."
[[nodiscard]] std::string TrustFileNote();

}  // namespace morvane::tls
