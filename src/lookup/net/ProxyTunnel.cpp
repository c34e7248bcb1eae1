/*
 * Asks a proxy for a tunnel over a connection that is already open: one CONNECT request goes out,
 * then answers are read line by line until a final one decides. An answer that does not agree to
 * the tunnel leaves as a FetchError carrying the proxy's label, so the caller goes on only after a
 * 2xx. The stream then stands right behind the head of that answer.
 */
#include "lookup/net/ProxyTunnel.h"

#include "lookup/FetchError.h"
#include "lookup/HttpSettings.h"
#include "lookup/HttpText.h"
#include "lookup/http/HttpRequest.h"
#include "lookup/http/ResponseHead.h"
#include "lookup/net/HttpConnection.h"

namespace morvane {
namespace {

// Each call starts a fresh parser, so nothing of an interim answer carries over into the next
// head. A connection that closes halfway through a head fails like one that never answered.
[[nodiscard]] ResponseHead ReadAnswer(HttpConnection& connection, const ProxyServer& proxy) {
    ResponseHeadParser parser;
    for (;;) {
        std::string_view line;
        switch (connection.ReadLine(line, http::kMaxLineLength)) {
            case HttpConnection::LineStatus::TooLong:
                throw FetchError("the proxy " + proxy.Label() + " answered CONNECT with a line longer than 16384 bytes",
                                 FailureCause::ProxyConnection, std::nullopt, proxy.Label());
            case HttpConnection::LineStatus::Closed:
                throw FetchError("the proxy " + proxy.Label() + " closed the connection before it answered CONNECT",
                                 FailureCause::ProxyConnection, std::nullopt, proxy.Label());
            case HttpConnection::LineStatus::Ok:
                if (parser.Feed(line) == ResponseHeadParser::Status::Complete) return parser.TakeHead();
        }
    }
}

}  // namespace

void ThrowProxyAuthFailure(const ProxyServer& proxy) {
    const std::string why = proxy.HasCredentials ? " refused the user name and password given"
                                                 : " asks for a user name and password";
    throw FetchError("the proxy " + proxy.Label() + why, FailureCause::ProxyAuth, 407, proxy.Label());
}

void AskForTunnel(HttpConnection& connection, const ProxyServer& proxy, std::string_view host, std::uint16_t port) {
    const std::string authorization =
        proxy.HasCredentials ? BasicAuthorization(proxy.UserName, proxy.Password) : std::string();
    connection.Write(BuildConnectRequest(host, port, authorization));
    ResponseHead head = ReadAnswer(connection, proxy);
    while (head.Status && *head.Status >= 100 && *head.Status < 200) head = ReadAnswer(connection, proxy);
    // An answer without a status is an empty optional, which never equals 407, so it falls through
    // to the refusal below.
    if (head.Status == 407) ThrowProxyAuthFailure(proxy);
    if (!head.Status || *head.Status < 200 || *head.Status > 299) {
        throw FetchError("the proxy " + proxy.Label() + " refused the tunnel: \"" + Printable(head.StatusLine) + '"',
                         FailureCause::ProxyRefused, head.Status, proxy.Label());
    }
    // Bytes behind the head would otherwise be taken for the start of the server's own stream.
    if (!connection.IsUsable()) {
        throw FetchError("the proxy " + proxy.Label() + " sent more than its answer to CONNECT",
                         FailureCause::ProxyConnection, std::nullopt, proxy.Label());
    }
}

}  // namespace morvane
