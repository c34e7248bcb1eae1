#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lookup/address/Address.h"
#include "lookup/state/CookieStore.h"
#include "lookup/FetchError.h"
#include "lookup/state/HstsStore.h"
#include "lookup/HttpSettings.h"
#include "lookup/net/ConnectionPool.h"

namespace morvane {

class HttpConnection;
class NameCache;
class TlsContext;
struct ResponseHead;
enum class ResponseKind;

// How long a lookup may wait. A zero duration turns that limit off.
struct HttpLimits {
    std::chrono::milliseconds Idle{http::kIdleLimit};        // no progress in resolving, connecting, a read
    std::chrono::milliseconds Overall{http::kOverallLimit};  // the whole lookup (one Get)
};

// One step of a lookup, reported as it happens (HttpClient::SetHopObserver).
enum class HopKind { Redirect, MetaRefresh, Hsts, End, Failed };
struct Hop {
    std::string Address;        // the request's address, written as DestinationText writes it
    std::optional<int> Status;  // the response's status code; none where no response came
    HopKind Kind;               // Failed: the step ended the lookup with a failure
};

// A blocking HTTP/1.1 client with fixed settings (lookup/HttpSettings.h): GET only, redirects
// followed, cookies kept in memory, https only when allowed. Its state lasts from one Get to the
// next: the current address (that of the last prepared request), the cookies, and what it may
// share with other clients: its idle connections (a ConnectionPool: reused for a later request
// with the same scheme, host and port), the addresses of the names it resolved (a NameCache) and
// its TLS context (trust set-up and sessions). Each is its own unless it is handed a shared one.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Receives one line per event: "> " request line, "> Host: ...", "< " status line,
    // "< Location: ...", "* " connection events. Control bytes are shown as \xNN.
    void SetTrace(std::function<void(std::string_view)> trace);

    // Receives each hop of the following Gets: every answered request (Redirect, MetaRefresh, End,
    // or Failed with its status), Failed without a status where a request got no response, and
    // Hsts without a status for an http address about to be requested over https instead.
    void SetHopObserver(std::function<void(const Hop&)> observer);

    // The pool that keeps this client's idle connections from now on (null: a new one of its own).
    // Its connections go there after each response; those of the old pool stay with it.
    void SetConnectionPool(std::shared_ptr<ConnectionPool> pool);
    // The name cache the following Gets resolve through (null: a new one of its own).
    void SetNameCache(std::shared_ptr<NameCache> names);
    // The TLS context of the connections made from now on (null: a new one of its own).
    void SetTlsContext(std::shared_ptr<TlsContext> tls);

    // Limits for the following Gets (HttpLimits: 30 s without progress, 120 s in all, by default).
    void SetLimits(HttpLimits limits);

    // Off (the default): an https address anywhere in a chain fails the fetch. On: https is
    // fetched over TLS 1.2 or newer, verified against the system's trust store (OpenSSL's default
    // paths: SSL_CERT_FILE, SSL_CERT_DIR) and the address's host; a relative address on an https
    // page stays https; cookies marked secure go only over it; a Strict-Transport-Security header
    // received over it makes later http requests to that host (and its subdomains where it says
    // so) go over https for the client's life.
    void SetHttpsAllowed(bool allowed);

    // Off (the default): a page that forwards by a meta element ends the lookup there. On: a 2xx
    // text/html page whose head holds a meta refresh of at most 10 seconds is followed like a
    // redirect and counts against the request cap.
    void SetMetaRefresh(bool on);

    // Fetches `address`, resolved against the current address, with GET and follows redirects:
    // at most kRedirectMaximum requests, the request count starting at 0 on every call; a redirect
    // that arrives with the last allowed request fails (FailureCause::TooManyRedirects). The final body is
    // read in pieces and dropped. Throws FetchError on any failure, DeadlineError when a limit runs
    // out; the current address is then that of the request that failed.
    void Get(std::string_view address);

    // Starts a new visitor: forgets the current address, the cookies and the HSTS notes, as a new
    // client would. Kept connections, names' addresses and TLS sessions, which carry no
    // visitor's state, stay.
    void ForgetVisitor();

    [[nodiscard]] const Address& CurrentAddress() const { return m_current; }
    [[nodiscard]] int RequestCount() const { return m_requestCount; }
    [[nodiscard]] const CookieStore& Cookies() const { return m_cookies; }

private:
    void StartClock();
    Address Prepare();
    void UpgradeByHsts(Address& wire);
    bool Connect(const std::string& host, bool reuse);  // true when a kept connection is reused
    void Release(bool reusable);  // after a response: the connection is kept, or closed
    ResponseHead Exchange(const Address& wire, const std::string& request);
    std::optional<ResponseHead> Send(const Address& wire, const std::string& request);
    std::optional<ResponseHead> ReadHead(bool first);
    void Remember(const Address& wire, const ResponseHead& head);
    std::optional<std::string> Follow(const ResponseHead& head);
    void FinishBody(const ResponseHead& head, ResponseKind kind, std::string* prefix);
    bool DiscardBody(const ResponseHead& head, std::string* prefix);  // true when the connection may be reused
    bool DiscardChunkedBody(std::string* prefix);
    bool Skip(std::uint64_t count, std::string* prefix);
    bool SkipToClose(std::string* prefix);
    void Trace(std::string_view prefix, std::string_view text) const;
    void Report(std::optional<int> status, HopKind kind) const;

    Address m_current;
    CookieStore m_cookies;
    HstsStore m_hsts;
    std::shared_ptr<ConnectionPool> m_pool;
    std::shared_ptr<NameCache> m_names;
    std::shared_ptr<TlsContext> m_tls;
    std::unique_ptr<HttpConnection> m_connection;  // the one in use, while a response is read
    ConnectionKey m_connectionKey;
    std::optional<std::chrono::steady_clock::time_point> m_end;  // of the current Get
    std::function<void(std::string_view)> m_trace;
    std::function<void(const Hop&)> m_hopObserver;
    int m_requestCount = 0;
    HttpLimits m_limits;
    bool m_httpsAllowed = false;
    bool m_metaRefresh = false;
};

}  // namespace morvane
