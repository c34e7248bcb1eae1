#include "lookup/HttpClient.h"

#include <chrono>

#include "lookup/FetchError.h"
#include "lookup/HttpConnection.h"
#include "lookup/HttpRequest.h"
#include "lookup/HttpSettings.h"
#include "lookup/HttpText.h"
#include "lookup/ResponseHead.h"

namespace morvane {
namespace {

[[nodiscard]] std::chrono::sys_seconds Now() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

[[nodiscard]] bool IsSecure(const Address& address) { return EqualsIgnoringCase(address.Scheme, "https"); }

[[nodiscard]] bool KeepsConnection(const ResponseHead& head) {
    return !head.ConnectionClose && !(head.Http10 && !head.KeepAlive);
}

}  // namespace

HttpClient::HttpClient() : m_connection(std::make_unique<HttpConnection>()) {}

HttpClient::~HttpClient() = default;

void HttpClient::SetTrace(std::function<void(std::string_view)> trace) { m_trace = std::move(trace); }

void HttpClient::SetHopObserver(std::function<void(const Hop&)> observer) { m_hopObserver = std::move(observer); }

void HttpClient::SetLimits(HttpLimits limits) { m_limits = limits; }

void HttpClient::SetHttpsAllowed(bool allowed) { m_httpsAllowed = allowed; }

void HttpClient::SetMetaRefresh(bool on) { m_metaRefresh = on; }

void HttpClient::StartClock() {
    std::optional<std::chrono::steady_clock::time_point> end;
    if (m_limits.Overall.count() > 0) end = std::chrono::steady_clock::now() + m_limits.Overall;
    m_connection->BeginLookup(m_limits.Idle, end);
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
            CheckRequestable(m_current, m_httpsAllowed);
            m_cookies.DropExpired(Now());
            const std::string request =
                BuildRequest(m_current, m_cookies.HeaderFor(m_current.Host, m_current.Directory, IsSecure(m_current)));
            const ResponseHead head = Exchange(request);
            status = head.Status;
            const ResponseKind kind = Classify(head);
            if (kind != ResponseKind::Success && kind != ResponseKind::Redirect) {
                throw FetchError("the server answered \"" + Printable(head.StatusLine) + '"', FailureCause::Status,
                                 head.Status);
            }
            FinishBody(head, kind);
            const bool ends = kind == ResponseKind::Success || m_requestCount >= http::kRedirectMaximum;
            Report(status, ends ? HopKind::End : HopKind::Redirect);
            if (ends) return;
            next = head.Location.value_or(std::string());
        } catch (const FetchError& e) {
            m_connection->Close();
            if (dynamic_cast<const DeadlineError*>(&e) || dynamic_cast<const TlsError*>(&e)) Trace("* ", e.what());
            Report(status, HopKind::Failed);
            throw;
        }
    }
}

bool HttpClient::Connect() {
    // "00080" and "80" are one port: the connection is keyed and opened by the value.
    const std::string port = std::to_string(PortValue(m_current.Port).value_or(0));
    const bool secure = IsSecure(m_current);
    if (m_connection->IsOpenTo(m_current.Host, port, secure)) {
        if (m_connection->IsUsable()) {
            Trace("* reuse ", m_current.Host + ':' + m_current.Port);
            return true;
        }
        Trace("* closed by the server: ", m_current.Host + ':' + m_current.Port);
    }
    Trace("* connect ", m_current.Host + ':' + m_current.Port);
    m_connection->Open(m_current.Host, port, secure);
    return false;
}

// A reused connection that the server closed just before the request came gets one more try on
// a new connection, as long as nothing of a response had arrived.
ResponseHead HttpClient::Exchange(const std::string& request) {
    const bool reused = Connect();
    if (auto head = Send(request)) return std::move(*head);
    if (reused) {
        Trace("* retry on a new connection", "");
        m_connection->Close();
        Connect();
        if (auto head = Send(request)) return std::move(*head);
    }
    throw FetchError("the connection closed before the status line", FailureCause::Connection);
}

std::optional<ResponseHead> HttpClient::Send(const std::string& request) {
    Trace("> ", std::string_view(request).substr(0, request.find('\r')));
    Trace("> Host: ", HostHeaderValue(m_current));
    m_connection->Write(request);
    for (bool first = true;; first = false) {
        std::optional<ResponseHead> head = ReadHead(first);
        if (!head) return std::nullopt;
        StoreCookies(*head);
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

void HttpClient::StoreCookies(const ResponseHead& head) {
    const auto now = Now();
    for (const std::string& header : head.SetCookies) {
        if (auto cookie = ParseSetCookie(header, m_current.Host, m_current.Directory, now)) {
            m_cookies.Store(std::move(*cookie), now);
        }
    }
}

// Only the final page's body must arrive whole; a redirect's body is dropped unread by the lookup,
// so a broken one merely ends the connection (it cannot be reused) and the chain goes on.
void HttpClient::FinishBody(const ResponseHead& head, ResponseKind kind) {
    bool reusable = false;
    try {
        reusable = DiscardBody(head) && KeepsConnection(head);
    } catch (const DeadlineError&) {
        throw;
    } catch (const FetchError& e) {
        if (kind != ResponseKind::Redirect) throw;
        Trace("* redirect body dropped: ", e.what());
    }
    if (!reusable) m_connection->Close();
}

bool HttpClient::DiscardBody(const ResponseHead& head) {
    if (!HasBody(head)) return true;
    if (head.Chunked) {
        if (!DiscardChunkedBody()) throw FetchError("the chunked body ended early or is malformed");
        return !head.ContentLength;
    }
    if (!head.OtherTransferCoding && head.BadContentLength) throw FetchError("a bad Content-Length");
    if (!head.OtherTransferCoding && head.ContentLength) {
        if (!m_connection->Discard(*head.ContentLength)) throw FetchError("the body ended early");
        return true;
    }
    if (!m_connection->DiscardToClose()) throw FetchError("the connection broke inside the body");
    return false;
}

bool HttpClient::DiscardChunkedBody() {
    for (;;) {
        std::string_view line;
        if (m_connection->ReadLine(line, http::kMaxLineLength) != HttpConnection::LineStatus::Ok) return false;
        const auto size = ParseChunkSize(line);
        if (!size) return false;
        if (*size == 0) break;
        if (!m_connection->Discard(*size)) return false;
        if (m_connection->ReadLine(line, 0) != HttpConnection::LineStatus::Ok) return false;
    }
    for (;;) {  // trailer lines up to the empty one
        std::string_view line;
        if (m_connection->ReadLine(line, http::kMaxLineLength) != HttpConnection::LineStatus::Ok) return false;
        if (line.empty()) return true;
    }
}

void HttpClient::Report(std::optional<int> status, HopKind kind) const {
    if (m_hopObserver) m_hopObserver(Hop{DestinationText(m_current), status, kind});
}

void HttpClient::Trace(std::string_view prefix, std::string_view text) const {
    if (m_trace) m_trace(std::string(prefix) + Printable(text));
}

}  // namespace morvane
