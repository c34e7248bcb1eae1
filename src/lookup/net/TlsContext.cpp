/*
 * Makes the shared TLS client once, under a lock against simultaneous first calls.
 */
#include "lookup/net/TlsContext.h"

#include "lookup/net/TlsModuleLoader.h"

namespace morvane {

tls::Client& TlsContext::Client() {
    std::lock_guard lock(m_mutex);
    if (!m_client) m_client = tls::MakeClient();
    return *m_client;
}

}  // namespace morvane
