#pragma once

// A standard header first: Asio picks its allocation functions by what the standard library
// declares, and every file must see it pick the same ones.
#include <cstddef>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

namespace morvane {

// The order in which a host's addresses are tried (RFC 8305 section 4): the resolver's order,
// with IPv6 and IPv4 addresses alternating, starting with the family of the first.
//
//   {6a, 6b, 4a, 4b} -> {6a, 4a, 6b, 4b};  {4a, 4b, 6a} -> {4a, 6a, 4b}
[[nodiscard]] std::vector<asio::ip::tcp::endpoint> InterleaveFamilies(const std::vector<asio::ip::tcp::endpoint>& found);

// Connection attempts to a host's addresses as RFC 8305 section 5 makes them: one address at a
// time in InterleaveFamilies order, the next started when the previous one failed or after
// kAttemptDelay without an answer, while the earlier ones go on; the first to connect wins and
// the others are closed. `done` runs on `io` once: with no error when `winner` holds the
// connected socket, else with the last attempt's error once every address failed. Cancel() ends
// every attempt; `done` then runs with asio::error::operation_aborted, or not at all when it had
// already run.
//
//   auto attempts = ConnectAttempts::Start(io, socket, endpoints, [](std::error_code e) { ... });
class ConnectAttempts : public std::enable_shared_from_this<ConnectAttempts> {
public:
    static constexpr std::chrono::milliseconds kAttemptDelay{250};
    using Done = std::function<void(std::error_code)>;

    // `winner` must live until `done` ran or Cancel() returned. No `endpoints`: `done` runs with
    // asio::error::host_not_found.
    [[nodiscard]] static std::shared_ptr<ConnectAttempts> Start(asio::io_context& io, asio::ip::tcp::socket& winner,
                                                                const std::vector<asio::ip::tcp::endpoint>& endpoints,
                                                                Done done);
    void Cancel();

    ConnectAttempts(asio::io_context& io, asio::ip::tcp::socket& winner,
                    std::vector<asio::ip::tcp::endpoint> endpoints, Done done);

private:
    void StartNext();
    void Answered(std::size_t attempt, std::error_code error);
    void Finish(std::error_code error);

    asio::io_context& m_io;
    asio::ip::tcp::socket& m_winner;
    std::vector<asio::ip::tcp::endpoint> m_endpoints;
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> m_attempts;  // one per address started
    asio::steady_timer m_delay;
    Done m_done;
    std::size_t m_pending = 0;  // attempts started that have not answered
    std::error_code m_lastError;
    bool m_finished = false;
};

}  // namespace morvane
