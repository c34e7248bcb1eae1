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
};

// Any failure of the HTTP client's fetch: the address, the connection, the response or its body.
// The message names the cause for tracing; Cause() sorts it for the user.
class FetchError : public std::runtime_error {
public:
    explicit FetchError(const std::string& message, FailureCause cause = FailureCause::Other,
                        std::optional<int> status = std::nullopt)
        : std::runtime_error(message), m_cause(cause), m_status(status) {}

    [[nodiscard]] FailureCause Cause() const { return m_cause; }
    // The failure response's status code, for FailureCause::Status (none without a number).
    [[nodiscard]] std::optional<int> Status() const { return m_status; }

private:
    FailureCause m_cause;
    std::optional<int> m_status;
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
