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
#include "lookup/address/IdnaHost.h"
#include "lookup/http/MetaRefresh.h"
#include "lookup/http/ResponseHead.h"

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
            const std::string cookies = m_cookies.HeaderFor(wire.Host, RequestPath(wire), IsSecure(wire));
            const ResponseHead head = Exchange(wire, BuildRequest(wire, cookies));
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
// ends with it. A page's meta refresh counts as a redirect when SetMetaRefresh is on.
std::optional<std::string> HttpClient::Follow(const ResponseHead& head) {
    const ResponseKind kind = Classify(head);
    if (kind != ResponseKind::Success && kind != ResponseKind::Redirect) {
        throw FetchError("the server answered \"" + Printable(head.StatusLine) + '"', FailureCause::Status,
                         head.Status);
    }
    std::string page;
    const bool scan = m_metaRefresh && kind == ResponseKind::Success && IsHtml(head);
    FinishBody(head, kind, scan ? &page : nullptr);
    const std::optional<std::string> refresh = scan ? FindMetaRefresh(page) : std::nullopt;
    if (kind == ResponseKind::Success && !refresh) {
        Report(head.Status, HopKind::End);
        return std::nullopt;
    }
    if (m_requestCount >= http::kRedirectMaximum) {
        throw FetchError("too many redirects", FailureCause::TooManyRedirects, head.Status);
    }
    Report(head.Status, refresh ? HopKind::MetaRefresh : HopKind::Redirect);
    if (refresh) Trace("* meta refresh: ", *refresh);
    return refresh ? refresh : head.Location.value_or(std::string());
}

// Takes a kept connection to the current address's scheme, host and port when `reuse` and one is
// still usable, else opens one. "00080" and "80" are one port: connections are keyed and opened
// by the value.
bool HttpClient::Connect(const std::string& host, bool reuse) {
    const auto portValue = static_cast<std::uint16_t>(PortValue(m_current.Port).value_or(0));
    const bool secure = IsSecure(m_current);
    m_connection.reset();
    m_connectionKey = DirectKey(secure ? "https" : "http", host, portValue);
    while (reuse && (m_connection = m_pool->Take(m_connectionKey))) {
        if (m_connection->IsUsable()) {
            Trace("* reuse ", host + ':' + m_current.Port);
            m_connection->SetLimits(m_limits.Idle, m_end);
            return true;
        }
        Trace("* closed by the server: ", host + ':' + m_current.Port);
    }
    Trace("* connect ", host + ':' + m_current.Port);
    m_connection = std::make_unique<HttpConnection>(m_names, m_tls);
    m_connection->SetLimits(m_limits.Idle, m_end);
    m_connection->Open(host, std::to_string(portValue), secure);
    return false;
}

void HttpClient::Release(bool reusable) {
    if (reusable && m_connection) m_pool->Put(m_connectionKey, std::move(m_connection));
    m_connection.reset();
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
        Remember(wire, *head);
        Trace("< ", head->StatusLine);
        if (head->Location) Trace("< Location: ", *head->Location);
        if (Classify(*head) != ResponseKind::Interim) return head;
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
        if (auto cookie = ParseSetCookie(header, wire.Host, directory, now)) {
            m_cookies.Store(std::move(*cookie), now, secure);
        }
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
