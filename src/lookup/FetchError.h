#pragma once

#include <stdexcept>

namespace morvane {

// Any failure of the HTTP client's fetch: the address, the connection, the response or its body.
// The message names the cause for tracing; users only learn that the lookup failed.
class FetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace morvane
