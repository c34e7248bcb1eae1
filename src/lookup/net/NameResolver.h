#pragma once

// A standard header first: Asio picks its allocation functions by what the standard library
// declares, and every file must see it pick the same ones.
#include <cstddef>

#include <asio/ip/tcp.hpp>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace morvane {

// One name lookup through the system's resolver (getaddrinfo), on a detached thread of its own.
// The system's resolver cannot be stopped, so nothing ever waits for the thread: neither the
// caller nor the exit. NameCache decides when a lookup starts and who hears its answer.
//
//   NameResolver::Start("example.test", [](std::error_code e, auto found) { ... });  // on the thread
class NameResolver {
public:
    using Handler = std::function<void(std::error_code error, std::vector<asio::ip::tcp::endpoint> found)>;

    // Starts resolving `name` (the endpoints' ports are 0); `done` runs on the lookup's thread
    // with the error getaddrinfo reports or every address it found, in its order. Throws
    // std::system_error when no thread can be started.
    static void Start(std::string name, Handler done);

    // The error a failed getaddrinfo reports, with gai_strerror's text.
    [[nodiscard]] static const std::error_category& Category();
};

}  // namespace morvane
