#pragma once

// A standard header first: Asio picks its allocation functions by what the standard library
// declares, and every file must see it pick the same ones.
#include <cstddef>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace morvane {

// The addresses of the host names a client (or the clients that share it) resolved, each kept
// for kKeepTime after its answer, as curl keeps them; a failed resolution is not kept. Names are
// compared without regard to ASCII case. At most one resolution of a name runs at a time: a
// second asker waits for the first one's answer.
//
// The system's resolver cannot be stopped, so an asker that gives up (its ticket destroyed)
// leaves the resolution running; once no asker waits for it, it is abandoned. At most
// kAbandonedLimit abandoned resolutions run in the whole process: while that many do, a name that
// needs a new resolution fails at once (a few more may end up abandoned when that many askers
// give up at the same moment). Nothing ever waits for a resolution's thread, neither a destructor
// nor the exit. Safe to share between threads.
//
//   auto ticket = cache.Ask(io, "example.test", [](std::error_code e, auto found) { ... });
//   io.run_one() until the handler ran, or destroy the ticket to stop hearing from it
class NameCache {
public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void(std::error_code error, std::vector<asio::ip::tcp::endpoint> found)>;
    static constexpr std::chrono::seconds kKeepTime{60};
    static constexpr std::size_t kAbandonedLimit = 8;
    static constexpr std::size_t kCapacity = 1024;  // names kept; the one to expire first goes

    // An asker's hold on an answer: `done` may run (on `io`) only while the ticket lives.
    class Ticket {
    public:
        virtual ~Ticket() = default;
    };

    // `now` is the clock that ages the kept addresses (a test's own, to age them without waiting).
    explicit NameCache(std::function<Clock::time_point()> now = Clock::now);
    ~NameCache();
    NameCache(const NameCache&) = delete;
    NameCache& operator=(const NameCache&) = delete;

    // Posts to `io` the kept addresses of `name` (ports 0, in the resolver's order) or, when none
    // are kept, the outcome of a resolution started or joined for it: an error, or at least one
    // address. Throws FetchError (FailureCause::NameNotFound, "name lookups are not answering")
    // when it would start one while kAbandonedLimit are abandoned, std::system_error when no
    // thread can be started.
    [[nodiscard]] std::unique_ptr<Ticket> Ask(asio::io_context& io, const std::string& name, Handler done);

    // Abandoned resolutions still running in the process.
    [[nodiscard]] static std::size_t AbandonedCount();

private:
    struct State;
    struct Flight;
    class Waiting;
    static void Finish(const std::shared_ptr<State>& state, const std::string& key,
                       const std::shared_ptr<Flight>& flight, std::error_code error,
                       std::vector<asio::ip::tcp::endpoint> found);
    std::shared_ptr<State> m_state;  // shared with the resolutions' threads
};

}  // namespace morvane
