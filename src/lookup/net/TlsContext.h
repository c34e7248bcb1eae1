#pragma once

#include <memory>
#include <mutex>

#include "lookup/tls/TlsModule.h"

namespace morvane {

// The TLS side that connections share: the trust set-up, made once, and the session of each host
// and port talked to, so that a second connection there resumes it. The TLS client behind it is
// made (and the module loaded) on the first Client() call, not before. Safe to share between
// threads; a connection keeps its context alive as long as its channel needs the session cache.
//
//   auto tls = std::make_shared<TlsContext>();
//   auto channel = tls->Client().Connect(socket, peer, error);
class TlsContext {
public:
    // The client, made on the first call. Throws TlsError when it cannot be made (the module is
    // missing or broken); the next call tries again.
    [[nodiscard]] tls::Client& Client();

private:
    std::mutex m_mutex;
    std::unique_ptr<tls::Client> m_client;
};

}  // namespace morvane
