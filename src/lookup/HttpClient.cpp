#include "lookup/HttpClient.h"

#include <algorithm>
#include <chrono>

#include "lookup/FetchError.h"
#include "lookup/net/HttpConnection.h"
#include "lookup/net/NameCache.h"
#include "lookup/net/TlsContext.h"
#include "lookup/http/HttpRequest.h"
#include "lookup/HttpSettings.h"
#include "lookup/HttpText.h"
#include "lookup/address/ForwardAddress.h"
#include "lookup/address/IdnaHost.h"
#include "lookup/http/MetaRefresh.h"
#include "lookup/http/ResponseHead.h"
#include "lookup/net/ProxyTunnel.h"

namespace morvane {
namespace {

[[nodiscard]] std::chrono::sys_seconds Now() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

[[nodiscard]] bool IsSecure(const Address& address) { return EqualsIgnoringCase(address.Scheme, "https"); }

[[nodiscard]] bool KeepsConnection(const ResponseHead& head) {
    return !head.ConnectionClose && !(head.Http10 && !head.KeepAlive);
}

// Failures that no line of the exchange shows by itself.
[[nodiscard]] bool IsTraced(const FetchError& e) {
    return e.Cause() == FailureCause::TimeLimit || e.Cause() == FailureCause::Tls ||
           e.Cause() == FailureCause::Certificate || e.Cause() == FailureCause::TlsModule ||
           e.Cause() == FailureCause::TooManyRedirects;
}

}  // namespace

HttpClient::HttpClient()
    : m_pool(std::make_shared<ConnectionPool>()),
      m_names(std::make_shared<NameCache>()),
      m_tls(std::make_shared<TlsContext>()) {}

HttpClient::~HttpClient() = default;

void HttpClient::SetTrace(std::function<void(std::string_view)> trace) { m_trace = std::move(trace); }

void HttpClient::SetHopObserver(std::function<void(const Hop&)> observer) { m_hopObserver = std::move(observer); }

void HttpClient::SetConnectionPool(std::shared_ptr<ConnectionPool> pool) {
    m_pool = pool ? std::move(pool) : std::make_shared<ConnectionPool>();
}

void HttpClient::SetNameCache(std::shared_ptr<NameCache> names) {
    m_names = names ? std::move(names) : std::make_shared<NameCache>();
}

void HttpClient::SetTlsContext(std::shared_ptr<TlsContext> tls) {
    m_tls = tls ? std::move(tls) : std::make_shared<TlsContext>();
}

void HttpClient::SetLimits(HttpLimits limits) { m_limits = limits; }

void HttpClient::SetHttpsAllowed(bool allowed) { m_httpsAllowed = allowed; }

void HttpClient::SetMetaRefresh(bool on) { m_metaRefresh = on; }

void HttpClient::SetProxyFinder(ProxyFinder finder) { m_proxyFinder = std::move(finder); }

void HttpClient::ForgetVisitor() {
    m_current = Address();
    m_cookies = CookieStore();
    m_hsts = HstsStore();
}

void HttpClient::StartClock() {
    m_end.reset();
    if (m_limits.Overall.count() > 0) m_end = std::chrono::steady_clock::now() + m_limits.Overall;
}

void HttpClient::Get(std::string_view address) {
    m_requestCount = 0;
    StartClock();
    std::string next(address);
    for (;;) {
        ++m_requestCount;
        m_current = ResolveAddress(m_current, next, m_httpsAllowed);
        std::optional<int> status;
        try {
            const Address wire = Prepare();
            const RequestRoute route = Route(wire);
            const std::string cookies = m_cookies.HeaderFor(wire.Host, RequestPath(wire), IsSecure(wire));
            const ResponseHead head = Exchange(wire, BuildRequest(wire, cookies, route));
            status = head.Status;
            std::optional<std::string> following = Follow(head);
            if (!following) return;
            next = std::move(*following);
        } catch (const FetchError& e) {
            m_connection.reset();
            if (IsTraced(e)) Trace("* ", e.what());
            Report(status, HopKind::Failed);
            throw;
        }
    }
}

// Checks the current address and returns it as it goes out: its host in ASCII form, and over
// https where HSTS asks for it (the current address changes with it).
Address HttpClient::Prepare() {
    CheckRequestable(m_current, m_httpsAllowed);
    Address wire = m_current;
    wire.Host = AsciiHost(m_current.Host);
    if (wire.Host != m_current.Host) Trace("* international name ", m_current.Host + " is " + wire.Host);
    const auto now = Now();
    if (m_httpsAllowed && !IsSecure(wire) && m_hsts.Applies(wire.Host, now)) UpgradeByHsts(wire);
    m_cookies.DropExpired(now);
    return wire;
}

// RFC 6797 section 8.3: the scheme becomes https, and the port 443 unless it is one other than 80.
void HttpClient::UpgradeByHsts(Address& wire) {
    Report(std::nullopt, HopKind::Hsts);
    const std::string from = DestinationText(m_current);
    m_current.Scheme = "https";
    if (PortValue(m_current.Port) == 80) m_current.Port = "443";
    wire.Scheme = m_current.Scheme;
    wire.Port = m_current.Port;
    Trace("* HSTS: ", from + " becomes " + DestinationText(m_current));
}

// Treats a response by the response table: the address to request next, or none where the fetch
// ends with it. A page's refresh counts as a redirect when SetMetaRefresh is on.
std::optional<std::string> HttpClient::Follow(const ResponseHead& head) {
    if (head.Status == 407 && m_proxy && !IsSecure(m_current)) ThrowProxyAuthFailure(*m_proxy);
    const ResponseKind kind = Classify(head);
    if (kind == ResponseKind::Failure) {
        throw FetchError("the server answered \"" + Printable(head.StatusLine) + '"', FailureCause::Status,
                         head.Status);
    }
    const bool refreshes = m_metaRefresh && kind == ResponseKind::Success;
    const std::optional<std::string> location =
        kind == ResponseKind::Redirect ? std::optional(RedirectTarget(head)) : std::nullopt;
    std::optional<std::string> refresh = refreshes ? RefreshHeaderTarget(head) : std::nullopt;
    std::string page;
    const bool scan = refreshes && !refresh && IsHtml(head);
    if (kind == ResponseKind::Redirect) {
        DropRedirectBody(head);
    } else {
        FinishBody(head, kind, scan ? &page : nullptr);
    }
    if (scan) refresh = MetaRefreshTarget(page);
    if (!location && !refresh) {
        Report(head.Status, HopKind::End);
        return std::nullopt;
    }
    if (m_requestCount >= http::kRedirectMaximum) {
        throw FetchError("too many redirects", FailureCause::TooManyRedirects, head.Status);
    }
    Report(head.Status, refresh ? HopKind::MetaRefresh : HopKind::Redirect);
    if (refresh) Trace("* meta refresh: ", *refresh);
    return refresh ? refresh : location;
}

// A redirect's Location as browsers read it; one that names no address, or an address of another
// scheme than http and https, fails.
std::string HttpClient::RedirectTarget(const ResponseHead& head) const {
    return CheckRedirectAddress(CleanForwardAddress(head.Location.value_or(std::string())));
}

// A refresh's address as browsers read it. One that names the page itself is no forward, and
// neither is one of another scheme: browsers refuse to refresh to it and stay on the page.
std::optional<std::string> HttpClient::RefreshAddress(std::string_view address) const {
    std::string cleaned = CleanForwardAddress(address);
    if (NamesNoAddress(cleaned)) return std::nullopt;
    if (const auto scheme = ForeignScheme(cleaned)) {
        Trace("* refresh to a ", *scheme + ": address, not followed");
        return std::nullopt;
    }
    return cleaned;
}

// A Refresh header of a 2xx response, read as a meta refresh is read (HTML treats it as one); where
// it forwards, it counts over the page's meta refresh.
std::optional<std::string> HttpClient::RefreshHeaderTarget(const ResponseHead& head) const {
    const std::optional<std::string> content = head.Refresh ? ParseRefreshContent(*head.Refresh) : std::nullopt;
    return content ? RefreshAddress(*content) : std::nullopt;
}

// A page's meta refresh, resolved against the page's first base address where one comes before it.
std::optional<std::string> HttpClient::MetaRefreshTarget(std::string_view page) const {
    const std::optional<PageRefresh> meta = FindMetaRefresh(page);
    std::optional<std::string> address = meta ? RefreshAddress(meta->Address) : std::nullopt;
    if (!address || !meta->Base || !SplitAddress(*address).Scheme.empty()) return address;
    const std::string base = CleanForwardAddress(*meta->Base);
    if (NamesNoAddress(base)) return address;
    if (ForeignScheme(base)) return std::nullopt;  // nothing relative resolves against it
    const Address baseAddress = ResolveAddress(m_current, base, m_httpsAllowed);
    return AddressText(ResolveAddress(baseAddress, *address, m_httpsAllowed));
}

// The proxy for `wire`, if any, and what the request needs for it. Over https the tunnel carries
// the request as it would go straight.
RequestRoute HttpClient::Route(const Address& wire) {
    m_proxy.reset();
    try {
        if (m_proxyFinder) m_proxy = m_proxyFinder(wire);
    } catch (const ProxyAddressError& e) {
        throw FetchError(e.what(), FailureCause::ProxySetting);
    }
    if (!m_proxy) return {};
    Trace("* via proxy ", m_proxy->Label());
    if (IsSecure(wire)) return {};
    return {true, m_proxy->HasCredentials ? BasicAuthorization(m_proxy->UserName, m_proxy->Password) : ""};
}

// Takes a kept connection to the current address's scheme, host and port (or, through a proxy,
// to the proxy: for http one serves every host, for https one tunnel per host) when `reuse` and
// one is still usable, else opens one. "00080" and "80" are one port: connections are keyed and
// opened by the value.
bool HttpClient::Connect(const std::string& host, bool reuse) {
    const auto portValue = static_cast<std::uint16_t>(PortValue(m_current.Port).value_or(0));
    const bool secure = IsSecure(m_current);
    const bool anyHost = m_proxy && !secure;
    const std::string via = m_proxy ? m_proxy->Label() : std::string();
    const std::string peer = anyHost ? via : host + ':' + m_current.Port;
    m_connection.reset();
    m_connectionKey = DirectKey(secure ? "https" : "http", anyHost ? "" : host, anyHost ? 0 : portValue);
    m_connectionKey.Proxy = via;
    while (reuse && (m_connection = m_pool->Take(m_connectionKey))) {
        if (m_connection->IsUsable()) {
            Trace("* reuse ", peer);
            m_connection->SetLimits(m_limits.Idle, m_end);
            return true;
        }
        Trace("* closed by the server: ", peer);
    }
    m_connection = std::make_unique<HttpConnection>(m_names, m_tls);
    m_connection->SetLimits(m_limits.Idle, m_end);
    Open(host, std::to_string(portValue), secure);
    return false;
}

void HttpClient::Release(bool reusable) {
    if (reusable && m_connection) m_pool->Put(m_connectionKey, std::move(m_connection));
    m_connection.reset();
}

void HttpClient::Open(const std::string& host, const std::string& port, bool secure) {
    if (!m_proxy) {
        Trace("* connect ", host + ':' + m_current.Port);
        m_connection->Open(host, port, secure);
    } else if (secure) {
        Trace("* connect ", m_proxy->Label() + " for a tunnel to " + host + ':' + port);
        m_connection->OpenTunnel(*m_proxy, host, port);
    } else {
        Trace("* connect ", m_proxy->Label());
        m_connection->OpenToProxy(*m_proxy);
    }
}

// A reused connection that the server closed just before the request came gets one more try on
// a new connection, as long as nothing of a response had arrived.
ResponseHead HttpClient::Exchange(const Address& wire, const std::string& request) {
    const bool reused = Connect(wire.Host, true);
    if (auto head = Send(wire, request)) return std::move(*head);
    if (reused) {
        Trace("* retry on a new connection", "");
        Connect(wire.Host, false);
        if (auto head = Send(wire, request)) return std::move(*head);
    }
    throw FetchError("the connection closed before the status line", FailureCause::Connection);
}

std::optional<ResponseHead> HttpClient::Send(const Address& wire, const std::string& request) {
    Trace("> ", std::string_view(request).substr(0, request.find('\r')));
    Trace("> Host: ", HostHeaderValue(wire));
    m_connection->Write(request);
    for (bool first = true;; first = false) {
        std::optional<ResponseHead> head = ReadHead(first);
        if (!head) return std::nullopt;
        Trace("< ", head->StatusLine);
        if (Classify(*head) == ResponseKind::Interim) continue;  // its headers count for nothing
        Remember(wire, *head);
        if (head->Location) Trace("< Location: ", *head->Location);
        return head;
    }
}

std::optional<ResponseHead> HttpClient::ReadHead(bool first) {
    ResponseHeadParser parser;
    for (;;) {
        std::string_view line;
        switch (m_connection->ReadLine(line, http::kMaxLineLength)) {
            case HttpConnection::LineStatus::TooLong:
                throw FetchError("a status or header line is longer than 16384 bytes");
            case HttpConnection::LineStatus::Closed:
                if (first && !m_connection->ReceivedAny()) return std::nullopt;
                throw FetchError("the connection ended inside the response head");
            case HttpConnection::LineStatus::Ok:
                if (parser.Feed(line) == ResponseHeadParser::Status::Complete) return parser.TakeHead();
        }
    }
}

// Stores the response's cookies and, over https, its HSTS policy.
void HttpClient::Remember(const Address& wire, const ResponseHead& head) {
    const auto now = Now();
    const bool secure = IsSecure(wire);
    const std::string directory = EncodeForTarget(wire.Directory);
    for (const std::string& header : head.SetCookies) {
        CookieVerdict verdict = ReadSetCookie(header, wire.Host, directory, now);
        if (!verdict.Note.empty()) Trace("* cookie: ", verdict.Note);
        if (verdict.Stored) m_cookies.Store(std::move(*verdict.Stored), now, secure);
    }
    if (secure && head.StrictTransportSecurity) m_hsts.Note(wire.Host, *head.StrictTransportSecurity, now);
}

// Only the final page's body must arrive whole; a redirect's body is dropped unread by the lookup,
// so a broken one merely ends the connection (it cannot be reused) and the chain goes on. The first
// kMetaRefreshScanBytes of it go to `prefix` when one is given; the rest is dropped as it comes.
void HttpClient::FinishBody(const ResponseHead& head, ResponseKind kind, std::string* prefix) {
    bool reusable = false;
    try {
        reusable = DiscardBody(head, prefix) && KeepsConnection(head);
    } catch (const DeadlineError&) {
        throw;
    } catch (const FetchError& e) {
        if (kind != ResponseKind::Redirect) throw;
        Trace("* redirect body dropped: ", e.what());
    }
    Release(reusable);
}

// A redirect is followed as soon as its head is read, as browsers follow it: its body is dropped
// only where it ends within what has arrived (at most one buffer, one read that is ready at once);
// otherwise the connection goes rather than the lookup waiting for a body that no one reads.
void HttpClient::DropRedirectBody(const ResponseHead& head) {
    if (!KeepsConnection(head)) return Release(false);
    bool reusable = false;
    if (!head.ContentLength || *head.ContentLength <= HttpConnection::kBufferSize) {
        m_connection->BeginNoWait();
        try {
            reusable = DiscardBody(head, nullptr);
        } catch (const FetchError&) {  // a body that cannot be dropped only costs the connection
        }
        m_connection->EndNoWait();
    }
    if (!reusable) Trace("* redirect body not waited for: connection closed", "");
    Release(reusable);
}

bool HttpClient::DiscardBody(const ResponseHead& head, std::string* prefix) {
    if (!HasBody(head)) return true;
    if (head.Chunked) {
        if (!DiscardChunkedBody(prefix)) throw FetchError("the chunked body ended early or is malformed");
        return !head.ContentLength;
    }
    if (!head.OtherTransferCoding && head.BadContentLength) throw FetchError("a bad Content-Length");
    if (!head.OtherTransferCoding && head.ContentLength) {
        if (!Skip(*head.ContentLength, prefix)) throw FetchError("the body ended early");
        return true;
    }
    if (!SkipToClose(prefix)) throw FetchError("the connection broke inside the body");
    return false;
}

bool HttpClient::DiscardChunkedBody(std::string* prefix) {
    for (;;) {
        std::string_view line;
        if (m_connection->ReadLine(line, http::kMaxLineLength) != HttpConnection::LineStatus::Ok) return false;
        const auto size = ParseChunkSize(line);
        if (!size) return false;
        if (*size == 0) break;
        if (!Skip(*size, prefix)) return false;
        if (m_connection->ReadLine(line, 0) != HttpConnection::LineStatus::Ok) return false;
    }
    for (;;) {  // trailer lines up to the empty one
        std::string_view line;
        if (m_connection->ReadLine(line, http::kMaxLineLength) != HttpConnection::LineStatus::Ok) return false;
        if (line.empty()) return true;
    }
}

// Drops `count` body bytes, keeping those that `prefix` still has room for.
bool HttpClient::Skip(std::uint64_t count, std::string* prefix) {
    while (prefix && prefix->size() < kMetaRefreshScanBytes && count > 0) {
        const std::size_t room = kMetaRefreshScanBytes - prefix->size();
        const std::size_t read =
            m_connection->ReadInto(*prefix, static_cast<std::size_t>(std::min<std::uint64_t>(count, room)));
        if (read == 0) return false;
        count -= read;
    }
    return m_connection->Discard(count);
}

bool HttpClient::SkipToClose(std::string* prefix) {
    while (prefix && prefix->size() < kMetaRefreshScanBytes) {
        if (m_connection->ReadInto(*prefix, kMetaRefreshScanBytes - prefix->size()) == 0) break;
    }
    return m_connection->DiscardToClose();
}

void HttpClient::Report(std::optional<int> status, HopKind kind) const {
    if (m_hopObserver) m_hopObserver(Hop{DestinationText(m_current), status, kind});
}

void HttpClient::Trace(std::string_view prefix, std::string_view text) const {
    if (m_trace) m_trace(std::string(prefix) + Printable(text));
}

}  // namespace morvane
