#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/TestCertificates.h"

namespace morvane::test {

// One request as the server received it: the raw bytes up to and including the empty line that
// ends its head, and the number of the connection it came on (0 for the first accepted, 1 for
// the next, ...).
struct ReceivedRequest {
    std::string bytes;
    int connection = 0;
};

// What the server sends back for one request, and what it does next with the connection.
struct HttpReply {
    enum class Then {
        KeepOpen,  // wait for the next request on the same connection
        Close,     // close the connection cleanly (FIN)
        Reset,     // close it with a TCP reset (RST)
        Stall,     // send nothing more and read nothing more for `stallFor`, then close
    };

    std::string bytes{};                  // sent exactly as given (may be empty)
    std::function<std::string()> more{};  // if set, called after `bytes` again and again, each result
                                          // sent, until it returns an empty string: huge answers
                                          // without holding them in memory
    Then then = Then::KeepOpen;
    std::chrono::milliseconds stallFor{0};
    // Over TLS, after the answer: TLS 1.3 handshake messages that carry no application data, one
    // or (EndlessTickets) session tickets for as long as the connection takes them.
    enum class TlsAfter { Nothing, SessionTicket, KeyUpdate, EndlessTickets };
    TlsAfter tlsAfter = TlsAfter::Nothing;
};

// Scripts the answer to each request: gets the request and its index among all requests the
// server has received (0, 1, ...). Runs on the connection's thread, so it must be thread-safe if
// it keeps state and the client opens several connections at once.
using HttpHandler = std::function<HttpReply(const ReceivedRequest& request, int index)>;

// Serving over TLS: the identity the server presents, and a fault to play instead of a handshake.
struct TlsServerOptions {
    enum class Fault {
        None,
        CutHandshake,  // read the client's first message, then close
        Garbage,       // read it, then answer plain text that is no TLS at all, then close
    };
    TlsIdentity identity;
    Fault fault = Fault::None;
    int maxVersion = 0;  // the newest version spoken (TLS1_1_VERSION, ...); 0: OpenSSL's newest
};

struct LoopbackServerOptions {
    std::optional<TlsServerOptions> tls{};  // none: plain HTTP
    std::string address = "127.0.0.1";      // an IPv4 address to listen on
    int port = 0;                           // 0: a free one
};

// A scripted HTTP server for tests: listens on 127.0.0.1 (or options.address) on a free port (or
// options.port), over TLS when options.tls is given, serves each connection
// on a thread of its own, answers every request with the raw bytes its handler returns and
// records every request. The destructor stops the server, breaks open connections and joins all
// threads. Requests are read up to their empty line; a request head over 1 MiB ends the
// connection.
//
//   LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply("hi"); });
//   client.Get(server.Url("/a"));            // "http://127.0.0.1:PORT/a"
//   EXPECT_EQ(server.Requests().size(), 1u);
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(HttpHandler handler, LoopbackServerOptions options = {});
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    [[nodiscard]] int Port() const { return m_port; }
    // "http://127.0.0.1:PORT" (https over TLS) followed by `path`.
    [[nodiscard]] std::string Url(std::string_view path = "/") const;
    // "127.0.0.1:PORT", as a Host header names this server.
    [[nodiscard]] std::string HostPort() const;
    // How many TLS handshakes completed so far, and how many of them resumed a session.
    [[nodiscard]] int Handshakes() const { return m_handshakes.load(); }
    [[nodiscard]] int ResumedHandshakes() const { return m_resumed.load(); }
    // How many HttpReply::tlsAfter messages have been sent.
    [[nodiscard]] int TlsAfterMessagesSent() const { return m_tlsAfterSent.load(); }
    // The name each completed handshake asked for by SNI ("" when it sent none), in order.
    [[nodiscard]] std::vector<std::string> ServerNames() const;
    // Every request received so far, in order of arrival.
    [[nodiscard]] std::vector<ReceivedRequest> Requests() const;
    // How many connections were accepted so far.
    [[nodiscard]] int Connections() const { return m_connections.load(); }

private:
    void AcceptLoop();
    struct Channel {
        int fd;
        SSL* ssl;  // null for plain HTTP
    };
    void Serve(int fd, int connection);
    SSL* StartTls(int fd);  // null when the connection is done with
    bool ReadRequest(Channel channel, std::string& pending, std::string& request);
    bool SendReply(Channel channel, const HttpReply& reply);
    bool SendTlsAfter(SSL* ssl, HttpReply::TlsAfter message);
    void Stall(std::chrono::milliseconds duration);

    HttpHandler m_handler;
    LoopbackServerOptions m_options;
    SSL_CTX* m_tls = nullptr;
    std::atomic<int> m_handshakes{0};
    std::atomic<int> m_resumed{0};
    std::atomic<int> m_tlsAfterSent{0};
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::vector<ReceivedRequest> m_requests;
    std::vector<std::string> m_serverNames;
    std::vector<int> m_openFds;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};

// "HTTP/1.1 200 OK" with a Content-Length and `body`, plus `extraHeaders` (each ending in CR LF).
[[nodiscard]] HttpReply OkReply(std::string_view body = {}, std::string_view extraHeaders = {});
// A `status` answer with a Location header, an empty body, plus `extraHeaders`.
[[nodiscard]] HttpReply RedirectReply(std::string_view location, int status = 302, std::string_view extraHeaders = {});

}  // namespace morvane::test
