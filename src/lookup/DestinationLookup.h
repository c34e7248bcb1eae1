#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "lookup/FetchError.h"
#include "lookup/HttpClient.h"

namespace morvane {

// Any failure of the lookup's fetch, whatever its cause; what() names the cause for tracing,
// Cause() and Status() sort it for the user.
class LookupFailure : public FetchError {
public:
    using FetchError::FetchError;
};

// The current address lacks what its text needs: "Protocol field is empty" or "Host field is
// empty". Not a lookup failure.
class AddressTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fetches `affiliateAddress` (taken unchanged: not trimmed, an empty one included) with `client`,
// following its redirects, and returns the text of the client's current address afterwards
// (scheme, "://", host, ":" and port, directory, document, query), without the port where it is
// the scheme's default (DestinationText).
// Throws LookupFailure when the fetch fails (a limit that ran out and a failed TLS connection
// included), its Proxy() naming the proxy that the failed request went through, if any and AddressTextError when the current address has no scheme or no host. The client
// keeps its current address, cookies and open connection for the next lookup.
//
//   LookUpDestination(client, "http://h/a") == "http://h/b" when h redirects to /b
[[nodiscard]] std::string LookUpDestination(HttpClient& client, std::string_view affiliateAddress);

}  // namespace morvane
