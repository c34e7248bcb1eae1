#pragma once

#include <openssl/bio.h>

namespace morvane::tls {

// A BIO over a connected, non-blocking socket that it neither owns nor closes. Unlike OpenSSL's
// socket BIO it writes with MSG_NOSIGNAL, so a peer that went away cannot kill the process with
// SIGPIPE. Null when OpenSSL cannot make one.
[[nodiscard]] BIO* NewSocketBio(int socket);

}  // namespace morvane::tls
