#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace morvane {

// One name lookup through the system's resolver (getaddrinfo), on a detached thread of its own.
// The system's resolver cannot be stopped, so a lookup that never returns is abandoned instead:
// it then holds nothing, neither the next lookup, nor the owner's destruction, nor the exit.
//
//   auto lookup = NameResolver::Start(io, "example.test", "80", [](std::error_code, auto found) {...});
//   ... io.run_one() until the handler ran, or: lookup->Abandon();
class NameResolver {
public:
    using Handler = std::function<void(std::error_code error, std::vector<asio::ip::tcp::endpoint> found)>;

    // Starts resolving `name` for the numeric `port`; `done` runs on `io` (posted to it) unless
    // Abandon() came first. Throws std::system_error when no thread can be started.
    [[nodiscard]] static std::shared_ptr<NameResolver> Start(asio::io_context& io, std::string name, std::string port,
                                                             Handler done);

    // From now on `done` never runs and `io` is never touched, so it may be destroyed.
    void Abandon();

    // The error a failed getaddrinfo reports, with gai_strerror's text.
    [[nodiscard]] static const std::error_category& Category();

private:
    struct Shared;
    explicit NameResolver(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::shared_ptr<Shared> m_shared;
};

}  // namespace morvane
