/*
 * Runs one client connection as a chain of blocking steps over Asio. Open closes what was there,
 * resolves the name, connects and, where asked, makes the TLS handshake; reads and writes then go
 * through the TLS channel if there is one, else straight to the socket. Steps that wait go through
 * Impl::Run, which starts an asynchronous operation and turns the event loop until it completes or
 * a limit passes. The TLS client is made while the network is busy, and a failure there is kept
 * until it can be reported. After a step reaches its limit the socket is closed, so the transport
 * must be opened again.
 */
#include "lookup/net/Transport.h"

#include <poll.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <cerrno>
#include <exception>
#include <functional>
#include <vector>

#include "lookup/FetchError.h"
#include "lookup/HttpText.h"
#include "lookup/address/PeerName.h"
#include "lookup/net/ConnectAttempts.h"
#include "lookup/net/NameCache.h"
#include "lookup/net/TlsContext.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using tcp = asio::ip::tcp;

// The outcome of one asynchronous step, shared with its handlers: a handler may still run after
// the step was given up, so it must own what it touches.
struct Pending {
    bool done = false;
    bool timedOut = false;
    std::error_code error;
    std::size_t bytes = 0;
};
using Done = std::function<void(std::error_code, std::size_t)>;

[[nodiscard]] std::string Duration(std::chrono::milliseconds d) {
    return d.count() % 1000 == 0 ? std::to_string(d.count() / 1000) + " s" : std::to_string(d.count()) + " ms";
}

// An address literal needs no name lookup: an IPv4 one in any form the resolver takes as one.
[[nodiscard]] std::optional<tcp::endpoint> LiteralEndpoint(const std::string& name, unsigned short port) {
    // The IPv4 literal comes in network byte order while address_v4 takes a host-order number,
    // hence ntohl. What is left may be an IPv6 literal; text that make_address refuses is a name
    // to look up.
    if (const auto v4 = Ipv4Literal(name)) return tcp::endpoint(asio::ip::address_v4(ntohl(*v4)), port);
    std::error_code notAnAddress;
    const asio::ip::address address = asio::ip::make_address(name, notAnAddress);
    if (notAnAddress) return std::nullopt;
    return tcp::endpoint(address, port);
}

}  // namespace

// Members are destroyed in reverse order of declaration, which matters here: the channel goes
// before the socket it runs on, the timer and socket before their io_context, and all of them
// before the TlsContext.
struct Transport::Impl {
    Impl(std::shared_ptr<NameCache> n, std::shared_ptr<TlsContext> t) : names(std::move(n)), tlsContext(std::move(t)) {}

    std::shared_ptr<NameCache> names;
    std::shared_ptr<TlsContext> tlsContext;  // kept while the channel may store its session there
    asio::io_context io;
    tcp::socket socket{io};
    asio::steady_timer timer{io};
    tls::Client* tlsClient = nullptr;
    // Kept and not thrown at once, since PrepareTls also runs inside a network step that has just
    // been started.
    std::exception_ptr tlsClientFailure;
    std::unique_ptr<tls::Channel> tls;
    bool secure = false;  // the connection being opened wants TLS
    std::chrono::milliseconds idle{0};
    std::optional<Clock::time_point> end;

    // Starts a step and runs the loop until it completes or its limit passes. A socket step that
    // times out is cancelled and drained at once; a name lookup is abandoned instead.
    Pending Run(const std::string& what, const std::function<void(Done)>& start, bool drainOnTimeout);
    [[noreturn]] void Fail(const std::string& what, const Pending& step, bool idleFirst);
    void CloseSocket();
    std::vector<tcp::endpoint> Resolve(const std::string& name, const std::string& label, const std::string& port);
    std::vector<tcp::endpoint> AskResolver(const std::string& name, const std::string& label);
    void Connect(const std::vector<tcp::endpoint>& endpoints, const std::string& peer);
    // Makes the TLS client, when the connection wants TLS, while the network is busy with a name
    // lookup or a connection.
    void PrepareTls();
    // Throws why the TLS client could not be made, if that is known: it fails the connection
    // whatever else went wrong.
    void ThrowTlsFailure();
    void Handshake(const std::string& name, const std::string& port, const std::string& peer);
    // Repeats a TLS step, waiting for the socket each time it asks to, until it is no longer waiting.
    tls::Progress Drive(const std::string& what, const std::function<tls::Progress()>& step);
};

std::vector<tcp::endpoint> Transport::Impl::Resolve(const std::string& name, const std::string& label,
                                                    const std::string& port) {
    const auto portNumber = static_cast<unsigned short>(std::stoi(port));
    if (const auto literal = LiteralEndpoint(name, portNumber)) return {*literal};
    std::vector<tcp::endpoint> endpoints = AskResolver(name, label);
    for (tcp::endpoint& endpoint : endpoints) endpoint.port(portNumber);
    return endpoints;
}

std::vector<tcp::endpoint> Transport::Impl::AskResolver(const std::string& name, const std::string& label) {
    auto found = std::make_shared<std::vector<tcp::endpoint>>();
    std::unique_ptr<NameCache::Ticket> ticket;
    auto work = asio::make_work_guard(io);  // the answer may come from another thread
    Pending step;
    try {
        step = Run(
            "resolving " + label,
            [&](Done done) {
                ticket = names->Ask(io, name, [done, found](std::error_code error, auto endpoints) {
                    *found = std::move(endpoints);
                    // The list must be stored first: done ends the loop in Run, and the result is
                    // read right after.
                    done(error, 0);
                });
                PrepareTls();
            },
            false);
    } catch (const DeadlineError&) {
        throw;  // the ticket goes with this frame: the resolution is abandoned
    } catch (const FetchError& e) {
        throw FetchError("cannot resolve " + label + ": " + e.what(), e.Cause());
    } catch (const std::system_error& e) {
        throw FetchError("cannot resolve " + label + ": " + e.what(), FailureCause::NameNotFound);
    }
    if (step.error || found->empty()) {
        const std::string why = step.error ? step.error.message() : "no address";
        throw FetchError("cannot resolve " + label + ": " + why, FailureCause::NameNotFound);
    }
    return *found;
}

void Transport::Impl::Connect(const std::vector<tcp::endpoint>& endpoints, const std::string& peer) {
    std::shared_ptr<ConnectAttempts> attempts;
    Pending step;
    try {
        step = Run(
            "connecting to " + peer,
            [&](Done done) {
                attempts = ConnectAttempts::Start(io, socket, endpoints, [done](std::error_code e) { done(e, 0); });
                PrepareTls();
            },
            false);
    } catch (const FetchError&) {
        // Run does not drain this step when it times out, so attempts still under way have to be
        // stopped before the error goes on.
        if (attempts) attempts->Cancel();
        throw;
    }
    if (step.error)
        throw FetchError("cannot connect to " + peer + ": " + step.error.message(), FailureCause::Connection);
    std::error_code ignored;
    // Turns off Nagle's algorithm, so that a small request is sent without waiting for earlier
    // data to be acknowledged. A refusal is ignored, since the connection works without it.
    socket.set_option(tcp::no_delay(true), ignored);
}

void Transport::Impl::PrepareTls() {
    // Does nothing once there is a client or a kept failure, so several steps may call it: Open
    // can reach it from the lookup, the connection and the handshake.
    if (!secure || tlsClient || tlsClientFailure) return;
    try {
        tlsClient = &tlsContext->Client();
    } catch (const TlsError&) {
        tlsClientFailure = std::current_exception();
    }
}

void Transport::Impl::ThrowTlsFailure() {
    if (tlsClientFailure) std::rethrow_exception(std::exchange(tlsClientFailure, nullptr));  // tried again next time
}

void Transport::Impl::Handshake(const std::string& name, const std::string& port, const std::string& peer) {
    // Needed for StartTls, which comes here without a lookup or connection of its own to prepare
    // the client.
    PrepareTls();
    ThrowTlsFailure();
    const TlsPeerName identity = TlsPeerNameOf(name);
    std::string error;
    // Lower case, so that spellings of a host differing only in case share one session; the port
    // keeps services on the same host apart.
    const std::string sessionKey = LowerCase(identity.Name) + ':' + port;
    tls = tlsClient->Connect(socket.native_handle(), {identity.Name, identity.IsAddress, sessionKey}, error);
    if (!tls) throw TlsError("cannot check the certificate against " + name + ": " + error);
    // The channel works on the raw handle; without this its calls could block instead of returning
    // WantRead or WantWrite, and no limit could apply.
    socket.native_non_blocking(true);
    const std::string what = "making the TLS handshake with " + peer;
    if (Drive(what, [this] { return tls->Handshake(); }) != tls::Progress::Done) {
        throw TlsError("TLS with " + peer + " failed: " + tls->Failure(),
                       tls->RefusedCertificate() ? FailureCause::Certificate : FailureCause::Tls);
    }
}

// The wait moves no bytes: it only tells when the socket is ready, and the step itself is then
// repeated. A handshake may have to wait several times; the idle limit starts anew for each wait,
// while the end limit covers them all.
tls::Progress Transport::Impl::Drive(const std::string& what, const std::function<tls::Progress()>& step) {
    for (;;) {
        const tls::Progress progress = step();
        if (progress != tls::Progress::WantRead && progress != tls::Progress::WantWrite) return progress;
        const auto wait = progress == tls::Progress::WantRead ? tcp::socket::wait_read : tcp::socket::wait_write;
        const Pending ready = Run(
            what, [&](Done done) { socket.async_wait(wait, [done](std::error_code e) { done(e, 0); }); }, true);
        if (ready.error) return tls::Progress::Failed;
    }
}

Pending Transport::Impl::Run(const std::string& what, const std::function<void(Done)>& start, bool drainOnTimeout) {
    auto pending = std::make_shared<Pending>();
    start([pending](std::error_code error, std::size_t bytes) {
        pending->done = true;
        pending->error = error;
        pending->bytes = bytes;
    });
    // The earlier limit wins and decides the message: with idle at 30 s and 120 s left, the step
    // stops after 30 s; with 20 s left, it stops at the end. The idle time counts from here, after
    // start has returned.
    std::optional<Clock::time_point> limit = end;
    const bool idleFirst = idle.count() > 0 && (!limit || Clock::now() + idle < *limit);
    if (idleFirst) limit = Clock::now() + idle;
    if (limit) {
        timer.expires_at(*limit);
        timer.async_wait([pending](std::error_code error) {
            if (!error && !pending->done) pending->timedOut = true;
        });
    }
    // The loop counts as stopped once it has run out of work, as it may have in an earlier step;
    // without a restart run_one would return 0 at once.
    io.restart();
    // A 0 from run_one with neither flag set means no work is left that could complete the step;
    // Fail reports it as a stopped connection.
    while (!pending->done && !pending->timedOut && io.run_one() > 0) {
    }
    // The handler of the cancelled wait may run during a later step; it touches just its own
    // Pending.
    timer.cancel();
    if (pending->done) return *pending;
    CloseSocket();
    if (drainOnTimeout) {
        // The operation may still hold the caller's buffer, so its handler must run before the
        // exception leaves this function.
        while (!pending->done && io.run_one() > 0) {
        }
    }
    Fail(what, *pending, idleFirst);
}

void Transport::Impl::Fail(const std::string& what, const Pending& step, bool idleFirst) {
    if (!step.timedOut) throw FetchError("the connection stopped while " + what, FailureCause::Connection);
    if (idleFirst) throw DeadlineError("no progress for " + Duration(idle) + " while " + what);
    throw DeadlineError("the lookup reached its time limit while " + what);
}

void Transport::Impl::CloseSocket() {
    tls.reset();  // before its socket goes
    std::error_code ignored;
    socket.close(ignored);  // cancels what is pending; the handlers see operation_aborted
}

Transport::Transport(std::shared_ptr<NameCache> names, std::shared_ptr<TlsContext> tls)
    : m_impl(std::make_unique<Impl>(std::move(names), std::move(tls))) {}

Transport::~Transport() = default;

void Transport::SetLimits(std::chrono::milliseconds idle, std::optional<Clock::time_point> end) {
    m_impl->idle = idle;
    m_impl->end = end;
}

void Transport::Open(const std::string& name, const std::string& label, const std::string& port, bool secure) {
    Close();
    m_impl->secure = secure;
    const std::string peer = label + ':' + port;
    try {
        m_impl->Connect(m_impl->Resolve(name, label, port), peer);
        if (secure) m_impl->Handshake(name, port, peer);
    } catch (const FetchError&) {
        Close();
        // A kept TLS failure replaces the network error. Where Handshake has already thrown it, it
        // was cleared on the way and the current error goes on.
        m_impl->ThrowTlsFailure();
        throw;
    }
}

void Transport::StartTls(const std::string& name, const std::string& label, const std::string& port) {
    m_impl->secure = true;
    try {
        m_impl->Handshake(name, port, label + ':' + port);
    } catch (const FetchError&) {
        Close();
        throw;
    }
}

void Transport::Close() { m_impl->CloseSocket(); }

bool Transport::IsOpen() const { return m_impl->socket.is_open(); }

bool Transport::IsQuiet() const {
    if (!m_impl->socket.is_open()) return false;
    if (m_impl->tls) return !m_impl->tls->HoldsUnreadData();
    pollfd probe{};
    probe.fd = m_impl->socket.native_handle();
    probe.events = POLLIN;
    // A close by the peer also makes the socket readable, so a result of 0 means that neither
    // bytes nor a close are waiting. A failed poll gives -1 and counts as not quiet.
    return ::poll(&probe, 1, 0) == 0;
}

std::size_t Transport::ReadSome(char* data, std::size_t size, ReadEnd& end) {
    Impl& d = *m_impl;
    if (d.tls) {
        std::size_t got = 0;
        const tls::Progress progress = d.Drive("reading the response", [&] { return d.tls->Read(data, size, got); });
        end = progress == tls::Progress::Done     ? ReadEnd::Data
              : progress == tls::Progress::Closed ? ReadEnd::End
                                                  : ReadEnd::Broken;
        return got;
    }
    const Pending step = d.Run(
        "reading the response", [&](Done done) { d.socket.async_read_some(asio::buffer(data, size), done); }, true);
    end = !step.error ? ReadEnd::Data : step.error == asio::error::eof ? ReadEnd::End : ReadEnd::Broken;
    return step.error ? 0 : step.bytes;
}

// Takes what is there without waiting, so no limit applies and Run is not used. ReadEnd::Nothing
// means try later: the TLS channel wants the socket first, or a plain recv would block. The size
// must be over 0, since a 0 from recv is read as the end of the connection.
std::size_t Transport::ReadReady(char* data, std::size_t size, ReadEnd& end) {
    Impl& d = *m_impl;
    if (d.tls) {
        std::size_t got = 0;
        const tls::Progress progress = d.tls->Read(data, size, got);
        end = progress == tls::Progress::Done     ? ReadEnd::Data
              : progress == tls::Progress::Closed ? ReadEnd::End
              : progress == tls::Progress::Failed ? ReadEnd::Broken
                                                  : ReadEnd::Nothing;
        return end == ReadEnd::Data ? got : 0;
    }
    const ssize_t n = ::recv(d.socket.native_handle(), data, size, MSG_DONTWAIT);
    end = n > 0                                       ? ReadEnd::Data
          : n == 0                                    ? ReadEnd::End
          : (errno == EAGAIN || errno == EWOULDBLOCK) ? ReadEnd::Nothing
                                                      : ReadEnd::Broken;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool Transport::Write(std::string_view bytes) {
    Impl& d = *m_impl;
    if (d.tls) {
        // One Write may take only part of the bytes; what it took is cut off and the rest goes
        // again, so true means that all of it was handed over.
        while (!bytes.empty()) {
            std::size_t put = 0;
            const auto progress =
                d.Drive("sending the request", [&] { return d.tls->Write(bytes.data(), bytes.size(), put); });
            if (progress != tls::Progress::Done) return false;
            bytes.remove_prefix(put);
        }
        return true;
    }
    // async_write goes on until all bytes are written or an error comes, so a single idle limit
    // covers the whole text here.
    const Pending step = d.Run(
        "sending the request",
        [&](Done done) { asio::async_write(d.socket, asio::buffer(bytes.data(), bytes.size()), done); }, true);
    return !step.error;
}

}  // namespace morvane
