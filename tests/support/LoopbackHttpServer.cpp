#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace morvane::test {
namespace {

constexpr std::size_t kMaxRequestHead = 1024 * 1024;

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(HttpHandler handler) : m_handler(std::move(handler)) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) throw std::runtime_error("socket() failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const int fd : m_openFds) ::shutdown(fd, SHUT_RDWR);
    }
    m_stopped.notify_all();
    ::shutdown(m_listenFd, SHUT_RDWR);
    m_acceptThread.join();
    for (std::thread& thread : m_threads) thread.join();
    ::close(m_listenFd);
}

std::string LoopbackHttpServer::Url(std::string_view path) const { return "http://" + HostPort() + std::string(path); }

std::string LoopbackHttpServer::HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }

std::vector<ReceivedRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::AcceptLoop() {
    for (;;) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        if (::poll(&waiting, 1, 50) < 0 || m_stopping) return;
        if ((waiting.revents & POLLIN) == 0) continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_openFds.push_back(fd);
        const int connection = m_connections++;
        m_threads.emplace_back([this, fd, connection] { Serve(fd, connection); });
    }
}

void LoopbackHttpServer::Serve(int fd, int connection) {
    std::string pending;
    HttpReply::Then then = HttpReply::Then::KeepOpen;
    for (ReceivedRequest request{{}, connection}; then == HttpReply::Then::KeepOpen;) {
        if (!ReadRequest(fd, pending, request.bytes)) break;
        int index = 0;
        {
            std::lock_guard lock(m_mutex);
            index = static_cast<int>(m_requests.size());
            m_requests.push_back(request);
        }
        const HttpReply reply = m_handler(request, index);
        if (!SendReply(fd, reply)) break;
        then = reply.then;
        if (then == HttpReply::Then::Stall) Stall(reply.stallFor);
        if (then == HttpReply::Then::Reset) {
            const linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
    }
    std::lock_guard lock(m_mutex);
    std::erase(m_openFds, fd);
    ::close(fd);
}

bool LoopbackHttpServer::ReadRequest(int fd, std::string& pending, std::string& request) {
    for (;;) {
        const std::size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            request = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            return true;
        }
        if (pending.size() > kMaxRequestHead || m_stopping) return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
}

bool LoopbackHttpServer::SendReply(int fd, const HttpReply& reply) {
    if (!SendAll(fd, reply.bytes)) return false;
    if (!reply.more) return true;
    for (std::string piece = reply.more(); !piece.empty(); piece = reply.more()) {
        if (m_stopping || !SendAll(fd, piece)) return false;
    }
    return true;
}

void LoopbackHttpServer::Stall(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    m_stopped.wait_for(lock, duration, [this] { return m_stopping.load(); });
}

HttpReply OkReply(std::string_view body, std::string_view extraHeaders) {
    HttpReply reply;
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                  std::string(extraHeaders) + "\r\n" + std::string(body);
    return reply;
}

HttpReply RedirectReply(std::string_view location, int status, std::string_view extraHeaders) {
    HttpReply reply;
    reply.bytes = "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + std::string(location) +
                  "\r\nContent-Length: 0\r\n" + std::string(extraHeaders) + "\r\n";
    return reply;
}

}  // namespace morvane::test
