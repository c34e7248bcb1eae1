#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace morvane {

// Why a fetch failed, in the words a user needs to decide what to do next.
enum class FailureCause {
    Other,             // anything below does not name: a broken response or body
    HttpsOff,          // an https address while https is not allowed
    Address,           // the address cannot be requested: control byte, port, scheme, no host
    NameNotFound,      // the host name does not resolve
    Connection,        // no connection could be made, or it broke before a response
    Tls,               // the secure connection failed: what() holds OpenSSL's reason
    Certificate,       // the server's certificate was refused: untrusted, expired, for another name
    TlsModule,         // the TLS module is missing, damaged or of another build: an install fault
    TimeLimit,         // a limit of the lookup ran out
    Status,            // the server answered with a failure status (FetchError::Status)
    TooManyRedirects,  // the last allowed request was still answered by a redirect
    ProxySetting,      // the proxy address that applies cannot be used (scheme, port, ...)
    ProxyConnection,   // the proxy cannot be resolved or reached, or broke before it answered
    ProxyAuth,         // the proxy answered 407: it wants credentials, or refused those given
    ProxyRefused,      // the proxy answered the tunnel's CONNECT with another failure status
};

// Any failure of the HTTP client's fetch: the address, the connection, the response or its body.
// The message names the cause for tracing; Cause() sorts it for the user. Neither the message nor
// Proxy() ever holds a proxy's credentials.
class FetchError : public std::runtime_error {
public:
    explicit FetchError(const std::string& message, FailureCause cause = FailureCause::Other,
                        std::optional<int> status = std::nullopt, std::string proxy = {})
        : std::runtime_error(message), m_cause(cause), m_status(status), m_proxy(std::move(proxy)) {}

    [[nodiscard]] FailureCause Cause() const { return m_cause; }
    // The failure response's status code, for FailureCause::Status, ProxyAuth and ProxyRefused
    // (none without a number).
    [[nodiscard]] std::optional<int> Status() const { return m_status; }
    // "host:port" of the proxy that the failed request went through; empty where it went direct.
    [[nodiscard]] const std::string& Proxy() const { return m_proxy; }

private:
    FailureCause m_cause;
    std::optional<int> m_status;
    std::string m_proxy;
};

// A limit of the lookup ran out: no progress for the idle limit, or the whole lookup too long.
class DeadlineError : public FetchError {
public:
    explicit DeadlineError(const std::string& message) : FetchError(message, FailureCause::TimeLimit) {}
};

// A secure connection could not be made: handshake or protocol (FailureCause::Tls), or the
// certificate (FailureCause::Certificate).
class TlsError : public FetchError {
public:
    explicit TlsError(const std::string& message, FailureCause cause = FailureCause::Tls)
        : FetchError(message, cause) {}
};

}  // namespace morvane
