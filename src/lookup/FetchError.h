#pragma once

#include <stdexcept>

namespace morvane {

// Any failure of the HTTP client's fetch: the address, the connection, the response or its body.
// The message names the cause for tracing; users only learn that the lookup failed.
class FetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A limit of the lookup ran out: no progress for the idle limit, or the whole lookup too long.
class DeadlineError : public FetchError {
public:
    using FetchError::FetchError;
};

// A secure connection could not be made: handshake, protocol or certificate.
class TlsError : public FetchError {
public:
    using FetchError::FetchError;
};

}  // namespace morvane
