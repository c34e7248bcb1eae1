#pragma once

#include <openssl/bio.h>

namespace morvane::tls {

// A BIO over a connected, non-blocking socket that it neither owns nor closes. Unlike OpenSSL's
// socket BIO it writes with MSG_NOSIGNAL, so a peer that went away cannot kill the process with
// SIGPIPE, and it reads at most a budget of bytes (see ResetReadBudget). Null when OpenSSL cannot
// make one.
[[nodiscard]] BIO* NewSocketBio(int socket);

// Lets the BIO read kReadBudget bytes more before it says the socket would block. One SSL call
// handles every record that it can read, and records that carry no application data (session
// tickets, key updates) do not end it: a server that sends them without end would hold the call for
// ever, beyond every limit of the lookup. With a budget per call, the caller waits for the socket
// under its limits again.
void ResetReadBudget(BIO* bio);
inline constexpr int kReadBudget = 256 * 1024;

}  // namespace morvane::tls
