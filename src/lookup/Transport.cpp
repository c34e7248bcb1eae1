/*
 * Drives one TCP connection, plain or TLS, as blocking steps over asio's asynchronous calls. Open
 * resolves the name, connects and, if asked, makes the TLS handshake; ReadSome and Write then use
 * whichever stream is in place. Each of these waits goes through Run, which turns the event loop
 * on the caller's thread until the step completes or a limit passes. Handlers therefore run only
 * inside some Run call, possibly a later one than their own. A step that runs out of time closes
 * the socket and throws, so the connection must be opened again.
 */
#include "lookup/Transport.h"

#include <poll.h>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <functional>
#include <vector>

#include "lookup/FetchError.h"
#include "lookup/TlsSetup.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using tcp = asio::ip::tcp;

// The outcome of one asynchronous step, shared with its handlers: a handler may still run after
// the step was given up, so it must own what it touches.
struct Pending {
    bool done = false;
    // Set only while `done` is false, though `done` may still follow when the cancelled step is
    // drained.
    bool timedOut = false;
    std::error_code error;
    std::size_t bytes = 0;
};
using Done = std::function<void(std::error_code, std::size_t)>;

// Whole seconds are shown as seconds, all else in milliseconds: 30000 gives "30 s", 1500 gives
// "1500 ms".
[[nodiscard]] std::string Duration(std::chrono::milliseconds d) {
    return d.count() % 1000 == 0 ? std::to_string(d.count() / 1000) + " s" : std::to_string(d.count()) + " ms";
}

[[nodiscard]] bool IsCleanEnd(const std::error_code& error) {
    // Many servers close without TLS's close_notify; a body that is only dropped loses nothing by it.
    return error == asio::error::eof || error == asio::ssl::error::stream_truncated;
}

}  // namespace

struct Transport::Impl {
    // Declaration order matters: members are destroyed in reverse, so the TLS stream goes before
    // the context and socket it refers to, and the loop goes last.
    asio::io_context io;
    tcp::resolver resolver{io};
    tcp::socket socket{io};
    asio::steady_timer timer{io};
    std::unique_ptr<asio::ssl::context> tlsContext;
    std::unique_ptr<asio::ssl::stream<tcp::socket&>> tls;
    // Zero means no limit on a single step.
    std::chrono::milliseconds idle{0};
    // A fixed moment shared by all steps, so time spent in one is gone for the next; none means no
    // overall limit.
    std::optional<Clock::time_point> end;

    // Starts a step and runs the loop until it completes or its limit passes. A socket step that
    // times out is cancelled and drained at once; a name lookup cannot be stopped inside the
    // system's resolver, so it is abandoned instead and its handler runs whenever it returns.
    Pending Run(const std::string& what, const std::function<void(Done)>& start, bool drainOnTimeout);
    void CloseSocket();
    std::vector<tcp::endpoint> Resolve(const std::string& name, const std::string& label, const std::string& port);
    void Handshake(const std::string& name, const std::string& peer);
    // Calls `op` with the TLS stream when the connection has one, else with the plain socket.
    template <typename Op>
    void OnStream(Op&& op) {
        if (tls) {
            op(*tls);
        } else {
            op(socket);
        }
    }
};

// An IP address needs no name lookup, and so no trip through the system resolver's thread.
std::vector<tcp::endpoint> Transport::Impl::Resolve(const std::string& name, const std::string& label,
                                                    const std::string& port) {
    // Shared with the handler, because an abandoned lookup may still deliver its results after
    // this method has thrown.
    auto endpoints = std::make_shared<std::vector<tcp::endpoint>>();
    std::error_code notAnAddress;
    const asio::ip::address literal = asio::ip::make_address(name, notAnAddress);
    if (!notAnAddress) {
        // The port must already be known to be a decimal number that fits 16 bits: the cast does
        // not check it.
        endpoints->emplace_back(literal, static_cast<unsigned short>(std::stoi(port)));
        return *endpoints;
    }
    const Pending step = Run(
        "resolving " + label,
        [&](Done done) {
            resolver.async_resolve(name, port, tcp::resolver::numeric_service,
                                   [done, endpoints](std::error_code error, const tcp::resolver::results_type& found) {
                                       for (const auto& entry : found) endpoints->push_back(entry.endpoint());
                                       done(error, 0);
                                   });
        },
        false);
    if (step.error)
        throw FetchError("cannot resolve " + label + ": " + step.error.message(), FailureCause::NameNotFound);
    return *endpoints;
}

void Transport::Impl::Handshake(const std::string& name, const std::string& peer) {
    // Made at the first secure connection and reused by later ones, so the trust store is loaded
    // once per Transport.
    if (!tlsContext) tlsContext = tls::MakeClientContext();
    tls = std::make_unique<asio::ssl::stream<tcp::socket&>>(socket, *tlsContext);
    // Has to precede the handshake, since SNI travels in its first message.
    tls::PrepareConnection(tls->native_handle(), name);
    const Pending step = Run(
        "making the TLS handshake with " + peer,
        [&](Done done) {
            tls->async_handshake(asio::ssl::stream_base::client, [done](std::error_code error) { done(error, 0); });
        },
        true);
    // The description reads the SSL object, so the stream must still exist here; Open closes it
    // afterwards.
    if (step.error)
        throw TlsError("TLS with " + peer + " failed: " + tls::DescribeFailure(tls->native_handle(), step.error));
}

Pending Transport::Impl::Run(const std::string& what, const std::function<void(Done)>& start, bool drainOnTimeout) {
    auto pending = std::make_shared<Pending>();
    start([pending](std::error_code error, std::size_t bytes) {
        pending->done = true;
        pending->error = error;
        pending->bytes = bytes;
    });
    std::optional<Clock::time_point> limit = end;
    // The nearer limit wins, and `idleFirst` remembers which one it was for the message. With 30 s
    // idle and 10 s left until `end`, the limit stays `end` and the flag is false.
    const bool idleFirst = idle.count() > 0 && (!limit || Clock::now() + idle < *limit);
    if (idleFirst) limit = Clock::now() + idle;
    if (limit) {
        timer.expires_at(*limit);
        timer.async_wait([pending](std::error_code error) {
            // A cancelled timer arrives with an error and is ignored. One that had already expired
            // can run during a later step, but marks only its own step's Pending.
            if (!error && !pending->done) pending->timedOut = true;
        });
    }
    // A loop that ran out of work stays stopped, and run_one would return 0 at once without this.
    io.restart();
    // Each turn may also run a leftover handler of an earlier step, so the flags are checked again
    // after every one.
    while (!pending->done && !pending->timedOut && io.run_one() > 0) {
    }
    timer.cancel();
    // Completion includes failure: the step's error goes back to the caller, who decides what it
    // means.
    if (pending->done) return *pending;
    resolver.cancel();
    CloseSocket();
    // Draining ensures that no socket operation still uses the caller's buffer or the TLS stream
    // once this method throws.
    if (drainOnTimeout) {
        while (!pending->done && io.run_one() > 0) {
        }
    }
    // Neither flag is set when the loop ran out of work before the step's handler was called.
    if (!pending->timedOut) throw FetchError("the connection stopped while " + what, FailureCause::Connection);
    if (idleFirst) throw DeadlineError("no progress for " + Duration(idle) + " while " + what);
    throw DeadlineError("the lookup reached its time limit while " + what);
}

void Transport::Impl::CloseSocket() {
    std::error_code ignored;
    socket.close(ignored);  // cancels what is pending; the handlers see operation_aborted
}

Transport::Transport() : m_impl(std::make_unique<Impl>()) {}

Transport::~Transport() = default;

// Run reads both values as a step starts, so a change takes effect from the next step on.
void Transport::SetLimits(std::chrono::milliseconds idle, std::optional<Clock::time_point> end) {
    m_impl->idle = idle;
    m_impl->end = end;
}

void Transport::Open(const std::string& name, const std::string& label, const std::string& port, bool secure) {
    Close();
    const std::vector<tcp::endpoint> endpoints = m_impl->Resolve(name, label, port);
    const std::string peer = label + ':' + port;
    // The endpoints are tried in turn within this one step, so a single idle limit covers all the
    // attempts together.
    const Pending step = m_impl->Run(
        "connecting to " + peer,
        [&](Done done) {
            asio::async_connect(m_impl->socket, endpoints,
                                [done](std::error_code error, const tcp::endpoint&) { done(error, 0); });
        },
        true);
    if (step.error)
        throw FetchError("cannot connect to " + peer + ": " + step.error.message(), FailureCause::Connection);
    std::error_code ignored;
    // Sends small writes without waiting to gather more; a failure costs only speed and is
    // ignored.
    m_impl->socket.set_option(tcp::no_delay(true), ignored);
    if (!secure) return;
    try {
        m_impl->Handshake(name, peer);
    } catch (const FetchError&) {
        // The TCP connection may still be open after a failed handshake; closing it keeps IsOpen
        // from reporting a usable connection.
        Close();
        throw;
    }
}

void Transport::Close() {
    // The stream refers to the socket and goes first. Its absence also makes OnStream choose the
    // plain socket for the next connection.
    m_impl->tls.reset();
    m_impl->CloseSocket();
}

bool Transport::IsOpen() const { return m_impl->socket.is_open(); }

bool Transport::IsQuiet() const {
    if (!m_impl->socket.is_open()) return false;
    // Bytes that OpenSSL has already decrypted no longer show on the socket, so poll alone would
    // miss them.
    if (m_impl->tls && SSL_pending(m_impl->tls->native_handle()) > 0) return false;
    pollfd probe{};
    probe.fd = m_impl->socket.native_handle();
    probe.events = POLLIN;
    // With a zero timeout poll returns at once. Waiting data, a close by the peer or a failed poll
    // all give a nonzero result, hence false.
    return ::poll(&probe, 1, 0) == 0;
}

std::size_t Transport::ReadSome(char* data, std::size_t size, ReadEnd& end) {
    Impl& d = *m_impl;
    const Pending step = d.Run(
        "reading the response",
        [&](Done done) { d.OnStream([&](auto& stream) { stream.async_read_some(asio::buffer(data, size), done); }); },
        true);
    // Only errors of the read itself are mapped here; a passed limit leaves Run as an exception.
    end = !step.error ? ReadEnd::Data : IsCleanEnd(step.error) ? ReadEnd::End : ReadEnd::Broken;
    return step.error ? 0 : step.bytes;
}

bool Transport::Write(std::string_view bytes) {
    Impl& d = *m_impl;
    const auto buffer = asio::buffer(bytes.data(), bytes.size());
    // async_write completes once all bytes are sent or an error occurs, so the idle limit spans
    // the whole request rather than each piece.
    const Pending step = d.Run(
        "sending the request",
        [&](Done done) { d.OnStream([&](auto& stream) { asio::async_write(stream, buffer, done); }); }, true);
    return !step.error;
}

}  // namespace morvane
