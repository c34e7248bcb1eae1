#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lookup/FetchError.h"
#include "lookup/HttpClient.h"

namespace morvane {

// Any failure of the lookup's fetch, whatever its cause; what() names the cause for tracing,
// Cause() and Status() sort it for the user.
class LookupFailure : public std::runtime_error {
public:
    explicit LookupFailure(const std::string& message, FailureCause cause = FailureCause::Other,
                           std::optional<int> status = std::nullopt)
        : std::runtime_error(message), m_cause(cause), m_status(status) {}

    [[nodiscard]] FailureCause Cause() const { return m_cause; }
    [[nodiscard]] std::optional<int> Status() const { return m_status; }

private:
    FailureCause m_cause;
    std::optional<int> m_status;
};

// The current address lacks what its text needs: "Protocol field is empty" or "Host field is
// empty". Not a lookup failure.
class AddressTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fetches `affiliateAddress` (taken unchanged: not trimmed, an empty one included) with `client`,
// following its redirects, and returns the text of the client's current address afterwards
// (scheme, "://", host, ":" and port, directory, document, query) with every ":80" removed -
// anywhere in the text, not only a port of 80; an https address also loses a port "443".
// Throws LookupFailure when the fetch fails (a limit that ran out and a failed TLS connection
// included) and AddressTextError when the current address has no scheme or no host. The client
// keeps its current address, cookies and open connection for the next lookup.
//
//   LookUpDestination(client, "http://h/a") == "http://h/b" when h redirects to /b
[[nodiscard]] std::string LookUpDestination(HttpClient& client, std::string_view affiliateAddress);

}  // namespace morvane
