#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/LoopbackHttpServer.h"

namespace morvane::test {

struct LoopbackProxyOptions {
    // When set, every request must carry "Proxy-Authorization: Basic" with this user and password;
    // any other gets 407 with Proxy-Authenticate (and the connection stays open).
    std::optional<std::pair<std::string, std::string>> credentials{};
};

// A small forwarding HTTP proxy for tests, on 127.0.0.1 on a free port. A request in absolute
// form ("GET http://host:port/p HTTP/1.1") goes to host:port with an origin-form target and
// without its Proxy-Authorization header, on a new connection each time; the answer comes back
// by its Content-Length (or up to the server's close, which then closes the client's connection
// too), and the client's connection waits for its next request, to any host. "CONNECT host:port"
// answers 200 and relays bytes both ways until either side closes. Every host name is taken as
// 127.0.0.1, so a test can name hosts that no resolver knows and still reach its loopback servers.
// Records every request head it receives. The destructor breaks every connection and joins.
//
//   LoopbackProxy proxy;
//   settings.SetProxy(proxy.Address(), "--proxy");   // "http://127.0.0.1:PORT"
class LoopbackProxy {
public:
    explicit LoopbackProxy(LoopbackProxyOptions options = {});
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    [[nodiscard]] int Port() const { return m_port; }
    [[nodiscard]] std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] std::string Address() const { return "http://" + HostPort(); }
    // Every request head received so far, CONNECT ones included, in order; `connection` numbers
    // the client connections the proxy accepted.
    [[nodiscard]] std::vector<ReceivedRequest> Requests() const;
    [[nodiscard]] int Connections() const { return m_connections.load(); }

private:
    void AcceptLoop();
    void Serve(int fd, int connection);
    bool Authorized(const std::string& head) const;
    bool Forward(int client, const std::string& head);  // false: close the client
    void Tunnel(int client, const std::string& head, std::string& pending);
    int ConnectUpstream(std::string_view authority, std::string_view defaultPort);
    void Track(int fd);
    void Forget(int fd);

    LoopbackProxyOptions m_options;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::vector<ReceivedRequest> m_requests;
    std::vector<int> m_openFds;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};

}  // namespace morvane::test
