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
#include "lookup/net/ProxyAddress.h"

namespace morvane {

class HttpConnection;
class NameCache;
class TlsContext;
struct RequestRoute;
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
// Through a proxy (SetProxyFinder), connections are kept per proxy, and tunnels per proxy and host.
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
    // text/html page whose head holds a meta refresh of at most 10 seconds (FindMetaRefresh),
    // resolved against the head's base, or a 2xx response with such a Refresh header (which
    // counts over the meta), is followed like a redirect and counts against the request cap. A
    // refresh to a scheme other than http and https is not followed.
    void SetMetaRefresh(bool on);

    // Names the proxy for each request, from the address as it goes out (its host in ASCII form,
    // after any HSTS upgrade); none: straight to the server. It may throw ProxyAddressError (the
    // lookup fails with FailureCause::ProxySetting) or FetchError. Through a proxy an http request
    // goes in absolute form with Proxy-Authorization where the proxy has credentials, over one
    // connection per proxy; an https one goes through a CONNECT tunnel, one per proxy and host,
    // with TLS checked against the host as usual. A 407 fails with FailureCause::ProxyAuth. Unset
    // (the default), every request goes straight.
    using ProxyFinder = std::function<std::optional<ProxyServer>(const Address&)>;
    void SetProxyFinder(ProxyFinder finder);

    // Fetches `address`, resolved against the current address, with GET and follows redirects as
    // both browser engines do (Classify: 301, 302, 303, 307 and 308 whose Location names an http
    // or https address, CheckRedirectAddress; interim 1xx skipped with their headers; any other
    // status fails): at most kRedirectMaximum requests, the request count starting at 0 on every call; a redirect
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
    // "host:port" of the proxy of the last prepared request; empty where it went straight.
    [[nodiscard]] std::string ProxyInUse() const { return m_proxy ? m_proxy->Label() : std::string(); }

private:
    void StartClock();
    Address Prepare();
    void UpgradeByHsts(Address& wire);
    bool Connect(const std::string& host, bool reuse);  // true when a kept connection is reused
    void Release(bool reusable);  // after a response: the connection is kept, or closed
    RequestRoute Route(const Address& wire);
    void Open(const std::string& host, const std::string& port, bool secure);
    ResponseHead Exchange(const Address& wire, const std::string& request);
    std::optional<ResponseHead> Send(const Address& wire, const std::string& request);
    std::optional<ResponseHead> ReadHead(bool first);
    void Remember(const Address& wire, const ResponseHead& head);
    std::optional<std::string> Follow(const ResponseHead& head);
    [[nodiscard]] std::string RedirectTarget(const ResponseHead& head) const;
    [[nodiscard]] std::optional<std::string> RefreshAddress(std::string_view address) const;
    [[nodiscard]] std::optional<std::string> RefreshHeaderTarget(const ResponseHead& head) const;
    [[nodiscard]] std::optional<std::string> MetaRefreshTarget(std::string_view page) const;
    void FinishBody(const ResponseHead& head, ResponseKind kind, std::string* prefix);
    void DropRedirectBody(const ResponseHead& head);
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
    ProxyFinder m_proxyFinder;
    std::optional<ProxyServer> m_proxy;  // the current request's
    int m_requestCount = 0;
    HttpLimits m_limits;
    bool m_httpsAllowed = false;
    bool m_metaRefresh = false;
};

}  // namespace morvane
