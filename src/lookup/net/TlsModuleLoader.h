#pragma once

#include <memory>

#include "lookup/tls/TlsModule.h"

namespace morvane::tls {

// A new TLS client from the TLS module, which is loaded on the first call: libmorvane_tls.so in
// ../lib/morvane/modules relative to the program's folder. Throws TlsError when the module is
// missing (the message names where it was looked for), damaged (not a whole shared object of this
// machine: checked before loading, since loading a file cut short kills the process), or cannot
// make a client.
[[nodiscard]] std::unique_ptr<Client> MakeClient();

}  // namespace morvane::tls
